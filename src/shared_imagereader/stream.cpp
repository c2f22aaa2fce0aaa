/*
 * Gives streams their default operations and reads memory buffers and stdio files. The big-endian
 * readers go through ReadExact to the virtual Read, so a derived stream gains them by supplying
 * its own Read. Skip, Rewind and Seek throw until a derived stream overrides them. Once Close has
 * cleared the handle of a file stream, reads give 0 bytes while Rewind and Seek throw.
 */
#include "shared_imagereader/stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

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

// A negative error count fails the comparison just as a short one does. Bytes already taken are
// not put back, so a caller that wants to retry must return to its own checkpoint.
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
  // The first byte ends in the top 8 bits; the finished pattern is then copied bit for bit into
  // the double.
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
  // Comparing with the bytes left, instead of adding length to the position, cannot overflow: size
  // 10, position 8 and length 5 give n = 2.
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

CStreamFile::CStreamFile(const char* path, const char* mode) {
  file_ = path ? platform::open_file(path, mode) : nullptr;
  if (!file_) {
    // Saved first, since building the exception's arguments could change errno.
    const int error = errno;
    throw CFileOpenException(path ? path : "", nullptr, std::strerror(error));
  }
  flags_ = kOwned;
  path_ = path;
}

CStreamFile::~CStreamFile() { CStreamFile::Close(); }

int32_t CStreamFile::Read(void* buffer, int32_t length) {
  if (detached_ || !file_ || length <= 0) return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(length), file_));
}

void CStreamFile::Skip(int32_t count) {
  if (detached_ || !file_) return;
  if (std::fseek(file_, count, SEEK_CUR) != 0) throw CStreamIOException();
}

void CStreamFile::Rewind() {
  if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) throw CStreamIOException();
}

void CStreamFile::Seek(int32_t position) {
  if (!file_ || std::fseek(file_, position < 0 ? 0 : position, SEEK_SET) != 0) throw CStreamIOException();
}

// feof turns true only after a read has run into the end, so standing exactly at the end still
// answers false.
bool CStreamFile::IsEOF() { return !file_ || std::feof(file_) != 0; }

void CStreamFile::Close() {
  if (file_ && (flags_ & kOwned)) {
    if (!detached_) std::fclose(file_);
    file_ = nullptr;
  }
}

int32_t CStreamFile::Size() {
  // A cached size still answers after Close and does not follow later growth of the file.
  if (!(flags_ & kSizeCached)) {
    struct stat info {};
    if (!file_ || fstat(fileno(file_), &info) != 0) throw CStreamIOException();
    // A file beyond what a 32-bit size holds cannot be read through this stream.
    if (info.st_size > INT32_MAX) throw CStreamIOException();
    size_ = static_cast<int32_t>(info.st_size);
    flags_ |= kSizeCached;
  }
  return size_;
}

int32_t CStreamFile::Tell() {
  if (detached_ || !file_) return 0;
  long position = std::ftell(file_);
  return position < 0 ? 0 : static_cast<int32_t>(position);
}
