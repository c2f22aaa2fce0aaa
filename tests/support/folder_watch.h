#pragma once
// Counts what happens to the files of one folder, as the kernel reports it (inotify): opens, and
// files written and closed or moved in, by name. Every process's access is seen, this one's
// included, so a test can tell how often the code under test opened a file.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace test_support {

class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0) << "inotify";
    if (fd_ >= 0) EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO), 0) << folder;
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Opens of the named file since the watch began (or since the last Reset).
  int Opens(const std::string& name) {
    Drain();
    return opens_[name];
  }
  // Files of the name written and closed, or renamed into the folder.
  int Writes(const std::string& name) {
    Drain();
    return writes_[name];
  }
  void Reset() {
    Drain();
    opens_.clear();
    writes_.clear();
  }

 private:
  void Drain() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = e->len ? std::string(e->name) : std::string();
        if (e->mask & IN_OPEN) ++opens_[name];
        if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) ++writes_[name];
        at += static_cast<ssize_t>(sizeof(inotify_event)) + e->len;
      }
    }
  }

  int fd_ = -1;
  std::map<std::string, int> opens_;
  std::map<std::string, int> writes_;
};

}  // namespace test_support
