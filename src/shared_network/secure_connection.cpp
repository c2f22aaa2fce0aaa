/*
 * Puts optional encryption between the caller and the framed link: Send encrypts before queueing,
 * DeliverMessage decrypts before OnMessage. Both need protocol_ and their own bit of kind_, which
 * SetEncryptionKey sets up; with either lacking, packets pass through unchanged.
 */
#include "shared_network/secure_connection.h"

#include <new>

#include "shared_kernel/kernel.h"

SECURE_CONNECTION::SECURE_CONNECTION(DISPATCHER* dispatcher) : NETWORK_CONNECTION(dispatcher) {}

SECURE_CONNECTION::~SECURE_CONNECTION() { ClearEncryption(); }

int SECURE_CONNECTION::Send(REF_HANDLE<PACKET> packet) {
  if (!protocol_ || !(kind_ & kSealSent) || !packet) return NETWORK_CONNECTION::Send(std::move(packet));
  REF_HANDLE<PACKET> copy = new PACKET(*packet);
  if (!protocol_->Encrypt(*copy)) {
    KERNEL_LOG("SECURE_CONNECTION::Send - ERROR: Encryption failed");
    if (IsOpen()) {
      // Lost like any other lost link; the handler may drop the link's last handle.
      REF_HANDLE<SECURE_CONNECTION> hold(this);
      Close();
      OnEvent(NETWORK_LOST);
    }
    return NETWORK_ERROR;
  }
  return NETWORK_CONNECTION::Send(copy);
}

int SECURE_CONNECTION::DeliverMessage(REF_HANDLE<PACKET>& packet) {
  if (protocol_ && (kind_ & kOpenReceived)) {
    if (!packet || !protocol_->Decrypt(*packet)) {
      KERNEL_LOG("SECURE_CONNECTION::DeliverMessage - ERROR: Decryption failed");
      return Close();
    }
  }
  return OnMessage(packet);
}

bool SECURE_CONNECTION::SetEncryptionKey(int kind, const uint8_t* key, int length) {
  if (protocol_) {
    KERNEL_LOG("SECURE_CONNECTION::SetEncryptionKey - ERROR: Attempt to change key");
    Close();
    return false;
  }
  // No cipher is made, so a later call may still key the link.
  if (kind == 0) return true;
  protocol_.reset(new (std::nothrow) CommProtocol(key, length));
  if (!protocol_) {
    KERNEL_LOG("SECURE_CONNECTION::SetEncryptionKey - ERROR: CommProtocol allocation failed");
    Close();
    return false;
  }
  // Kind 3 covers both directions, since it holds bit 1 and bit 2.
  kind_ = kind;
  return true;
}

// kind_ keeps its old value but has no effect while protocol_ is null.
void SECURE_CONNECTION::ClearEncryption() { protocol_.reset(); }
