/*
 * Moves queued packets out and length-framed messages in over one TCP socket, driven by the
 * dispatcher's notices. Connect and Accept end in Start, which registers the link and resets its
 * progress. Sending keeps its place in sent_ and asks for write notices while bytes remain;
 * receiving keeps its place in state_ and received_, so a packet or message may be split over
 * several calls. A whole message goes to DeliverMessage, and a receive failure closes the link
 * before NETWORK_LOST is raised.
 */
#include "shared_network/network_connection.h"

#include "shared_kernel/kernel.h"
#include "shared_kernel/byte_order.h"

NETWORK_CONNECTION::NETWORK_CONNECTION(DISPATCHER* dispatcher) : NETWORK_CONNECTION_BASE(dispatcher) {}

NETWORK_CONNECTION::~NETWORK_CONNECTION() {
  NETWORK_CONNECTION::Close();
  receive_.Reset();
  queue_.clear();
}

bool NETWORK_CONNECTION::operator()(DISPATCHER*, int mask) {
  // The dispatcher holds the link through this call, so a message handler may close it and drop
  // its last handle while a pump runs.
  if (mask & kRead) ReceivePump();
  if ((mask & kWrite) && IsOpen()) SendPump();
  return false;
}

int NETWORK_CONNECTION::Start(int result) {
  // A link that already has a socket answers NETWORK_CONNECTED and stops here, so its registration
  // and half-read message stay untouched.
  if (result != NETWORK_OK) return result;
  SetInterest(kRead);
  if (dispatcher_) dispatcher_->Register(this);
  sending_ = 0;
  state_ = 0;
  receive_.Reset();
  return NETWORK_OK;
}

int NETWORK_CONNECTION::Connect(const platform::SocketAddress* peer) {
  return Start(NETWORK_CONNECTION_BASE::Connect(peer));
}

int NETWORK_CONNECTION::Accept(int listener) { return Start(NETWORK_CONNECTION_BASE::Accept(listener)); }

int NETWORK_CONNECTION::Close() {
  if (IsOpen()) {
    // Unregistering can give back the last count, so hold keeps the members used below valid until
    // this block ends.
    REF_HANDLE<NETWORK_CONNECTION_BASE> hold = LeaveDispatcher();
    NETWORK_CONNECTION_BASE::Close();
    queue_.clear();
    receive_.Reset();
    sending_ = 0;
  }
  return NETWORK_OK;
}

int NETWORK_CONNECTION::Send(REF_HANDLE<PACKET> packet) {
  if (!IsOpen()) return NETWORK_LOST;
  if (!packet) return NETWORK_ERROR;
  queue_.push_back(std::move(packet));
  return SendPump();
}

int NETWORK_CONNECTION::SendPump() {
  if (!IsOpen()) return NETWORK_WAITING;
  for (;;) {
    if (queue_.empty()) {
      // A socket with room stays ready to write, so write interest is dropped once the queue is
      // empty to stop needless notices.
      if (GetInterest() & kWrite) {
        SetInterest(GetInterest() & ~kWrite);
        if (dispatcher_) dispatcher_->Update(this);
      }
      return NETWORK_OK;
    }
    // sending_ marks the front packet as begun; without it a later call would reset sent_ and
    // repeat bytes already sent.
    if (!sending_) {
      sending_ = 1;
      sent_ = 0;
    }
    if (_send_msg_handler() == NETWORK_OK) {
      queue_.pop_front();
      sending_ = 0;
      continue;
    }
    if (!(GetInterest() & kWrite)) {
      SetInterest(GetInterest() | kWrite);
      if (dispatcher_) dispatcher_->Update(this);
    }
    return NETWORK_WAITING;
  }
}

