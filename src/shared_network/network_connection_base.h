#pragma once
// The base of the client's stream links: a socket handler with the peer's address and the
// dispatcher it reports to. NETWORK_CONNECTION builds the framed TCP link on it.
#include "platform/socket.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/dispatcher.h"
#include "shared_network/network_result.h"

class NETWORK_CONNECTION_BASE : public SOCKET_HANDLER {
 public:
  // Without a dispatcher the kernel's is used.
  explicit NETWORK_CONNECTION_BASE(DISPATCHER* dispatcher = nullptr);
  ~NETWORK_CONNECTION_BASE() override;
  NETWORK_CONNECTION_BASE(const NETWORK_CONNECTION_BASE&) = delete;
  NETWORK_CONNECTION_BASE& operator=(const NETWORK_CONNECTION_BASE&) = delete;

  bool operator()(DISPATCHER*, int) override { return false; }
  // Blocking connect to an IPv4 peer, then AttachSocket. With a connect time limit set, an
  // attempt that the peer does not answer in time fails with NETWORK_ERROR.
  virtual int Connect(const platform::SocketAddress* peer);
  // Accepts a connection waiting on `listener`, then AttachSocket.
  virtual int Accept(int listener);
  // Closes the socket; answers NETWORK_OK.
  virtual int Close();
  // Drops the packet; answers 0.
  virtual int Send(REF_HANDLE<PACKET> packet);
  virtual bool IsOpen() const { return GetSocket() != kInvalidSocket; }
  virtual int OnEvent(int event) = 0;
  virtual int Query() { return 0; }
  virtual int OnMessage(REF_HANDLE<PACKET>& packet) = 0;
  // Hands a received message on; a sealed link opens it first.
  virtual int DeliverMessage(REF_HANDLE<PACKET>& packet) { return OnMessage(packet); }
  // Adopts a connected socket: NETWORK_ERROR for an invalid one, NETWORK_CONNECTED (and no change)
  // when this link already has one.
  virtual int AttachSocket(int socket, const platform::SocketAddress* peer);

  // The longest one connect attempt may wait, in milliseconds; 0 (the default) waits as long as
  // the system does.
  void SetConnectTimeLimit(int limit_ms) { connect_limit_ms_ = limit_ms; }

  const platform::SocketAddress& GetPeerAddress() const { return peer_; }
  DISPATCHER* GetDispatcher() const { return dispatcher_; }

 protected:
  // Takes the link out of its dispatcher when it is registered. Unregistering gives back the
  // registration's count, which may be the link's last: the answer holds the link until the
  // caller has finished closing it.
  REF_HANDLE<NETWORK_CONNECTION_BASE> LeaveDispatcher();

  platform::SocketAddress peer_;
  DISPATCHER* dispatcher_;
  int connect_limit_ms_ = 0;
};
