#pragma once
// The TCP link with optional sealing: once keyed, what it sends is sealed by its CommProtocol
// (kind bit 1) and what it receives can be opened (kind bit 2).
#include <cstdint>
#include <memory>

#include "shared_network/comm_protocol.h"
#include "shared_network/network_connection.h"

class SECURE_CONNECTION : public NETWORK_CONNECTION {
 public:
  static constexpr int kSealSent = 1;
  static constexpr int kOpenReceived = 2;

  explicit SECURE_CONNECTION(DISPATCHER* dispatcher = nullptr);
  ~SECURE_CONNECTION() override;

  // Seals a copy of the packet when keyed for sending, so one packet can go out on several links.
  // A seal that cannot be made answers NETWORK_ERROR and loses the link (closed, NETWORK_LOST).
  int Send(REF_HANDLE<PACKET> packet) override;
  // Opens the message when keyed for receiving; one that fails to open closes the link.
  int DeliverMessage(REF_HANDLE<PACKET>& packet) override;
  // Keys the link once: kind 0 keeps it in clear; a second key closes it.
  virtual bool SetEncryptionKey(int kind, const uint8_t* key, int length);
  // Drops the cipher; afterwards messages go and come in clear and a new key may be set.
  void ClearEncryption();

  bool IsKeyed() const { return protocol_ != nullptr; }
  int GetKeyKind() const { return kind_; }
  const CommProtocol* GetProtocol() const { return protocol_.get(); }

 private:
  std::unique_ptr<CommProtocol> protocol_;
  int32_t kind_ = 0;
};
