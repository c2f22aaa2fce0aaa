#pragma once
// BSD sockets for the code above the platform: TCP sockets and their operations, errors reported
// as socket error numbers (10035 would block, 10054 reset, 10061 refused ...) through
// last_network_error, and an IPv4 address record of the layer's own.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kInvalidSocketHandle = -1;
constexpr uint16_t kAddressFamilyInet = 2;

// The socket error numbers the code above tests for.
constexpr int kNetErrorInterrupted = 10004;
constexpr int kNetErrorInvalid = 10022;
constexpr int kNetErrorWouldBlock = 10035;
constexpr int kNetErrorInProgress = 10036;
constexpr int kNetErrorNotSocket = 10038;
constexpr int kNetErrorConnectionReset = 10054;
constexpr int kNetErrorNotConnected = 10057;
constexpr int kNetErrorConnectionRefused = 10061;
constexpr int kNetErrorMessageSize = 10040;  // a datagram longer than the receive buffer
constexpr int kNetErrorAddressNotAvailable = 10049;
constexpr int kNetErrorTimedOut = 10060;

// An IPv4 socket address, 16 bytes: the family (host order), the port and the address (both in
// network byte order) and 8 zero bytes.
struct SocketAddress {
  uint16_t family = kAddressFamilyInet;
  uint16_t port = 0;     // network byte order
  uint32_t address = 0;  // network byte order
  uint8_t zero[8] = {};
};
static_assert(sizeof(SocketAddress) == 16);

// An address from a host-order IPv4 address (0x7F000001 is 127.0.0.1) and port.
SocketAddress ipv4_address(uint32_t address, uint16_t port);
// The host-order port and address of a record.
uint16_t address_port(const SocketAddress& address);
uint32_t address_ipv4(const SocketAddress& address);

// The socket error number for a POSIX errno value.
int network_error_from_errno(int error);
// The name a socket error number has in the log lines ("ECONNRESET", "WSAEINTR"); "UNKNOWN NETWORK
// ERROR" for any other value.
const char* network_error_name(int code);

// Every operation that fails sets last_network_error and answers false, -1 or
// kInvalidSocketHandle.
int socket_create_tcp();
// Connects; a non-blocking socket answers false with kNetErrorInProgress and reports the end of
// the connect as a connect notice. The address 0.0.0.0 is refused with kNetErrorAddressNotAvailable
// (so is sending a datagram to it).
bool socket_connect(int socket, const SocketAddress& peer);
// Connects a blocking socket, giving up after `limit_ms`: false with kNetErrorTimedOut when the
// peer did not answer in time. The socket is blocking again afterwards; no notice is involved.
bool socket_connect_within(int socket, const SocketAddress& peer, int limit_ms);
// How socket_connect_within waits for its connect: given the socket and the milliseconds left, it
// answers > 0 once the socket is writable, 0 when the time ran out, < 0 on an error (errno set,
// EINTR to be asked again). The default polls on the system clock; a test installs one that runs on
// its own clock. Answers the wait it replaces; null puts the default back.
using ConnectWait = int (*)(int socket, int64_t left_ms);
ConnectWait set_connect_wait(ConnectWait wait);
bool socket_bind(int socket, const SocketAddress& local);
bool socket_listen(int socket, int backlog);
// Answers the new socket and fills `peer` (when given).
int socket_accept(int socket, SocketAddress* peer);
// Sends without raising SIGPIPE; answers the bytes written.
long socket_send(int socket, const void* data, size_t size);
// Answers the bytes read, 0 when the peer has closed.
long socket_recv(int socket, void* buffer, size_t size);
// Closes the socket and cancels its notices.
bool socket_close(int socket);
bool socket_set_nonblocking(int socket, bool nonblocking);
enum class ShutdownHow { Receive, Send, Both };
bool socket_shutdown(int socket, ShutdownHow how);
// The address the socket is bound to (the port chosen for port 0).
bool socket_local_address(int socket, SocketAddress* local);

// Datagram sockets: the same handles, errors and addresses; bind, connect (a default peer),
// shutdown, close and socket_local_address serve them as well.
int socket_create_udp();
// Lets a port be bound again while an old socket on it lingers.
bool socket_set_reuse_address(int socket, bool reuse);
// Sends one datagram to `to` (to the connected peer when `to` is null); answers the bytes sent.
long socket_send_to(int socket, const void* data, size_t size, const SocketAddress* to);
// Waits for one datagram and answers its length, filling `from` (when given) with the sender.
// A datagram longer than `size` is dropped whole and answered with -1 and kNetErrorMessageSize.
// A socket shut down for receiving answers 0 at once, which is how another thread wakes a
// receive that waits (closing the socket does not).
long socket_recv_from(int socket, void* buffer, size_t size, SocketAddress* from);

}  // namespace platform
