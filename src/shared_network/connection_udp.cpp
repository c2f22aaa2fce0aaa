#include "shared_network/connection_udp.h"

#include <atomic>

#include "platform/thread.h"
#include "platform/socket.h"
#include "shared_kernel/kernel.h"
#include "shared_network/address.h"

namespace {

const KERNEL_DEBUG_CATEGORY kNetwork("NETWORK");

const platform::SocketAddress kNoAddress{};

bool is_no_address(const platform::SocketAddress& address) { return SockAddrCompare(address, kNoAddress) == 0; }

// Errors after which the socket can no longer be read at all.
bool socket_is_gone(int error) {
  return error == platform::kNetErrorNotSocket || error == platform::kNetErrorInvalid || error == 10009;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CONNECTION_UDP_BASE

CONNECTION_UDP_BASE::CONNECTION_UDP_BASE() = default;

CONNECTION_UDP_BASE::~CONNECTION_UDP_BASE() { CONNECTION_UDP_BASE::Close(); }

int CONNECTION_UDP_BASE::NewSocket() {
  int socket = platform::socket_create_udp();
  if (socket == platform::kInvalidSocketHandle) KERNEL_LOG(kNetwork << "UDP Socket: Creation failed.");
  return socket;
}

int CONNECTION_UDP_BASE::Create() {
  int socket = NewSocket();
  if (socket == platform::kInvalidSocketHandle) return NETWORK_ERROR;
  int result = AttachSocket(socket, &kNoAddress);
  if (result != NETWORK_OK) platform::socket_close(socket);
  return result;
}

int CONNECTION_UDP_BASE::BIND(uint16_t port) {
  int socket = NewSocket();
  if (socket == platform::kInvalidSocketHandle) return NETWORK_ERROR;
  // A socket that fails on the way is closed, not leaked.
  if (port != 0 && !platform::socket_set_reuse_address(socket, true)) {
    KERNEL_LOG(kNetwork << "TCP Socket: Setsockopt failed. ERROR: "
                        << KERNEL::GetNetworkErrorName(KERNEL::GetLastNetworkError()));
    platform::socket_close(socket);
    return NETWORK_ERROR;
  }
  if (!platform::socket_bind(socket, platform::ipv4_address(0, port))) {
    KERNEL_LOG(kNetwork << "TCP Socket: Bind failed. ERROR: "
                        << KERNEL::GetNetworkErrorName(KERNEL::GetLastNetworkError()));
    platform::socket_close(socket);
    return NETWORK_ERROR;
  }
  platform::SocketAddress bound;
  if (!platform::socket_local_address(socket, &bound)) {
    KERNEL_LOG(kNetwork << "TCP Socket: Getsockname failed.");
    platform::socket_close(socket);
    return NETWORK_ERROR;
  }
  platform::SocketAddress local;
  SetSocketAddress(local, platform::address_port(bound), GetLocalHostName());
  KERNEL_LOG(kNetwork << "CONNECTION_UDP_BASE::BIND: " << local);
  int result = AttachSocket(socket, &local);
  if (result != NETWORK_OK) platform::socket_close(socket);
  return result;
}

int CONNECTION_UDP_BASE::AttachSocket(int socket, const platform::SocketAddress* address) {
  if (GetSocket() != kInvalidSocket || socket == platform::kInvalidSocketHandle) return NETWORK_ERROR;
  address_ = address ? *address : kNoAddress;
  SetSocket(socket);
  return NETWORK_OK;
}

int CONNECTION_UDP_BASE::Close() {
  if (GetSocket() != kInvalidSocket) {
    platform::socket_close(GetSocket());
    SetSocket(kInvalidSocket);
  }
  return NETWORK_OK;
}

int CONNECTION_UDP_BASE::SendTo(const platform::SocketAddress* to, REF_HANDLE<PACKET> packet) {
  if (!packet || GetSocket() == kInvalidSocket) return NETWORK_ERROR;
  long sent = platform::socket_send_to(GetSocket(), packet->At(0), static_cast<size_t>(packet->End()), to);
  return sent < 0 ? NETWORK_ERROR : NETWORK_OK;
}

int CONNECTION_UDP_BASE::ReceiveDatagram(int socket, REF_HANDLE<PACKET>& packet, platform::SocketAddress* from,
                                         bool log) {
  packet = new PACKET;
  uint8_t* room = packet->Reserve(kDatagramSize);
  long n = room ? platform::socket_recv_from(socket, room, kDatagramSize, from) : -1;
  if (n < 0) {
    if (log) {
      KERNEL_LOG(kNetwork << "UDP Socket: Receive failed. ERROR: "
                          << KERNEL::GetNetworkErrorName(KERNEL::GetLastNetworkError()));
    }
    packet.Reset();
    return NETWORK_ERROR;
  }
  packet->Truncate(static_cast<int>(n));
  packet->SetCursor(0);
  return NETWORK_OK;
}

int CONNECTION_UDP_BASE::Receive() {
  if (GetSocket() == kInvalidSocket) return NETWORK_ERROR;
  REF_HANDLE<PACKET> packet;
  platform::SocketAddress from;
  if (ReceiveDatagram(GetSocket(), packet, &from, true) != NETWORK_OK) return NETWORK_ERROR;
  OnReceive(&from, packet);
  return NETWORK_OK;
}

bool CONNECTION_UDP_BASE::IsOpen() { return GetSocket() != kInvalidSocket; }

bool CONNECTION_UDP_BASE::HasAddress() { return !is_no_address(address_); }

int CONNECTION_UDP_BASE::Connect(const platform::SocketAddress* peer) {
  if (GetSocket() == kInvalidSocket || !peer) return NETWORK_ERROR;
  if (!platform::socket_connect(GetSocket(), *peer)) {
    KERNEL_LOG(kNetwork << "CONNECTION FAILED: " << KERNEL::GetNetworkErrorName(KERNEL::GetLastNetworkError()));
    return NETWORK_ERROR;
  }
  return NETWORK_OK;
}

int CONNECTION_UDP_BASE::OnReceive(const platform::SocketAddress*, REF_HANDLE<PACKET>) { return NETWORK_OK; }

// ---------------------------------------------------------------------------------------------
// CONNECTION_UDP

// The receive thread: runs the connection's receive loop, then tells a closer waiting for it.
// It does not count the connection: the connection's Close (and so its destructor) waits for it.
class CONNECTION_UDP::RECEIVE_THREAD : public THREAD {
 public:
  explicit RECEIVE_THREAD(CONNECTION_UDP* owner) : owner_(owner) {}
  void Run() override {
    // The end is told also when the loop leaves by an exception (the thread's body catches the
    // kernel's), so that a Close never waits for a thread that is gone.
    struct Ended {
      RECEIVE_THREAD* thread;
      ~Ended() {
        thread->ended.store(true);
        thread->stopped.release(1);  // the owner may be gone from here on
      }
    } told{this};
    thread_id.store(platform::current_thread_id());
    owner_->Receive();
  }

  std::atomic<uint32_t> thread_id{0};
  std::atomic<bool> ended{false};
  platform::Semaphore stopped{0, 1};

 private:
  CONNECTION_UDP* owner_;
};

CONNECTION_UDP::CONNECTION_UDP() = default;

CONNECTION_UDP::~CONNECTION_UDP() { CONNECTION_UDP::Close(); }

int CONNECTION_UDP::AttachSocket(int socket, const platform::SocketAddress* address) {
  REF_HANDLE<RECEIVE_THREAD> start;
  {
    LOCK_GUARD guard(&lock_);
    int result = CONNECTION_UDP_BASE::AttachSocket(socket, address);
    // A connection that already has a socket keeps it and its thread: no second thread.
    if (result != NETWORK_OK) return result;
    if (address && !is_no_address(*address)) {
      closing_ = false;
      start = new RECEIVE_THREAD(this);
      thread_ = start;
    }
  }
  if (start && !start->Start()) {
    KERNEL_LOG(kNetwork << "UDP Socket: Receive thread could not be started.");
    LOCK_GUARD guard(&lock_);
    if (thread_ == start) thread_.Reset();
  }
  return NETWORK_OK;
}

bool CONNECTION_UDP::HoldsSocket(int socket) {
  LOCK_GUARD guard(&lock_);
  return GetSocket() == socket;
}

bool CONNECTION_UDP::IsReceiving() {
  LOCK_GUARD guard(&lock_);
  return thread_ && !thread_->ended.load();
}

void CONNECTION_UDP::SetReceivePriority(int level) {
  LOCK_GUARD guard(&lock_);
  if (thread_ && !thread_->ended.load()) thread_->SetPriority(level);
}

int CONNECTION_UDP::Close() {
  REF_HANDLE<RECEIVE_THREAD> wait_for;
  {
    LOCK_GUARD guard(&lock_);
    if (GetSocket() == kInvalidSocket) return NETWORK_OK;
    RECEIVE_THREAD* thread = thread_.Get();
    if (thread && !thread->ended.load() && thread->thread_id.load() != platform::current_thread_id()) {
      // A blocked receive does not end when its socket is closed: shut the socket down, which
      // wakes it, and close only once the thread has let go of it.
      closing_ = true;
      platform::socket_shutdown(GetSocket(), platform::ShutdownHow::Both);
      wait_for = thread_;
    }
  }
  if (wait_for) wait_for->stopped.wait();
  LOCK_GUARD guard(&lock_);
  CONNECTION_UDP_BASE::Close();
  closing_ = false;
  return NETWORK_OK;
}

int CONNECTION_UDP::SendTo(const platform::SocketAddress* to, REF_HANDLE<PACKET> packet) {
  LOCK_GUARD guard(&lock_);
  return CONNECTION_UDP_BASE::SendTo(to, std::move(packet));
}

bool CONNECTION_UDP::IsOpen() {
  LOCK_GUARD guard(&lock_);
  return CONNECTION_UDP_BASE::IsOpen();
}

bool CONNECTION_UDP::HasAddress() {
  LOCK_GUARD guard(&lock_);
  return CONNECTION_UDP_BASE::HasAddress();
}

int CONNECTION_UDP::Connect(const platform::SocketAddress* peer) {
  LOCK_GUARD guard(&lock_);
  return CONNECTION_UDP_BASE::Connect(peer);
}

int CONNECTION_UDP::Receive() {
  int socket;
  platform::SocketAddress address;
  {
    LOCK_GUARD guard(&lock_);
    socket = GetSocket();
    address = address_;
  }
  if (socket == kInvalidSocket || is_no_address(address)) return NETWORK_ERROR;

  REF_HANDLE<PACKET> packet;
  for (;;) {
    platform::SocketAddress from;
    int result = ReceiveDatagram(socket, packet, &from, false);
    int error = result == NETWORK_OK ? 0 : KERNEL::GetLastNetworkError();
    bool closing;
    {
      LOCK_GUARD guard(&lock_);
      closing = closing_;
    }
    if (closing) break;
    if (result != NETWORK_OK) {
      // One bad datagram (too long, or an error report of an earlier send) does not end the
      // receiving: it is dropped and logged. Only a socket that is gone ends the loop.
      KERNEL_LOG(kNetwork << "UDP Socket: Receive failed. ERROR: " << KERNEL::GetNetworkErrorName(error));
      if (socket_is_gone(error)) break;
      continue;
    }
    OnReceive(&from, packet);
    packet.Reset();
    if (!HoldsSocket(socket)) break;  // OnReceive closed the connection (or bound it anew)
  }
  if (HoldsSocket(socket)) Close();
  packet.Reset();
  return NETWORK_OK;
}
