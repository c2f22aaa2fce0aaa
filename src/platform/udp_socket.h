#pragma once
// Datagram sockets beside the socket layer's TCP ones: the same handles, error numbers and
// address record (platform/socket.h); bind, connect, shutdown and close are the layer's own.
#include <cstddef>
#include <cstdint>

#include "platform/socket.h"

namespace platform {

// A datagram longer than the buffer it was received into.
constexpr int kNetErrorMessageSize = 10040;

// A new IPv4 datagram socket, or kInvalidSocketHandle.
int socket_create_udp();
// Lets a port be bound again while an old socket on it lingers.
bool socket_set_reuse_address(int socket, bool reuse);
// Sends one datagram to `to` (to the connected peer when `to` is null); answers the bytes sent.
long socket_send_to(int socket, const void* data, size_t size, const SocketAddress* to);
// Waits for one datagram and answers its length, filling `from` (when given) with the sender.
// A datagram longer than `size` is dropped whole and answered with -1 and kNetErrorMessageSize.
// A socket shut down for receiving answers 0 at once.
long socket_recv_from(int socket, void* buffer, size_t size, SocketAddress* from);

}  // namespace platform
