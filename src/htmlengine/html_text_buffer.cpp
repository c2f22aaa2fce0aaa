/*
 * Builds text by appending: the Append overloads end in the one taking a length, which reserves
 * room, copies the bytes and moves the closing zero. length_ leaves that zero out, so capacity_
 * must stay above it. Growing or Reset can replace the memory, which ends the life of pointers
 * from Text().
 */
#include "htmlengine/html_text_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

HTML_TEXT_BUFFER::HTML_TEXT_BUFFER(int capacity)
    : step_(capacity > 0 ? capacity : 1), capacity_(step_), text_(new char[capacity_]) {
  text_[0] = '\0';
}

void HTML_TEXT_BUFFER::Reserve(int length) {
  // The extra one is the closing zero: at capacity 16, length 15 fits and 16 grows.
  if (length + 1 <= capacity_) return;
  // Whole grow steps, at least doubling: a text built by many small appends is copied a bounded
  // number of times per character instead of once per step.
  const int64_t needed = (static_cast<int64_t>(length) + step_) / step_ * step_;
  // Doubling stops at the largest multiple of step_ an int holds. With step 16, capacity 32 and
  // length 40, needed is 48 and doubling gives 64.
  const int capacity = static_cast<int>(std::min<int64_t>(std::max<int64_t>(needed, 2 * int64_t{capacity_}),
                                                          std::max<int64_t>(needed, INT32_MAX / step_ * int64_t{step_})));
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), text_.get(), static_cast<size_t>(length_) + 1);
  text_ = std::move(grown);
  capacity_ = capacity;
}

void HTML_TEXT_BUFFER::Append(char c) { Append(&c, 1); }

void HTML_TEXT_BUFFER::Append(const char* text) {
  if (text) Append(text, static_cast<int>(std::strlen(text)));
}

void HTML_TEXT_BUFFER::Append(const char* text, int length) {
  if (!text || length <= 0) return;
  Reserve(length_ + length);
  std::memcpy(text_.get() + length_, text, static_cast<size_t>(length));
  length_ += length;
  text_[length_] = '\0';
}

void HTML_TEXT_BUFFER::Append(const HTML_TEXT_BUFFER& other) {
  if (&other == this) {
    std::string copy(text_.get(), static_cast<size_t>(length_));  // growing would move the source
    Append(copy.data(), static_cast<int>(copy.size()));
    return;
  }
  Append(other.text_.get(), other.length_);
}

void HTML_TEXT_BUFFER::Assign(const char* text) {
  // Emptying first would wipe the very text being assigned.
  if (text == text_.get()) return;
  length_ = 0;
  text_[0] = '\0';
  Append(text);
}

void HTML_TEXT_BUFFER::Assign(const HTML_TEXT_BUFFER& other) {
  if (&other == this) return;
  length_ = 0;
  text_[0] = '\0';
  Append(other);
}

void HTML_TEXT_BUFFER::Reset() {
  if (capacity_ != step_) {
    text_.reset(new char[step_]);
    capacity_ = step_;
  }
  length_ = 0;
  text_[0] = '\0';
}

void HTML_TEXT_BUFFER::Trim() {
  int start = 0;
  while (start < length_ && text_[start] == ' ') ++start;
  int end = length_;
  while (end > start && text_[end - 1] == ' ') --end;
  length_ = end - start;
  // The ranges may overlap, hence memmove. Text of only spaces gives start equal to end, so length
  // 0.
  std::memmove(text_.get(), text_.get() + start, static_cast<size_t>(length_));
  text_[length_] = '\0';
}
