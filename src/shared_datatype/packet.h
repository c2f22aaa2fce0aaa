#pragma once
// One network message: a reference-counted, growable byte buffer written and read through one
// cursor, big-endian throughout, with head room in front of the message for the 4-byte length
// that frames it on a TCP link. Offsets are logical: 0 is the first byte of the message and the
// length prefix, once written, sits at -4 to -1. Buffers come from PACKET_POOL.
#include <cstdint>
#include <string_view>

#include "shared_kernel/ref_counted.h"

class PACKET : public virtual REF_COUNTED {
 public:
  // The largest single reservation; no message of the protocols comes near it.
  static constexpr int kMaxReserve = 0x7FFFFF;
  // The length field of PutString holds 16 bits.
  static constexpr int kMaxString = 0xFFFF;

  PACKET() = default;
  // A copy with the same layout (capacity, head, low, cursor, end) in a buffer of its own.
  PACKET(const PACKET& other);
  PACKET& operator=(const PACKET&) = delete;
  ~PACKET() override;

  // Makes room for n bytes at the cursor and answers the address of the cursor's byte; the cursor
  // does not move. A request outside 0..kMaxReserve is logged and refused with null.
  uint8_t* Reserve(int n);

  PACKET& PutByte(uint8_t value);
  PACKET& PutShort(uint16_t value);
  PACKET& PutLong(uint32_t value);
  PACKET& PutFloat(float value);
  // The 16-bit length, then the bytes. A longer string is cut to kMaxString bytes (logged), so
  // that the length always matches what follows it.
  PACKET& PutString(std::string_view s);
  // An object id on the wire: its 16-bit type/tag word, then its 32-bit number.
  PACKET& PutObjectId(uint16_t type_tag, uint32_t number);
  PACKET& PutBytes(const void* data, int n);

  // Writes the 32-bit length of the message (its end) at -4 and answers it as written, in
  // network order. May be called again after more bytes were appended.
  uint32_t FinishMessage();
  PACKET& PatchLength() {
    FinishMessage();
    return *this;
  }

  // Copies n bytes from the cursor and advances it. A read past the end copies nothing, leaves
  // the cursor, clears the good flag and logs the short read.
  bool Get(void* dst, int n) {
    if (n >= 0 && static_cast<int64_t>(cursor_) + n <= end_) {
      if (n > 0) Copy(dst, n);
      return true;
    }
    LogShortRead(__FILE__, __LINE__, n, dst);
    return false;
  }
  // Typed reads; on a short read the value is 0.
  bool GetByte(uint8_t& out);
  bool GetShort(uint16_t& out);
  bool GetLong(uint32_t& out);
  bool GetFloat(float& out);

  int Remaining() const { return cursor_ < end_ ? end_ - cursor_ : 0; }
  bool IsGood() const { return good_ != 0; }

  // The layout, for the framing and sealing code.
  int Capacity() const { return capacity_; }
  int Head() const { return head_; }
  int Low() const { return low_; }
  int Cursor() const { return cursor_; }
  int End() const { return end_; }
  // Moves the cursor, kept within [Low, End].
  void SetCursor(int offset);
  // Cuts the message to n bytes (0 <= n <= End): the cursor goes no further than n.
  void Truncate(int n);
  // The address of a logical offset inside [Low, End]; null when there is no buffer.
  uint8_t* At(int offset) const { return buffer_ ? buffer_ + head_ + offset : nullptr; }

 private:
  void Copy(void* dst, int n);
  void LogShortRead(const char* file, int line, int n, const void* dst);

  uint8_t* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t head_ = 0;
  int32_t low_ = 0;
  int32_t cursor_ = 0;
  int32_t end_ = 0;
  uint8_t good_ = 1;
};
