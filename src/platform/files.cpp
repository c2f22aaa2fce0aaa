#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

namespace platform {

std::string program_path() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string program_folder() {
  std::string path = program_path();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string working_directory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  return std::string(buffer.data());
}

bool set_working_directory(const char* path) {
  if (!path) return false;
  return chdir(native_path(path).c_str()) == 0;
}

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` case-insensitively; the smallest such name when
// several differ only in case, so that the choice does not depend on the directory's order.
std::optional<std::string> find_folded(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (!found || std::strcmp(entry->d_name, found->c_str()) < 0) found = entry->d_name;
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string native_path(const char* path) {
  if (!path) return std::string();
  std::string result;
  size_t i = 0;
  const size_t n = std::strlen(path);
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  if (n > 0 && is_sep(path[0])) result = "/";
  bool look = true;  // stops once a folder on the way does not exist
  while (i < n) {
    while (i < n && is_sep(path[i])) ++i;
    size_t start = i;
    while (i < n && !is_sep(path[i])) ++i;
    if (i == start) break;
    std::string name(path + start, i - start);
    std::string folder = result;
    if (!result.empty() && result.back() != '/') result += '/';
    if (look && name != "." && name != ".." && !exists(result + name)) {
      if (auto folded = find_folded(folder, name)) {
        name = *folded;
      } else {
        look = false;
      }
    }
    result += name;
  }
  return result;
}

std::FILE* open_file(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(native_path(path).c_str(), mode);
}

bool file_exists(const char* path) {
  if (!path) return false;
  std::string native = native_path(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(native.c_str(), R_OK) == 0;
}

FileState file_state(const char* path, std::string* why) {
  if (!path) return FileState::Missing;
  // Opened for real, not asked about: the permission bits do not stop every user, and a folder or
  // a device in the file's place opens without being a file. No wait on a pipe.
  const int fd = ::open(native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return FileState::Missing;
    if (why) *why = std::strerror(error);
    return FileState::Unreadable;
  }
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  ::close(fd);
  if (stated && S_ISREG(st.st_mode)) return FileState::Readable;
  if (why) *why = !stated ? std::strerror(errno) : S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
  return FileState::Unreadable;
}

std::optional<std::vector<char>> read_whole_file(const char* path) {
  std::FILE* file = open_file(path, "rb");
  if (!file) return std::nullopt;
  // Only regular files: a folder opens too, but has no length to read.
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    return std::nullopt;
  }
  std::vector<char> data;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long length = ok ? std::ftell(file) : -1;
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return std::nullopt;
  }
  data.resize(static_cast<size_t>(length));
  size_t got = length > 0 ? std::fread(data.data(), 1, data.size(), file) : 0;
  std::fclose(file);
  if (got != data.size()) return std::nullopt;
  return data;
}

FileShare share_file_for_run(const char* path) {
  if (!path) return FileShare::Failed;
  // The descriptor stays open, holding its lock, until the process ends.
  const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FileShare::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    flock(fd, LOCK_SH);
    return FileShare::Alone;
  }
  if (errno != EWOULDBLOCK) {
    ::close(fd);
    return FileShare::Alone;
  }
  // Another process holds the file alone only for the moment it empties it.
  flock(fd, LOCK_SH);
  return FileShare::Shared;
}

bool wildcard_match(const char* pattern, const char* name) {
  // Iterative match with one back-tracking point for the latest "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  auto fold = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && fold(*pattern) == fold(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

std::vector<FoundFile> find_files(const char* pattern) {
  std::vector<FoundFile> found;
  if (!pattern) return found;
  std::string text(pattern);
  auto cut = text.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
  std::string native = folder.empty() ? std::string(".") : native_path(folder.c_str());
  if (native.empty()) native = "/";
  DIR* dir = opendir(native.c_str());
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    if (!wildcard_match(mask.c_str(), entry->d_name)) continue;
    FoundFile file;
    file.name = entry->d_name;
    struct stat st;
    std::string full = native + "/" + file.name;
    if (stat(full.c_str(), &st) == 0) {
      file.is_directory = S_ISDIR(st.st_mode);
      file.size = file.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
    }
    found.push_back(std::move(file));
  }
  closedir(dir);
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

namespace {

// The file a path leads to: the path itself, or where its chain of symbolic links ends (a link
// leading nowhere gives the name it leads to, so that writing creates that file).
std::string link_target(const std::string& path) {
  std::string file = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink(file.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) break;
    std::string next(buffer.data(), static_cast<size_t>(n));
    const size_t cut = file.find_last_of('/');
    if (next[0] != '/' && cut != std::string::npos) next = file.substr(0, cut + 1) + next;
    file = next;
  }
  return file;
}

// Removes the temporary files "<name>.tmp.<pid>" of the file that no running process owns: a
// process killed while it saved leaves its own for good. Another client saving the same file at
// this moment keeps its own.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = name + ".tmp.";
  while (dirent* entry = readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (entry_name.size() <= prefix.size() || entry_name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = entry_name.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string full = folder + "/" + entry_name;
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
  }
  closedir(dir);
}

}  // namespace

bool replace_file(const char* path, const std::string& contents, unsigned mode) {
  const std::string file = link_target(native_path(path));
  const size_t cut = file.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : file.substr(0, cut == 0 ? 1 : cut);
  remove_stale_temporaries(folder, cut == std::string::npos ? file : file.substr(cut + 1));
  const std::string temp = file + ".tmp." + std::to_string(getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < contents.size();) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform
