#pragma once
// The terminal's requests to end the client, SIGINT (Ctrl+C) and SIGTERM (kill), caught while an
// object of this class lives, whatever the process inherited (a program started in the background
// of a shell has SIGINT ignored), and its hang-up, SIGHUP (the terminal that started the client
// closed), unless the process was started to ignore it (nohup). The handler only writes a byte
// into a pipe, whose reading end a wait polls and Take empties; the handlers the process had before
// come back when the object goes. One object at a time catches: a newer one takes over until it
// goes.
#include <signal.h>

namespace platform {

// The process's number, as kill names it.
int process_id();

class TerminalSignals {
 public:
  TerminalSignals();
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // The end of the pipe a wait polls; -1 when no pipe could be made (nothing is caught then).
  int fd() const { return fds_[0]; }
  // How many signals arrived since the last call; `hung_up`, when given, tells whether a hang-up
  // was among them (no terminal is left to send a second signal).
  int Take(bool* hung_up = nullptr);
  // The program is ending on a signal caught here: when the object goes, later signals are
  // ignored (in place of the handlers the process had), so that none cuts the ending short.
  void IgnoreWhenGone() { ignore_when_gone_ = true; }

 private:
  static void OnSignal(int);
  static inline volatile sig_atomic_t write_fd_ = -1;
  sig_atomic_t previous_write_fd_ = -1;
  int fds_[2] = {-1, -1};
  bool ignore_when_gone_ = false;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
  bool hup_caught_ = false;
};

}  // namespace platform
