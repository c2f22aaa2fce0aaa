#pragma once
// The input stream that pages and pictures are read through: the HTML parser reads a page one
// byte at a time, the image decoders read blocks and skip. CStreamMemory reads a buffer it does
// not own. A stream over data that is still arriving answers a short Read when the data is not
// there yet and keeps every byte received reachable by Seek, so that a reader can go back to a
// checkpoint and try again once more has arrived. The big-endian readers and ReadExact throw
// CStreamIOException on a short read; moving a stream that cannot move throws
// CStreamUnsupportedException.
#include <cstdint>
#include <cstdio>
#include <string>

#include "shared_kernel/exception.h"

class CStreamException : public CAbstractException {};

class CStreamIOException : public CStreamException {
 public:
  const char* GetDescription(char* buffer, int length) const override;
};

class CStreamUnsupportedException : public CStreamException {
 public:
  const char* GetDescription(char* buffer, int length) const override;
};

class CStream {
 public:
  virtual ~CStream() = default;

  // Reads up to length bytes; the count read, 0 at the end, negative on an error.
  virtual int32_t Read(void* buffer, int32_t length) = 0;
  virtual void ReadExact(void* buffer, int32_t length);
  virtual uint16_t ReadUInt16BE();
  virtual uint32_t ReadUInt32BE();
  virtual double ReadDouble();
  virtual void ReadUInt32BE(uint32_t& value);
  virtual void Skip(int32_t count);
  virtual void Rewind();
  // Moves the read position to `position` from the start.
  virtual void Seek(int32_t position);
  virtual bool IsEOF() = 0;
  virtual int32_t Remaining() = 0;
  virtual void Close() = 0;
  virtual int32_t Size() = 0;
  virtual int32_t Tell() = 0;
  // The file name behind the stream; none for memory.
  virtual const char* GetName() { return nullptr; }
};

class CStreamMemory : public CStream {
 public:
  CStreamMemory(const void* data, int32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size < 0 ? 0 : size) {}

  int32_t Read(void* buffer, int32_t length) override;
  // A negative count does nothing; the position never passes the end.
  void Skip(int32_t count) override;
  void Rewind() override { position_ = 0; }
  // The position is kept within 0 .. size.
  void Seek(int32_t position) override { position_ = position < 0 ? 0 : position > size_ ? size_ : position; }
  bool IsEOF() override { return position_ >= size_; }
  int32_t Remaining() override { return size_ - position_; }
  void Close() override {}
  int32_t Size() override { return size_; }
  int32_t Tell() override { return position_; }

 private:
  const uint8_t* data_;
  int32_t size_;
  int32_t position_ = 0;
};

// A stream over a file of the disk, opened by path ("rb", or "rt" for text, which is the same on
// this system). The size is asked of the system once and kept. A file that cannot be opened
// throws CFileOpenException; a failed seek or size query throws CStreamIOException.
class CStreamFile : public CStream {
 public:
  static constexpr uint16_t kOwned = 1;       // Close closes the handle
  static constexpr uint16_t kSizeCached = 2;  // the size was asked once

  CStreamFile(const char* path, const char* mode);
  ~CStreamFile() override;
  CStreamFile(const CStreamFile&) = delete;
  CStreamFile& operator=(const CStreamFile&) = delete;

  int32_t Read(void* buffer, int32_t length) override;
  void Skip(int32_t count) override;
  void Rewind() override;
  void Seek(int32_t position) override;
  bool IsEOF() override;
  int32_t Remaining() override { return Size() - Tell(); }
  void Close() override;
  int32_t Size() override;
  int32_t Tell() override;
  const char* GetName() override { return path_.c_str(); }

 private:
  std::FILE* file_ = nullptr;
  uint16_t flags_ = 0;
  int32_t size_ = 0;
  bool detached_ = false;
  std::string path_;
};
