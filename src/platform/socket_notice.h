#pragma once
// Asynchronous socket notices: the sockets a window asked about are polled inside the message
// wait, and what happened to them is posted to that window as `message` with the socket in
// wparam and a socket notice (event bits, error) in lparam.
#include <cstdint>

#include "platform/window.h"

namespace platform {

// Asks for notices of `events` (FD_* bits) on `socket`; events 0 (or message 0) cancels them.
// Asking again re-arms the notices that fire once (write, connect).
void async_select(int socket, WindowHandle window, uint32_t message, uint32_t events);

// Counted start and stop of the socket layer; answer the count after the call.
int network_startup();
int network_cleanup();
int network_start_count();

}  // namespace platform

namespace platform {
// The socket layer's last error as a socket error number (10035 for a send that would block...).
int last_network_error();
void set_last_network_error(int code);
}  // namespace platform
