/*
 * Wraps IPv4 datagram calls for the socket layer. Failures pass through set_last_network_error, so
 * callers get a plain failure value and look the reason up separately.
 */
#include "platform/udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_notice.h"

namespace platform {

namespace {
// Call it directly after the failed system call, before anything else can overwrite errno.
int fail_with_errno() {
  set_last_network_error(network_error_from_errno(errno));
  return -1;
}

sockaddr_in to_native(const SocketAddress& address) {
  sockaddr_in native{};
  native.sin_family = AF_INET;
  // Port and address are copied without htons or htonl, so SocketAddress must already hold them in
  // network byte order.
  native.sin_port = address.port;
  native.sin_addr.s_addr = address.address;
  return native;
}
}  // namespace

int socket_create_udp() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    fail_with_errno();
    return kInvalidSocketHandle;
  }
  return s;
}

bool socket_set_reuse_address(int socket, bool reuse) {
  int value = reuse ? 1 : 0;
  if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0) return true;
  fail_with_errno();
  return false;
}

long socket_send_to(int socket, const void* data, size_t size, const SocketAddress* to) {
  ssize_t n;
  if (to) {
    sockaddr_in native = to_native(*to);
    n = ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&native), sizeof native);
  } else {
    n = ::send(socket, data, size, MSG_NOSIGNAL);
  }
  if (n < 0) return fail_with_errno();
  return static_cast<long>(n);
}

long socket_recv_from(int socket, void* buffer, size_t size, SocketAddress* from) {
  // recvmsg reports truncation in msg_flags. A 100-byte datagram read into 64 bytes returns 64,
  // which by its length alone looks like a complete one.
  sockaddr_in native{};
  iovec part{buffer, size};
  msghdr message{};
  message.msg_name = &native;
  message.msg_namelen = sizeof native;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t n;
  // A signal that interrupts the wait is not an error for the caller, so the receive starts again.
  do {
    n = ::recvmsg(socket, &message, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail_with_errno();
  if (message.msg_flags & MSG_TRUNC) {
    // The datagram did not fit: what was read of it is not handed on.
    set_last_network_error(kNetErrorMessageSize);
    return -1;
  }
  if (from) {
    *from = SocketAddress{};
    from->port = native.sin_port;
    from->address = native.sin_addr.s_addr;
  }
  return static_cast<long>(n);
}

}  // namespace platform
