#include "platform/socket_notice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "platform/messages.h"
#include "platform/socket.h"

namespace platform {

namespace {

struct Selection {
  WindowHandle window = nullptr;
  uint32_t message = 0;
  uint32_t events = 0;
  bool read_queued = false;    // a read notice is out; the next receive arms it again
  bool accept_queued = false;  // an accept notice is out; the next accept arms it again
  bool oob_queued = false;     // an out-of-band notice is out; the next receive arms it again
  bool write_armed = false;    // a write notice is due when the socket can be written
  bool closed = false;         // the close notice has gone (or the end was seen): no more reads
  bool listening = false;      // a listening socket gives accept notices, never read notices
  int stashed_error = 0;       // an error the look-ahead took from the socket, for the next receive
};

struct Notices final : WaitSource {
  std::mutex mutex;
  std::map<int, Selection> selections;
  std::set<int> connecting;  // non-blocking connects not yet ended
  bool registered = false;

  void collect(std::vector<pollfd>& fds) override;
  void ready(const pollfd* fds, size_t count) override;
};

Notices& notices() {
  static Notices* n = new Notices;  // registered with the message wait for the life of the process
  return *n;
}

int PendingError(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return 0;
  return error;
}

bool IsListening(int socket) {
  int listening = 0;
  socklen_t length = sizeof listening;
  return getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

void Post(int socket, const Selection& s, uint32_t event, int error) {
  post_message(s.window, s.message, static_cast<uintptr_t>(socket),
               make_socket_notice(event, error ? static_cast<uint32_t>(network_error_from_errno(error)) : 0));
}

void Notices::collect(std::vector<pollfd>& fds) {
  std::lock_guard<std::mutex> lock(mutex);
  for (auto& [socket, s] : selections) {
    short want = 0;
    const bool connect_pending = connecting.count(socket) != 0;
    if (connect_pending) {
      want |= POLLOUT;  // the end of the connect, reported or not, is seen as writability
    } else {
      if (s.listening) {
        if (!s.accept_queued && (s.events & FD_ACCEPT)) want |= POLLIN;
      } else if (!s.closed && !s.read_queued && (s.events & (FD_READ | FD_ACCEPT | FD_CLOSE))) {
        want |= POLLIN | POLLRDHUP;
      }
      if (!s.closed && !s.oob_queued && (s.events & FD_OOB)) want |= POLLPRI;
      if (s.write_armed && (s.events & FD_WRITE)) want |= POLLOUT;
    }
    // A socket with nothing to ask is left out: its hang-up would otherwise wake every poll.
    fds.push_back(pollfd{want ? socket : -1, want, 0});
  }
}

void Notices::ready(const pollfd* fds, size_t count) {
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t i = 0; i < count; ++i) {
    const pollfd& p = fds[i];
    if (p.fd < 0 || p.revents == 0) continue;
    auto it = selections.find(p.fd);
    if (it == selections.end()) continue;  // cancelled meanwhile
    const int socket = it->first;
    Selection& s = it->second;
    const bool broken = (p.revents & (POLLERR | POLLHUP)) != 0;

    if (connecting.count(socket)) {
      if (p.revents & (POLLOUT | POLLERR | POLLHUP)) {
        connecting.erase(socket);
        const int error = PendingError(socket);
        if (s.events & FD_CONNECT) Post(socket, s, FD_CONNECT, error);
        if (error) s.closed = true;
        else if (s.write_armed && (s.events & FD_WRITE)) {
          s.write_armed = false;
          Post(socket, s, FD_WRITE, 0);
        }
      }
      continue;
    }

    if ((p.revents & POLLPRI) && (s.events & FD_OOB) && !s.oob_queued) {
      s.oob_queued = true;
      Post(socket, s, FD_OOB, 0);
    }

    if ((p.revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)) && !s.closed) {
      if (s.listening || IsListening(socket)) {
        s.listening = true;
        if ((s.events & FD_ACCEPT) && !s.accept_queued && (p.revents & POLLIN)) {
          s.accept_queued = true;
          Post(socket, s, FD_ACCEPT, 0);
        }
      } else if (!s.read_queued) {
        // Look without taking: data waiting is a read notice; the end of the stream or a broken
        // link is the close notice, given once.
        char byte;
        ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
          if (s.events & FD_READ) {
            s.read_queued = true;
            Post(socket, s, FD_READ, 0);
          }
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          const int error = n == 0 ? 0 : errno;
          s.stashed_error = error;
          s.closed = true;
          if (s.events & FD_CLOSE) Post(socket, s, FD_CLOSE, error);
        } else if (broken) {
          s.closed = true;
          if (s.events & FD_CLOSE) Post(socket, s, FD_CLOSE, PendingError(socket));
        }
      }
    }

    if ((p.revents & (POLLOUT | POLLERR | POLLHUP)) && s.write_armed && (s.events & FD_WRITE)) {
      s.write_armed = false;
      Post(socket, s, FD_WRITE, 0);
    }
  }
}

int g_network_count = 0;
thread_local int t_last_network_error = 0;

}  // namespace

void async_select(int socket, WindowHandle window, uint32_t message, uint32_t events) {
  Notices& n = notices();
  {
    std::lock_guard<std::mutex> lock(n.mutex);
    if (events == 0 || message == 0) {
      n.selections.erase(socket);
      return;
    }
    Selection& s = n.selections[socket];
    s.window = window;
    s.message = message;
    s.events = events;
    s.write_armed = true;  // a new selection reports a writable socket once
    s.listening = IsListening(socket);
  }
  if (socket >= 0) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags >= 0) fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  }
  if (!n.registered) {
    n.registered = true;
    add_wait_source(&n);
  }
}

int note_receive(int socket) {
  Notices& n = notices();
  std::lock_guard<std::mutex> lock(n.mutex);
  auto it = n.selections.find(socket);
  if (it == n.selections.end()) return 0;
  it->second.read_queued = false;
  it->second.oob_queued = false;
  const int error = it->second.stashed_error;
  it->second.stashed_error = 0;
  return error;
}

void note_accept(int socket) {
  Notices& n = notices();
  std::lock_guard<std::mutex> lock(n.mutex);
  auto it = n.selections.find(socket);
  if (it != n.selections.end()) it->second.accept_queued = false;
}

void note_send_would_block(int socket) {
  Notices& n = notices();
  std::lock_guard<std::mutex> lock(n.mutex);
  auto it = n.selections.find(socket);
  if (it != n.selections.end()) it->second.write_armed = true;
}

void note_connect_started(int socket) {
  Notices& n = notices();
  std::lock_guard<std::mutex> lock(n.mutex);
  n.connecting.insert(socket);
}

void note_closed(int socket) {
  Notices& n = notices();
  std::lock_guard<std::mutex> lock(n.mutex);
  n.selections.erase(socket);
  n.connecting.erase(socket);
}

int network_startup() { return ++g_network_count; }
int network_cleanup() { return g_network_count > 0 ? --g_network_count : 0; }
int network_start_count() { return g_network_count; }

int last_network_error() { return t_last_network_error; }
void set_last_network_error(int code) { t_last_network_error = code; }

}  // namespace platform
