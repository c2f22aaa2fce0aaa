#pragma once
// A test peer in a child process (a python3 script of tests/peer/), talked to through its
// standard input and output one line at a time. The destructor closes its input, which ends the
// peer, and waits for it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/wait_limit.h"

namespace test_support {

class PeerProcess {
 public:
  // Starts `argv` (a bare argv[0] is looked up in PATH).
  explicit PeerProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    ChildOptions child;
    child.argv = argv;
    child.stdin_fd = in[0];
    child.stdout_fd = out[1];
    pid_ = StartChild(child);
    close(in[0]);
    close(out[1]);
    to_peer_ = in[1];
    from_peer_ = out[0];
  }

  ~PeerProcess() {
    if (to_peer_ >= 0) close(to_peer_);
    if (pid_ > 0) {
      // The peer ends when its input closes; one that does not within a few seconds is killed.
      for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(10000);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (from_peer_ >= 0) close(from_peer_);
  }

  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  void Send(const std::string& line) {
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(to_peer_, p, left);
      if (n <= 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

  // The next line the peer writes, without its line end; empty when none comes within the
  // time limit or the peer has ended.
  std::string ReadLine(int timeout_ms = static_cast<int>(kLoadedMachineLimitMs)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || from_peer_ < 0) return std::string();
      pollfd fd{from_peer_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t n = read(from_peer_, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sends a command and answers the peer's reply line. A command that makes the peer wait
  // `peer_wait_ms` for the client is answered that much later: the reply is awaited as long, and
  // the loaded machine's margin beyond.
  std::string Ask(const std::string& line, int peer_wait_ms = 0) {
    Send(line);
    return ReadLine(peer_wait_ms + static_cast<int>(kLoadedMachineLimitMs));
  }

 private:
  pid_t pid_ = -1;
  int to_peer_ = -1;
  int from_peer_ = -1;
  std::string buffer_;
};

// The bytes of a text as the hex the scripted peer's "send" command takes.
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace test_support
