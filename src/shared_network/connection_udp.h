#pragma once
// UDP connections. CONNECTION_UDP_BASE is a datagram socket with send and receive operations;
// CONNECTION_UDP adds a receive thread of its own, which hands every datagram to OnReceive on
// that thread, and a lock that serialises the socket operations. Neither is registered with the
// dispatcher.
#include <cstdint>

#include "platform/socket.h"
#include "platform/sync.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/ref_counted.h"
#include "shared_kernel/thread.h"
#include "shared_network/network_result.h"

class CONNECTION_UDP_BASE : public SOCKET_HANDLER {
 public:
  // The receive buffer: a longer datagram is dropped.
  static constexpr int kDatagramSize = 1020;

  CONNECTION_UDP_BASE();
  ~CONNECTION_UDP_BASE() override;
  CONNECTION_UDP_BASE(const CONNECTION_UDP_BASE&) = delete;
  CONNECTION_UDP_BASE& operator=(const CONNECTION_UDP_BASE&) = delete;

  bool operator()(DISPATCHER*, int) override { return false; }

  // An unbound socket (no receive thread).
  virtual int Create();
  // A socket bound to `port` on every local address (0: a port the system chooses); the local
  // address is kept and logged.
  virtual int BIND(uint16_t port);
  virtual int Close();
  // One datagram of the packet's bytes from offset 0 to its end (no length prefix).
  virtual int SendTo(const platform::SocketAddress* to, REF_HANDLE<PACKET> packet);
  // Receives one datagram and hands it to OnReceive.
  virtual int Receive();
  virtual bool IsOpen();
  // Whether the stored address is other than 0.0.0.0 port 0.
  virtual bool HasAddress();
  // Sets the default peer of the socket.
  virtual int Connect(const platform::SocketAddress* peer);
  // Called with every datagram received; drops it by default.
  virtual int OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet);
  // Adopts a socket and its address; refused when this connection already has a socket.
  virtual int AttachSocket(int socket, const platform::SocketAddress* address);

  platform::SocketAddress GetAddress() const { return address_; }

 protected:
  // Waits for one datagram on `socket` into a new packet: NETWORK_OK with the packet and the
  // sender filled in, or NETWORK_ERROR (logged) when the receive failed.
  static int ReceiveDatagram(int socket, REF_HANDLE<PACKET>& packet, platform::SocketAddress* from, bool log);
  // A new datagram socket, or the invalid handle with the failure logged.
  static int NewSocket();

  platform::SocketAddress address_;
};

class CONNECTION_UDP : public CONNECTION_UDP_BASE {
 public:
  CONNECTION_UDP();
  // Closes, which ends the receive thread and waits for it. A subclass whose overrides the receive
  // thread calls (OnReceive) calls Close in its own destructor: by the time this one runs, the
  // subclass's part is gone while the thread could still be calling into it.
  ~CONNECTION_UDP() override;

  // Shuts the socket down, waits until the receive thread has ended (unless called on that
  // thread), then closes it.
  int Close() override;
  int SendTo(const platform::SocketAddress* to, REF_HANDLE<PACKET> packet) override;
  // The receive loop, run on the receive thread.
  int Receive() override;
  bool IsOpen() override;
  bool HasAddress() override;
  int Connect(const platform::SocketAddress* peer) override;
  // Adopts the socket under the lock; with an address other than 0.0.0.0 port 0 the receive
  // thread starts.
  int AttachSocket(int socket, const platform::SocketAddress* address) override;

  // Whether a receive thread is running.
  bool IsReceiving();
  // Sets the running receive thread's priority (THREAD::SetPriority); nothing without one.
  void SetReceivePriority(int level);

 private:
  class RECEIVE_THREAD;
  // Whether the connection still holds `socket` (the one the receive loop reads).
  bool HoldsSocket(int socket);

  REF_HANDLE<RECEIVE_THREAD> thread_;
  CRITICAL_SECTION lock_;
  bool closing_ = false;  // set by a Close that waits for the receive thread
};
