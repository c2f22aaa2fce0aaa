/*
 * Seals and opens messages under one key, with a separate sequence counter for each direction.
 * Encrypt computes the check over the plain body before enciphering; Decrypt opens the trailer
 * first and touches the body only if the sequence number matches. A lost or reordered message
 * therefore makes later ones fail too, until the expected number arrives.
 */
#include "shared_network/comm_protocol.h"

#include <cstring>
#include <new>

#include "shared_network/network_connection.h"

CommProtocol::CommProtocol(const uint8_t* key, int length) {
  key_.reset(new (std::nothrow) BLOWFISH_KEY);
  if (key_) BlowfishSetKey(key_.get(), key, length);
}

CommProtocol::~CommProtocol() {
  std::memset(send_sequence_, 0, sizeof send_sequence_);
  std::memset(receive_sequence_, 0, sizeof receive_sequence_);
  if (key_) {
    // The key state must not linger in freed memory.
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(key_.get());
    for (size_t i = 0; i < sizeof(BLOWFISH_KEY); ++i) bytes[i] = 0;
  }
}

void CommProtocol::Advance(uint8_t* sequence) {
  // Carries upwards: FF 00 00 becomes 00 01 00, and FF FF FF wraps to zero.
  if (++sequence[0] == 0 && ++sequence[1] == 0) ++sequence[2];
}

bool CommProtocol::Encrypt(PACKET& packet) {
  const int n = packet.End();
  if (!key_ || n <= 0) return false;
  // 15 is the most that sealing adds: 7 pad bytes and the 8-byte trailer.
  if (static_cast<uint32_t>(n) + 15 >= NETWORK_CONNECTION::kMaxMessageLength) return false;
  // A 13-byte body gets 3 pad bytes and seals to 24; a 16-byte body gets none.
  const int pad = (8 - n % 8) % 8;
  packet.SetCursor(n);
  packet.PutBytes(kFiller, pad + 8);
  packet.PatchLength();
  if (packet.End() != n + pad + 8) return false;

  uint8_t* trailer = packet.At(n + pad);
  trailer[0] = static_cast<uint8_t>(pad);
  std::memcpy(trailer + 1, send_sequence_, 3);
  Advance(send_sequence_);
  std::memset(trailer + 4, 0, 4);
  const uint8_t* body = packet.At(0);
  for (int i = 0; i < n; ++i) trailer[4 + i % 4] ^= body[i];

  BlowfishEncryptBlock(key_.get(), trailer);
  uint8_t* block = packet.At(0);
  for (int b = 0; b < (n + 7) / 8; ++b) BlowfishEncryptBlock(key_.get(), block + 8 * b);
  return true;
}

bool CommProtocol::Decrypt(PACKET& packet) {
  const int length = packet.End();
  if (!key_ || length < 8) return false;
  // Work on a copy of the trailer: a malformed length lets the last body block overlap it.
  uint8_t trailer[8];
  std::memcpy(trailer, packet.At(length - 8), 8);
  BlowfishDecryptBlock(key_.get(), trailer);
  if (std::memcmp(trailer + 1, receive_sequence_, 3) != 0) return false;
  // The number is used up even if the body check below fails.
  Advance(receive_sequence_);

  uint8_t* block = packet.At(0);
  for (int b = 0; b < (length - 8 + 7) / 8; ++b) BlowfishDecryptBlock(key_.get(), block + 8 * b);
  const int n = length - 8 - trailer[0];
  if (n < 0) return false;
  const uint8_t* body = packet.At(0);
  // XORing the same body bytes in again cancels the stored check to zero; pad bytes are not
  // covered.
  for (int i = 0; i < n; ++i) trailer[4 + i % 4] ^= body[i];
  packet.Truncate(n);
  packet.PatchLength();
  return trailer[4] == 0 && trailer[5] == 0 && trailer[6] == 0 && trailer[7] == 0;
}
