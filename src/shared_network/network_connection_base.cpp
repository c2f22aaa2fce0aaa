/*
 * Owns the socket under a stream link from connecting or accepting to closing. Connect and Accept
 * obtain a socket and pass it to AttachSocket, which adopts or refuses it; a refused socket stays
 * with the caller, who closes it. Close does not unregister, so a registered link has to go
 * through LeaveDispatcher first.
 */
#include "shared_network/network_connection_base.h"

#include "shared_kernel/kernel.h"

namespace {
const KERNEL_DEBUG_CATEGORY kNetworkConnectionBaseNetwork("NETWORK");
}

NETWORK_CONNECTION_BASE::NETWORK_CONNECTION_BASE(DISPATCHER* dispatcher)
    : dispatcher_(dispatcher ? dispatcher : KERNEL::GetDispatcher()) {}

NETWORK_CONNECTION_BASE::~NETWORK_CONNECTION_BASE() {
  if (GetSocket() != kInvalidSocket) platform::socket_close(GetSocket());
}

int NETWORK_CONNECTION_BASE::Connect(const platform::SocketAddress* peer) {
  if (!peer) return NETWORK_ERROR;
  int s = platform::socket_create_tcp();
  if (s == platform::kInvalidSocketHandle) {
    KERNEL_LOG(kNetworkConnectionBaseNetwork << "ERROR: SOCKET ALLOCATION FAILED.");
    return NETWORK_ERROR;
  }
  const bool connected = connect_limit_ms_ > 0 ? platform::socket_connect_within(s, *peer, connect_limit_ms_)
                                               : platform::socket_connect(s, *peer);
  if (!connected) {
    KERNEL_LOG(kNetworkConnectionBaseNetwork << "CONNECTION FAILED: " << KERNEL::GetNetworkErrorName(KERNEL::GetLastNetworkError()));
    platform::socket_close(s);
    return NETWORK_ERROR;
  }
  int result = AttachSocket(s, peer);
  if (result != NETWORK_OK) platform::socket_close(s);  // the link keeps the socket it had
  return result;
}

int NETWORK_CONNECTION_BASE::Accept(int listener) {
  platform::SocketAddress peer;
  int s = platform::socket_accept(listener, &peer);
  int result = AttachSocket(s, &peer);
  // NETWORK_ERROR here means accept gave no socket, so the refusal is the one case that leaves
  // something to close.
  if (result == NETWORK_CONNECTED) platform::socket_close(s);
  return result;
}

int NETWORK_CONNECTION_BASE::AttachSocket(int socket, const platform::SocketAddress* peer) {
  if (socket == platform::kInvalidSocketHandle) return NETWORK_ERROR;
  // Tested before peer_ is written, so a refused socket leaves the current peer address intact.
  if (GetSocket() != kInvalidSocket) return NETWORK_CONNECTED;
  if (peer) peer_ = *peer;
  SetSocket(socket);
  return NETWORK_OK;
}

REF_HANDLE<NETWORK_CONNECTION_BASE> NETWORK_CONNECTION_BASE::LeaveDispatcher() {
  if (!IsRegistered() || !dispatcher_) return {};
  // Taken before Unregister, which may give back the last other count and would then delete the
  // link inside this call.
  REF_HANDLE<NETWORK_CONNECTION_BASE> hold(this);
  dispatcher_->Unregister(this);
  return hold;
}

int NETWORK_CONNECTION_BASE::Close() {
  if (GetSocket() != kInvalidSocket) {
    platform::socket_close(GetSocket());
    // Marks the link closed, so the destructor does not close the same descriptor again.
    SetSocket(kInvalidSocket);
  }
  return NETWORK_OK;
}

int NETWORK_CONNECTION_BASE::Send(REF_HANDLE<PACKET>) { return 0; }
