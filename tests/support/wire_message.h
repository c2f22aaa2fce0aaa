#pragma once
// A server message's bytes for tests, written big-endian field by field as the links carry them:
// the type byte first, strings as a 16-bit length and the bytes, object ids as the 16-bit
// type-and-tag word and the 32-bit number.
#include <cstdint>
#include <cstring>
#include <string>

namespace test_support {

class MESSAGE {
 public:
  explicit MESSAGE(uint8_t type) { U8(type); }
  MESSAGE& U8(uint8_t v) {
    bytes_ += static_cast<char>(v);
    return *this;
  }
  MESSAGE& U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  MESSAGE& U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
  MESSAGE& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  MESSAGE& Str(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    bytes_ += s;
    return *this;
  }
  // Any id with the word and the number (KV_OBJECT_ID).
  template <typename ID>
  MESSAGE& Id(const ID& id) {
    return IdOf(static_cast<uint16_t>(id.word), id.number);
  }
  MESSAGE& IdOf(uint16_t word, uint32_t number) { return U16(word).U32(number); }
  MESSAGE& Raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  operator std::string() const { return bytes_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace test_support
