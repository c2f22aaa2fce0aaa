#pragma once
// The sealing of one keyed link: each message is padded to whole blocks, given an 8-byte trailer
// (pad length, a 24-bit sequence number least significant byte first, a 4-byte XOR check of the
// body) and enciphered with Blowfish block by block; the other side opens it in sending order.
#include <cstdint>
#include <memory>

#include "shared_datatype/packet.h"
#include "shared_network/blowfish.h"

class CommProtocol {
 public:
  // The text the pad bytes are copied from.
  static constexpr char kFiller[25] = "KorvanLinkPaddingFiller!";

  CommProtocol(const uint8_t* key, int length);
  ~CommProtocol();
  CommProtocol(const CommProtocol&) = delete;
  CommProtocol& operator=(const CommProtocol&) = delete;

  // Seals a finished message in place and rewrites its length. False without a key state, for an
  // empty body, or when the sealed message would pass the frame limit.
  bool Encrypt(PACKET& packet);
  // Opens a received message in place and cuts it to its body; true when it was sealed next in
  // order and its check holds.
  bool Decrypt(PACKET& packet);

  bool HasKey() const { return key_ != nullptr; }
  uint32_t SendSequence() const { return Value(send_sequence_); }
  uint32_t ReceiveSequence() const { return Value(receive_sequence_); }

 private:
  static uint32_t Value(const uint8_t* sequence) {
    return sequence[0] | (uint32_t{sequence[1]} << 8) | (uint32_t{sequence[2]} << 16);
  }
  static void Advance(uint8_t* sequence);

  uint8_t send_sequence_[3] = {};
  uint8_t receive_sequence_[3] = {};
  std::unique_ptr<BLOWFISH_KEY> key_;
};
