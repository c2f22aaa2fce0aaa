/*
 * Wraps the system's IPv4 TCP and UDP socket calls behind plain int handles and turns errno into
 * the client's own network error numbers. A failing call leaves its number through
 * set_last_network_error and answers false, -1 or kInvalidSocketHandle, so the caller reads the
 * reason separately. Addresses travel in SocketAddress in network byte order and become
 * sockaddr_in only at the system call. Stream calls also report to the notice layer
 * (platform/socket_notice.h) when a connect is pending, a send fills the buffer, or a socket
 * accepts, receives or closes.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "platform/socket_notice.h"

namespace platform {

namespace {

// Port and address are copied without swapping because SocketAddress already holds them in network
// byte order. The family is always AF_INET, whatever a.family says.
sockaddr_in ToSockaddr(const SocketAddress& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = a.port;
  s.sin_addr.s_addr = a.address;
  return s;
}

SocketAddress FromSockaddr(const sockaddr_in& s) {
  SocketAddress a;
  a.family = kAddressFamilyInet;
  a.port = s.sin_port;
  a.address = s.sin_addr.s_addr;
  return a;
}

// Records errno as the last network error; answers false for chaining.
bool Fail() {
  set_last_network_error(network_error_from_errno(errno));
  return false;
}

// The unspecified address 0.0.0.0 (what an unknown host name resolves to) is no destination: the
// system here would take it for the local host, so it is refused as not available.
bool RefuseUnspecified(const SocketAddress& to) {
  if (to.address != 0) return false;
  set_last_network_error(kNetErrorAddressNotAvailable);
  return true;
}

}  // namespace

SocketAddress ipv4_address(uint32_t address, uint16_t port) {
  SocketAddress a;
  a.port = htons(port);
  a.address = htonl(address);
  return a;
}

uint16_t address_port(const SocketAddress& address) { return ntohs(address.port); }
uint32_t address_ipv4(const SocketAddress& address) { return ntohl(address.address); }

namespace {

// The socket error numbers, the names the log lines give them, and the errno values each stands
// for (none for the numbers only the original's socket layer raised).
struct NetworkError {
  int code;
  const char* name;
  // Unused slots are zero, which is why network_error_from_errno must not search for 0.
  int errnos[3];
};

constexpr NetworkError kNetworkErrors[] = {
    {10000, "WSABASEERR", {}},
    {10004, "WSAEINTR", {EINTR}},
    {10009, "WSAEBADF", {EBADF}},
    {10013, "WSAEACCES", {EACCES, EPERM}},
    {10014, "WSAEFAULT", {EFAULT}},
    {10022, "WSAEINVAL", {EINVAL}},
    {10024, "WSAEMFILE", {EMFILE, ENFILE}},
    {kNetErrorWouldBlock, "EWOULDBLOCK", {EWOULDBLOCK, EAGAIN}},
    {kNetErrorInProgress, "EINPROGRESS", {EINPROGRESS}},
    {10037, "EALREADY", {EALREADY}},
    {kNetErrorNotSocket, "ENOTSOCK", {ENOTSOCK}},
    {10039, "EDESTADDRREQ", {EDESTADDRREQ}},
    {kNetErrorMessageSize, "EMSGSIZE", {EMSGSIZE}},
    {10041, "EPROTOTYPE", {EPROTOTYPE}},
    {10042, "ENOPROTOOPT", {ENOPROTOOPT}},
    {10043, "EPROTONOSUPPORT", {EPROTONOSUPPORT}},
    {10044, "ESOCKTNOSUPPORT", {ESOCKTNOSUPPORT}},
    {10045, "EOPNOTSUPP", {EOPNOTSUPP}},
    {10046, "EPFNOSUPPORT", {EPFNOSUPPORT}},
    {10047, "EAFNOSUPPORT", {EAFNOSUPPORT}},
    {10048, "EADDRINUSE", {EADDRINUSE}},
    {kNetErrorAddressNotAvailable, "EADDRNOTAVAIL", {EADDRNOTAVAIL}},
    {10050, "ENETDOWN", {ENETDOWN}},
    {10051, "ENETUNREACH", {ENETUNREACH}},
    {10052, "ENETRESET", {ENETRESET}},
    {10053, "ECONNABORTED", {ECONNABORTED}},
    // EPIPE: writing to a link the peer has dropped.
    {kNetErrorConnectionReset, "ECONNRESET", {ECONNRESET, EPIPE}},
    {10055, "ENOBUFS", {ENOBUFS, ENOMEM}},
    {10056, "EISCONN", {EISCONN}},
    {kNetErrorNotConnected, "ENOTCONN", {ENOTCONN}},
    {10058, "ESHUTDOWN", {ESHUTDOWN}},
    {10059, "ETOOMANYREFS", {ETOOMANYREFS}},
    {10060, "ETIMEDOUT", {ETIMEDOUT}},
    {kNetErrorConnectionRefused, "ECONNREFUSED", {ECONNREFUSED}},
    {10062, "ELOOP", {ELOOP}},
    {10063, "ENAMETOOLONG", {ENAMETOOLONG}},
    {10064, "EHOSTDOWN", {EHOSTDOWN}},
    {10065, "EHOSTUNREACH", {EHOSTUNREACH}},
    {10066, "ENOTEMPTY", {ENOTEMPTY}},
    {10067, "WSAEPROCLIM", {}},
    {10068, "EUSERS", {EUSERS}},
    {10069, "EDQUOT", {EDQUOT}},
    {10070, "ESTALE", {ESTALE}},
    {10071, "EREMOTE", {EREMOTE}},
    {10091, "WSASYSNOTREADY", {}},
    {10092, "WSAVERNOTSUPPORTED", {}},
    {10093, "WSANOTINITIALISED", {}},
    {10101, "WSAEDISCON", {}},
};

}  // namespace

int network_error_from_errno(int error) {
  // Without this check 0 would match the empty slots of the first entry and come back as 10000. As
  // it is, 0 gives 11000, and an errno missing from the table, such as ENOENT (2), gives 11002,
  // which network_error_name answers with its fallback text.
  if (error != 0) {
    for (const NetworkError& e : kNetworkErrors)
      for (int posix : e.errnos)
        if (posix == error) return e.code;
  }
  return 11000 + error;  // outside the known numbers: logged as an unknown error
}

const char* network_error_name(int code) {
  for (const NetworkError& e : kNetworkErrors)
    if (e.code == code) return e.name;
  return "UNKNOWN NETWORK ERROR";
}

int socket_create_tcp() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    Fail();
    return kInvalidSocketHandle;
  }
  return s;
}

// On a non-blocking socket the usual answer is false with kNetErrorInProgress recorded: the
// connect is under way, not refused, and the notice layer has been told to follow it. A blocking
// socket waits here until the connect ends.
bool socket_connect(int socket, const SocketAddress& peer) {
  if (RefuseUnspecified(peer)) return false;
  sockaddr_in a = ToSockaddr(peer);
  int rc;
  do {
    rc = ::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return true;
  if (errno == EINPROGRESS) note_connect_started(socket);
  return Fail();
}

namespace {

int PollWritable(int socket, int64_t left_ms) {
  pollfd waiting{socket, POLLOUT, 0};
  // poll takes an int and waits forever on a negative one, so a larger 64-bit wait is capped
  // rather than allowed to wrap.
  return ::poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left_ms, INT32_MAX)));
}

// A replacement must answer as poll does: above 0 when the socket is ready, 0 when time ran out,
// below 0 with errno set. EINTR makes socket_connect_within wait again.
ConnectWait connect_wait = PollWritable;

}  // namespace

ConnectWait set_connect_wait(ConnectWait wait) {
  const ConnectWait previous = connect_wait;
  // Null puts the poll-based wait back, and the returned previous wait can be handed in later to
  // undo a change.
  connect_wait = wait ? wait : PollWritable;
  return previous;
}

// Connects with a time limit by making the socket non-blocking for the duration, waiting until it
// is writable, then asking how the connect ended. The original flags are put back on each way out
// once they have been changed. The socket stays open after a failure, so closing it is left to the
// caller.
bool socket_connect_within(int socket, const SocketAddress& peer, int limit_ms) {
  if (RefuseUnspecified(peer)) return false;
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return Fail();
  const auto restore = [&] { fcntl(socket, F_SETFL, flags); };
  sockaddr_in a = ToSockaddr(peer);
  int rc;
  do {
    rc = ::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) {
    restore();
    return true;
  }
  if (errno != EINPROGRESS) {
    // Recorded before restore(), whose fcntl could overwrite errno.
    Fail();
    restore();
    return false;
  }
  const int64_t deadline = monotonic_ms() + limit_ms;
  for (;;) {
    // The time left is worked out afresh on each round, so signals cannot stretch the limit: with
    // 5000 ms allowed and an interruption after 1200 ms, the next wait gets 3800. A limit of zero
    // or less times out without waiting, unless the connect finished at once.
    const int64_t left = deadline - monotonic_ms();
    rc = left > 0 ? connect_wait(socket, left) : 0;
    if (rc > 0) break;
    if (rc == 0) {
      set_last_network_error(kNetErrorTimedOut);
      restore();
      return false;
    }
    if (errno != EINTR) {
      Fail();
      restore();
      return false;
    }
  }
  int error = 0;
  socklen_t length = sizeof error;
  // Writable only means the attempt has ended, and a refused connect wakes the wait too. SO_ERROR
  // holds the actual outcome, 0 for success.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
  restore();
  if (error != 0) {
    set_last_network_error(network_error_from_errno(error));
    return false;
  }
  return true;
}

bool socket_bind(int socket, const SocketAddress& local) {
  sockaddr_in a = ToSockaddr(local);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || Fail();
}

bool socket_listen(int socket, int backlog) { return ::listen(socket, backlog) == 0 || Fail(); }

int socket_accept(int socket, SocketAddress* peer) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  int s;
  do {
    // Close-on-exec is set in the same call, leaving no moment in which a program started by
    // another thread could inherit the new socket. On Linux the accepted socket does not take over
    // the listener's non-blocking flag.
    s = ::accept4(socket, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  note_accept(socket);
  if (s < 0) {
    Fail();
    return kInvalidSocketHandle;
  }
  if (peer) *peer = FromSockaddr(a);
  return s;
}

// May send less than asked: the caller must send the rest from the returned count on. MSG_NOSIGNAL
// makes a write to a dropped link fail with EPIPE, recorded as kNetErrorConnectionReset, instead
// of raising SIGPIPE, which by default ends the process.
long socket_send(int socket, const void* data, size_t size) {
  ssize_t n;
  do {
    n = ::send(socket, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN) note_send_would_block(socket);
    Fail();
    return -1;
  }
  // A short write means the send buffer filled up: the next write notice is due when it drains,
  // as after a send that would block.
  if (static_cast<size_t>(n) < size) note_send_would_block(socket);
  return static_cast<long>(n);
}

long socket_recv(int socket, void* buffer, size_t size) {
  // A non-zero answer is an errno value the notice layer held for this socket; it is reported in
  // place of reading. Otherwise recv runs, and on a stream a result of 0 for a non-empty buffer
  // means the peer has closed its sending side.
  if (int stashed = note_receive(socket)) {
    set_last_network_error(network_error_from_errno(stashed));
    return -1;
  }
  ssize_t n;
  do {
    n = ::recv(socket, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return -1;
  }
  return static_cast<long>(n);
}

bool socket_close(int socket) {
  if (socket < 0) {
    set_last_network_error(kNetErrorNotSocket);
    return false;
  }
  // Must come before close: once closed, the number can be given to a new socket, and the note
  // would then hit that one. A close that fails is not retried, for the same reason.
  note_closed(socket);
  return ::close(socket) == 0 || Fail();
}

bool socket_set_nonblocking(int socket, bool nonblocking) {
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return Fail();
  // Changes only O_NONBLOCK and keeps the other status flags as read.
  flags = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0 || Fail();
}

bool socket_shutdown(int socket, ShutdownHow how) {
  int h = how == ShutdownHow::Receive ? SHUT_RD : how == ShutdownHow::Send ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(socket, h) == 0 || Fail();
}

// After a bind to port 0 this tells which port the system picked. `local` may be null and is
// written only on success.
bool socket_local_address(int socket, SocketAddress* local) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) return Fail();
  if (local) *local = FromSockaddr(a);
  return true;
}

int socket_create_udp() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    Fail();
    return kInvalidSocketHandle;
  }
  return s;
}

bool socket_set_reuse_address(int socket, bool reuse) {
  int value = reuse ? 1 : 0;
  return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 || Fail();
}

// A null `to` sends to the peer the socket is connected to, so it needs a connected socket.
long socket_send_to(int socket, const void* data, size_t size, const SocketAddress* to) {
  ssize_t n;
  if (to) {
    if (RefuseUnspecified(*to)) return -1;
    sockaddr_in a = ToSockaddr(*to);
    n = ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } else {
    n = ::send(socket, data, size, MSG_NOSIGNAL);
  }
  if (n < 0) {
    Fail();
    return -1;
  }
  return static_cast<long>(n);
}

// Uses recvmsg because its msg_flags tell whether a datagram was cut. A 600-byte datagram read
// into 512 bytes answers -1 with kNetErrorMessageSize; it is gone from the queue, the buffer has
// been written to, and `from` is left alone. A result of 0 is an empty datagram, not a closed
// link.
long socket_recv_from(int socket, void* buffer, size_t size, SocketAddress* from) {
  sockaddr_in a{};
  iovec part{buffer, size};
  msghdr message{};
  message.msg_name = &a;
  message.msg_namelen = sizeof a;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(socket, &message, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return -1;
  }
  if (message.msg_flags & MSG_TRUNC) {
    // The datagram did not fit: what was read of it is not handed on.
    set_last_network_error(kNetErrorMessageSize);
    return -1;
  }
  if (from) *from = FromSockaddr(a);
  return static_cast<long>(n);
}

}  // namespace platform
