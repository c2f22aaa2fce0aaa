#pragma once
// A memory stream whose bytes arrive in pieces, as a download delivers them: the picture readers'
// tests and benchmarks feed it a piece at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared_imagereader/stream.h"

namespace test_support {

// Data that arrives a piece at a time, as a download does. A short read takes what is there (the
// readers must find their way back themselves); a read at `fail_at` or later is an error.
class ArrivingStream : public CStream {
 public:
  explicit ArrivingStream(std::vector<uint8_t> data, size_t available = SIZE_MAX)
      : data_(std::move(data)), available_(std::min(available, data_.size())) {}
  void Arrive(size_t count) { available_ = std::min(data_.size(), available_ + count); }
  bool Complete() const { return available_ == data_.size(); }
  size_t Available() const { return available_; }
  void FailAt(size_t position) { fail_at_ = position; }
  void SetName(const char* name) { name_ = name; }

  int32_t Read(void* buffer, int32_t length) override {
    if (length < 0 || position_ >= fail_at_) return -1;
    const size_t n = std::min(static_cast<size_t>(length), available_ - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }
  void Seek(int32_t position) override { position_ = std::min(static_cast<size_t>(std::max(position, 0)), available_); }
  bool IsEOF() override { return position_ >= data_.size(); }
  int32_t Remaining() override { return static_cast<int32_t>(available_ - position_); }
  void Close() override {}
  int32_t Size() override { return static_cast<int32_t>(data_.size()); }
  int32_t Tell() override { return static_cast<int32_t>(position_); }
  const char* GetName() override { return name_; }

 private:
  std::vector<uint8_t> data_;
  size_t available_;
  size_t position_ = 0;
  size_t fail_at_ = SIZE_MAX;
  const char* name_ = nullptr;
};

}  // namespace test_support
