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
// the old file untouched, when any step fails. A path that is a symbolic link has the file it
// leads to replaced, and the link stays. Temporary files of this file that a process no longer
// running left behind (killed while it saved) are removed first.
bool replace_file(const char* path, const std::string& contents, unsigned mode);
// Whether the path names a regular file that opens for reading.
bool file_exists(const char* path);

// What stands at a path the client reads a file of the player's from: nothing (a link leading
// nowhere included), a regular file that opens for reading, or something that cannot be read (a
// file the client may not open, a folder, a device); `why` then says what stood in the way.
enum class FileState { Missing, Readable, Unreadable };
FileState file_state(const char* path, std::string* why = nullptr);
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

// Takes a share of the file at the path (made when missing) for the rest of the run, so that
// processes writing one file can tell each other: Alone when no other running process holds a
// share (the caller may empty the file), Shared when one does (the caller adds to it), Failed when
// the file cannot be opened. Where the file system keeps no such shares, every caller is Alone.
enum class FileShare { Alone, Shared, Failed };
FileShare share_file_for_run(const char* path);

// Whether a name matches a "*" and "?" pattern, case-insensitively.
bool wildcard_match(const char* pattern, const char* name);

}  // namespace platform
