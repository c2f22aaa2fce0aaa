/*
 * Turns signals into bytes in a non-blocking pipe, so that ordinary code can handle them outside
 * the handler. The constructor publishes the write end in the static write_fd_ before installing
 * handlers, OnSignal writes there, and Take counts the bytes.
 */
#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int process_id() { return static_cast<int>(getpid()); }

TerminalSignals::TerminalSignals() {
  if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  previous_write_fd_ = write_fd_;
  write_fd_ = fds_[1];
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &old_int_);
  sigaction(SIGTERM, &sa, &old_term_);
  // Started under nohup, the client goes on when its terminal goes, as asked.
  if (sigaction(SIGHUP, nullptr, &old_hup_) == 0 && old_hup_.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &sa, nullptr);
    hup_caught_ = true;
  }
}

TerminalSignals::~TerminalSignals() {
  if (fds_[0] < 0) return;
  if (ignore_when_gone_) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, nullptr);
    sigaction(SIGTERM, &ignore, nullptr);
    if (hup_caught_) sigaction(SIGHUP, &ignore, nullptr);
  } else {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    if (hup_caught_) sigaction(SIGHUP, &old_hup_, nullptr);
  }
  // Runs after the handlers are replaced and before the pipe closes. Nested objects must go in
  // reverse order of creation, or write_fd_ could name a closed pipe.
  write_fd_ = previous_write_fd_;
  close(fds_[0]);
  close(fds_[1]);
}

int TerminalSignals::Take(bool* hung_up) {
  if (hung_up) *hung_up = false;
  if (fds_[0] < 0) return 0;
  char buffer[16];
  ssize_t got = 0;
  int arrived = 0;
  // Reads until the pipe is empty, which ends the loop because O_NONBLOCK makes read fail instead
  // of waiting.
  while ((got = read(fds_[0], buffer, sizeof buffer)) > 0) {
    arrived += static_cast<int>(got);
    for (ssize_t i = 0; i < got; ++i)
      if (buffer[i] == 'h' && hung_up) *hung_up = true;
  }
  return arrived;
}

void TerminalSignals::OnSignal(int signal) {
  // The handler may interrupt code that has yet to read errno, so write must not leave its own
  // value there.
  const int saved = errno;
  const int fd = write_fd_;
  if (fd >= 0) (void)!write(fd, signal == SIGHUP ? "h" : "c", 1);
  errno = saved;
}

}  // namespace platform