int NETWORK_CONNECTION::_send_msg_handler() {
  // If 60 bytes of a 100-byte packet are taken, sent_ becomes 60 and the answer is
  // NETWORK_WAITING; the next call offers the last 40.
  PACKET& packet = *queue_.front();
  const int total = packet.End() - packet.Low();
  if (sent_ >= total) return NETWORK_OK;
  long n = platform::socket_send(GetSocket(), packet.At(packet.Low() + sent_), static_cast<size_t>(total - sent_));
  if (n < 0) {
    int error = KERNEL::GetLastNetworkError();
    if (error == platform::kNetErrorWouldBlock || error == platform::kNetErrorNotSocket) return NETWORK_WAITING;
    KERNEL_LOG("NETWORK_CONNECTION::_send_msg_handler() - ERROR: " << KERNEL::GetNetworkErrorName(error));
    return NETWORK_WAITING;
  }
  if (n == 0) {
    KERNEL_LOG("NETWORK_CONNECTION::_send_msg_handler() - 0 Returned from send.");
    return NETWORK_WAITING;
  }
  sent_ += static_cast<int32_t>(n);
  return sent_ >= total ? NETWORK_OK : NETWORK_WAITING;
}

int NETWORK_CONNECTION::_recv_msg_handler(uint8_t* target, uint32_t size) {
  long n = platform::socket_recv(GetSocket(), target + received_, size - static_cast<uint32_t>(received_));
  if (n < 0) {
    int error = KERNEL::GetLastNetworkError();
    if (error == platform::kNetErrorConnectionReset) {
      KERNEL_LOG("NETWORK_CONNECTION::_recv_msg_handler() - WSAECONNRESET => LOST CONNECTION");
      return NETWORK_LOST;
    }
    if (error == platform::kNetErrorWouldBlock) return NETWORK_OK;
    // Any other failure is hard: the socket stays ready with it, so the link is given up.
    KERNEL_LOG("NETWORK_CONNECTION::_recv_msg_handler() - ERROR: " << KERNEL::GetNetworkErrorName(error));
    return NETWORK_LOST;
  }
  if (n == 0) {
    KERNEL_LOG("NETWORK_CONNECTION::_recv_msg_handler() - recv rval == 0 => LOST CONNECTION");
    return NETWORK_LOST;
  }
  received_ += static_cast<int32_t>(n);
  return static_cast<uint32_t>(received_) == size ? NETWORK_MESSAGE : NETWORK_OK;
}

int NETWORK_CONNECTION::ReceivePump() {
  int answer = NETWORK_OK;
  // Each pass reads what the current part still lacks; a handler that closes the link ends it.
  while (IsOpen()) {
    if (state_ != 1 && state_ != 2) {
      received_ = 0;
      state_ = 1;
    }
    if (state_ == 1) {
      answer = _recv_msg_handler(length_word_, 4);
      if (answer != NETWORK_MESSAGE) break;
      length_ = LoadBig32(length_word_);
      received_ = 0;
      state_ = 2;
      // Checked before memory is reserved. A zero length would also ask recv for no bytes, and its
      // answer of 0 would read as a lost link.
      if (length_ == 0 || length_ >= kMaxMessageLength) {
        KERNEL_LOG("NETWORK_CONNECTION::ReceivePump() - ERROR: message length " << length_
                                                                              << " => LOST CONNECTION");
        answer = NETWORK_LOST;
        break;
      }
    }
    // receive_ outlives a pump that ends early, so a message gets one packet: with 3 of 5 bytes
    // read, the next notice reads 2 at offset 3.
    if (!receive_) {
      receive_ = new PACKET;
      receive_->Reserve(static_cast<int>(length_));
    }
    answer = _recv_msg_handler(receive_->At(0), length_);
    if (answer != NETWORK_MESSAGE) break;
    // The message is the pump's own from here: the link may be closed while it is delivered.
    REF_HANDLE<PACKET> message = receive_;
    receive_.Reset();
    received_ = 0;
    state_ = 1;
    DeliverMessage(message);
  }
  // Closing first lets the event handler find the link closed. When a message handler closed the
  // link itself, answer is still NETWORK_MESSAGE and no NETWORK_LOST follows.
  if (answer == NETWORK_LOST) {
    Close();
    OnEvent(NETWORK_LOST);
  }
  return answer;
}
