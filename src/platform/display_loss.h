#pragma once
// The loss of the X display: its server ended, or the connection to it broke. Xlib reports the
// loss to an I/O error handler and then, by default, ends the process with exit() from inside
// whatever call found it, which runs the program's static destructors while its objects are in
// use. Here the loss is only noted: on each connection watched Xlib's exit is replaced by a return
// (libX11's exit handler), so the call that found the loss returns, every later call on that
// connection does nothing, and the program ends in order when it sees display_lost().
#include <string>

namespace platform {

// Installs the I/O error handler (once; later calls change nothing). The process that installs it
// owns the displays: a child forked from it (a message box's) that loses its display ends at once
// with status 1, as Xlib's own exit would, without running the parent's destructors.
void install_display_loss_handler();

// `x_display` (an Xlib Display*) survives its loss: Xlib returns from the call that finds it.
// The handler is installed first when it is not. Unwatched when it is closed.
void watch_display(void* x_display);
void unwatch_display(void* x_display);

// Whether a display of the process was lost.
bool display_lost();

// A connection that is not watched (one a library opened for itself) cannot be kept from Xlib's
// exit: at its loss the handler writes `line` (with a line end) to standard error and ends the
// process with `status` at once, without destructors. Before this is set: status 1, no line.
void set_unwatched_display_loss_end(int status, const std::string& line);

}  // namespace platform
