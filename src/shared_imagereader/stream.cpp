#include "shared_imagereader/stream.h"

#include <cstdio>
#include <cstring>

namespace {

const char* describe(char* buffer, int length, const char* text) {
  if (!buffer || length <= 0) return buffer;
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text);
  return buffer;
}

}  // namespace

const char* CStreamIOException::GetDescription(char* buffer, int length) const {
  return describe(buffer, length, "Attempt to read data item failed");
}

const char* CStreamUnsupportedException::GetDescription(char* buffer, int length) const {
  return describe(buffer, length, "Operation not supported by this reader");
}

void CStream::ReadExact(void* buffer, int32_t length) {
  if (Read(buffer, length) != length) throw CStreamIOException();
}

uint16_t CStream::ReadUInt16BE() {
  uint8_t b[2];
  ReadExact(b, 2);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t CStream::ReadUInt32BE() {
  uint8_t b[4];
  ReadExact(b, 4);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void CStream::ReadUInt32BE(uint32_t& value) { value = ReadUInt32BE(); }

double CStream::ReadDouble() {
  uint8_t b[8];
  ReadExact(b, 8);
  uint64_t bits = 0;
  for (uint8_t byte : b) bits = (bits << 8) | byte;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void CStream::Skip(int32_t) { throw CStreamUnsupportedException(); }

void CStream::Rewind() { throw CStreamUnsupportedException(); }

void CStream::Seek(int32_t) { throw CStreamUnsupportedException(); }

int32_t CStreamMemory::Read(void* buffer, int32_t length) {
  if (length < 0) return -1;
  int32_t n = length < size_ - position_ ? length : size_ - position_;
  if (n > 0) {
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
  }
  return n;
}

void CStreamMemory::Skip(int32_t count) {
  if (count < 0) return;
  position_ += count < size_ - position_ ? count : size_ - position_;
}
