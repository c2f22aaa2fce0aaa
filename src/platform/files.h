#pragma once
// Files and folders of the program. Paths are given the Windows way: "\" and "/" both separate
// names, ".." is allowed, and a name that does not exist exactly is matched case-insensitively,
// so the game's mixed-case resource names find their files on a case-sensitive file system.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The running program's full path (its module file name).
std::string program_path();
// The folder that holds the running program, without a trailing separator.
std::string program_folder();

// The process's working directory, and its change; false when the folder cannot be entered.
std::string working_directory();
bool set_working_directory(const char* path);

// The native path of a Windows-style path: separators become "/", runs of separators collapse,
// and each name that does not exist as given is replaced by the first entry of its folder whose
// name equals it case-insensitively. Names that match nothing are kept as given, so the result
// also serves to create a file.
std::string native_path(const char* path);

// fopen of the native path.
std::FILE* open_file(const char* path, const char* mode);
// Replaces the file at the path with the contents, atomically: written to a temporary file in the
// same folder, flushed to the disk and renamed over the old one, so a crash leaves the old file or
// the new one, never a part. A new file gets the permission bits `mode`. False, with errno set and
// the old file untouched, when any step fails.
bool replace_file(const char* path, const std::string& contents, unsigned mode);
// Whether the path names a regular file that opens for reading.
bool file_exists(const char* path);
// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<char>> read_whole_file(const char* path);

struct FoundFile {
  std::string name;  // the entry's name, without its folder
  bool is_directory = false;
  uint64_t size = 0;
};
// The entries of a folder whose names match the last part of the pattern, in name order; "*"
// stands for any run of characters and "?" for one, compared case-insensitively as on Windows.
// "." and ".." are never listed. "art\*.bmp" lists the bitmaps of the art folder.
std::vector<FoundFile> find_files(const char* pattern);

// Whether a name matches a "*" and "?" pattern, case-insensitively.
bool wildcard_match(const char* pattern, const char* name);

}  // namespace platform
