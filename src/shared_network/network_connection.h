#pragma once
// The client's TCP link: connects (blocking), registers its socket with the dispatcher, writes
// queued packets whenever the socket takes data, and reads the stream back into messages framed
// by a 4-byte big-endian length, each handed to DeliverMessage. Main thread only.
//
// Connections follow the dispatcher's ownership rule (dispatcher.h): they live in REF_HANDLEs, the
// registration holds one count while the link is open, and closing gives it back, so the last
// handle of a closed link deletes it.
#include <cstdint>
#include <list>

#include "shared_network/network_connection_base.h"

class NETWORK_CONNECTION : public NETWORK_CONNECTION_BASE {
 public:
  // Frame lengths must be above 0 and below this.
  static constexpr uint32_t kMaxMessageLength = 0x800000;

  explicit NETWORK_CONNECTION(DISPATCHER* dispatcher = nullptr);
  ~NETWORK_CONNECTION() override;

  // Mask bit 1 runs the receive pump, bit 2 the send pump.
  bool operator()(DISPATCHER* dispatcher, int mask) override;
  int Connect(const platform::SocketAddress* peer) override;
  int Accept(int listener) override;
  // Unregisters, closes the socket and drops the queued packets and the partial message.
  int Close() override;
  // Queues a finished packet and writes what the socket takes: NETWORK_OK when the queue went out
  // whole, NETWORK_WAITING when bytes remain, NETWORK_LOST (packet dropped) on a closed link.
  int Send(REF_HANDLE<PACKET> packet) override;

  int SendPump();
  int ReceivePump();

  size_t QueuedPackets() const { return queue_.size(); }

 protected:
  int _send_msg_handler();
  int _recv_msg_handler(uint8_t* target, uint32_t size);

 private:
  int Start(int result);

  uint8_t sending_ = 0;
  int32_t sent_ = 0;
  std::list<REF_HANDLE<PACKET>> queue_;
  REF_HANDLE<PACKET> receive_;
  uint8_t length_word_[4] = {};
  uint32_t length_ = 0;
  int32_t state_ = 0;
  int32_t received_ = 0;
};
