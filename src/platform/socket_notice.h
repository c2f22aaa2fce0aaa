#pragma once
// Asynchronous socket notices: the sockets a window asked about are polled inside the message
// wait, and what happened to them is posted to that window as `message` with the socket in
// wparam and a socket notice (event bits, error) in lparam.
//
// The notices follow the socket layer's rules: a read notice while data is waiting, at most one
// queued at a time and armed again by the next receive; an accept notice likewise, armed again by
// the next accept; a connect notice once when a non-blocking connect ends; a write notice once
// after the selection when the socket can be written, and again only after a send that would have
// blocked; an out-of-band notice for urgent data; a close notice once when the peer has closed or
// the link broke (with the error number).
#include <cstdint>

#include "platform/window.h"

namespace platform {

// Asks for notices of `events` (FD_* bits) on `socket` and makes the socket non-blocking; events 0
// (or message 0) cancels them. Asking again arms the write notice again.
void async_select(int socket, WindowHandle window, uint32_t message, uint32_t events);

// Counted start and stop of the socket layer; answer the count after the call.
int network_startup();
int network_cleanup();
int network_start_count();

// The socket layer's last error as a socket error number (10035 for a send that would block...).
int last_network_error();
void set_last_network_error(int code);

// What the socket operations tell the notices (called by the socket layer itself). A receive
// arms the read notice again and answers the errno of a failure the notices took from the socket
// while looking ahead (0 for none), which that receive then reports.
int note_receive(int socket);
void note_accept(int socket);
void note_send_would_block(int socket);
void note_connect_started(int socket);
void note_closed(int socket);

}  // namespace platform
