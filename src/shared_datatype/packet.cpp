/*
 * Builds and parses a message in a pooled buffer, where logical offset o lives at buffer_ + head_
 * + o. The writers get an address from Reserve, which widens low_ to end_ and may move or replace
 * the buffer, then store and advance the cursor. The readers share that cursor, so a packet just
 * written has to be rewound with SetCursor before it is read. FinishMessage belongs after the last
 * write, since it records end_ as it stands.
 */
#include "shared_datatype/packet.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "shared_datatype/packet_pool.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/byte_order.h"

namespace {

// A packet never grows beyond this span, so that offsets stay far from overflow.
constexpr int64_t kMaxSpan = 0x3FFFFFFF;


}  // namespace

PACKET::PACKET(const PACKET& other)
    : REF_COUNTED(),
      capacity_(other.capacity_),
      head_(other.head_),
      low_(other.low_),
      cursor_(other.cursor_),
      end_(other.end_),
      good_(other.good_) {
  if (other.buffer_) {
    // The whole capacity is copied, so the offsets taken over above fit the new block unchanged.
    buffer_ = PACKET_POOL::Allocate(capacity_);
    std::memcpy(buffer_, other.buffer_, static_cast<size_t>(capacity_));
  }
}

PACKET::~PACKET() { PACKET_POOL::Free(buffer_); }

// The address holds only until the next Reserve, which may move the bytes. The n bytes count
// towards end_ at once, before the cursor passes them.
uint8_t* PACKET::Reserve(int n) {
  if (n < 0 || n > kMaxReserve) {
    KERNEL_LOG("ERROR: Packet reservation of " << n << " bytes refused.");
    return nullptr;
  }
  const int new_low = std::min(low_, cursor_);
  const int new_end = std::max(end_, cursor_ + n);
  if (static_cast<int64_t>(new_end) - new_low > kMaxSpan) {
    KERNEL_LOG("ERROR: Packet reservation of " << n << " bytes refused.");
    return nullptr;
  }
  if (capacity_ < new_end - new_low) {
    // Grow in whole kilobytes, always keeping at least 4 bytes of head room for the length.
    const int h = std::max({head_, 4, -new_low});
    const int x = new_low + h > 0 ? h : -new_low;
    // Leaves at least one spare byte: 1 + 4 needed gives 1024, but 1020 + 4 gives 2048.
    const int capacity = ((new_end + x + 1024) / 1024) * 1024;
    uint8_t* buffer = PACKET_POOL::Allocate(capacity);
    if (buffer_ && end_ > low_) std::memcpy(buffer + h + low_, buffer_ + head_ + low_, static_cast<size_t>(end_ - low_));
    PACKET_POOL::Free(buffer_);
    buffer_ = buffer;
    capacity_ = capacity;
    head_ = h;
  } else {
    // It fits: move the data only when the head room or the tail room runs short.
    int head = head_;
    if (head + new_low < 0) head = -new_low;
    // This cannot undo the line above, because the range fits the capacity. With capacity 1024,
    // head 4 and end 1020, a PutShort at the end lowers the head to 2.
    if (new_end + head > capacity_) head = capacity_ - new_end;
    if (head != head_) {
      if (end_ > low_) std::memmove(buffer_ + head + low_, buffer_ + head_ + low_, static_cast<size_t>(end_ - low_));
      head_ = head;
    }
  }
  low_ = new_low;
  end_ = new_end;
  return buffer_ + head_ + cursor_;
}

// After a refusal neither the byte nor the cursor step happens, and good_ stays as it was.
PACKET& PACKET::PutByte(uint8_t value) {
  if (uint8_t* p = Reserve(1)) {
    *p = value;
    cursor_ += 1;
  }
  return *this;
}

PACKET& PACKET::PutShort(uint16_t value) {
  if (uint8_t* p = Reserve(2)) {
    StoreBig16(p, value);
    cursor_ += 2;
  }
  return *this;
}

PACKET& PACKET::PutLong(uint32_t value) {
  if (uint8_t* p = Reserve(4)) {
    StoreBig32(p, value);
    cursor_ += 4;
  }
  return *this;
}

PACKET& PACKET::PutFloat(float value) { return PutLong(std::bit_cast<uint32_t>(value)); }

PACKET& PACKET::PutString(std::string_view s) {
  if (s.size() > static_cast<size_t>(kMaxString)) {
    KERNEL_LOG("ERROR: Packet string of " << static_cast<unsigned long>(s.size()) << " bytes cut to " << kMaxString
                                          << ".");
    // Uncut, a size of 65536 would be stored as 0 in the 16-bit field.
    s = s.substr(0, kMaxString);
  }
  PutShort(static_cast<uint16_t>(s.size()));
  return PutBytes(s.data(), static_cast<int>(s.size()));
}

PACKET& PACKET::PutObjectId(uint16_t type_tag, uint32_t number) { return PutShort(type_tag).PutLong(number); }

PACKET& PACKET::PutBytes(const void* data, int n) {
  if (n == 0) return *this;
  if (uint8_t* p = Reserve(n)) {
    // Null data writes n zero bytes.
    if (data) std::memcpy(p, data, static_cast<size_t>(n));
    else std::memset(p, 0, static_cast<size_t>(n));
    cursor_ += n;
  }
  return *this;
}

uint32_t PACKET::FinishMessage() {
  const int saved = cursor_;
  // Reserve works at the cursor, so borrowing it opens head room for the prefix; low_ drops to -4
  // and end_ stays.
  cursor_ = -4;
  uint8_t* p = Reserve(4);
  cursor_ = saved;
  if (!p) return 0;
  // The prefix itself is not counted: ten message bytes give 00 00 00 0A.
  StoreBig32(p, static_cast<uint32_t>(end_));
  uint32_t as_written;
  std::memcpy(&as_written, p, sizeof as_written);
  return as_written;
}

void PACKET::Copy(void* dst, int n) {
  std::memcpy(dst, buffer_ + head_ + cursor_, static_cast<size_t>(n));
  cursor_ += n;
}

void PACKET::LogShortRead(const char* file, int line, int n, const void* dst) {
  // No later read sets this again, so one IsGood call can cover a run of reads.
  good_ = 0;
  const long current = buffer_ ? static_cast<long>(reinterpret_cast<intptr_t>(buffer_ + head_ + cursor_)) : 0;
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM() << file << "(" << line << ") : "
                                           << "ERROR: Packet does not contain enough data!!! in_size = " << n
                                           << " out_data: " << static_cast<long>(reinterpret_cast<intptr_t>(dst))
                                           << " Current: " << current << "\n");
}

bool PACKET::GetByte(uint8_t& out) {
  out = 0;
  return Get(&out, 1);
}

bool PACKET::GetShort(uint16_t& out) {
  uint8_t b[2] = {};
  const bool ok = Get(b, 2);
  out = ok ? LoadBig16(b) : 0;
  return ok;
}

bool PACKET::GetLong(uint32_t& out) {
  uint8_t b[4] = {};
  const bool ok = Get(b, 4);
  out = ok ? LoadBig32(b) : 0;
  return ok;
}

bool PACKET::GetFloat(float& out) {
  uint32_t bits = 0;
  const bool ok = GetLong(bits);
  out = std::bit_cast<float>(bits);
  return ok;
}

void PACKET::SetCursor(int offset) { cursor_ = std::clamp(offset, low_, end_); }

// A length prefix written earlier keeps its old value until FinishMessage runs again.
void PACKET::Truncate(int n) {
  n = std::clamp(n, 0, end_);
  end_ = n;
  if (cursor_ > n) cursor_ = n;
}
