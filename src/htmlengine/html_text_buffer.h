#pragma once
// A growable text of the HTML engine, always closed with a zero. It grows in whole steps of its
// initial capacity, at least doubling each time; Reset gives back what it grew and empties the text.
#include <memory>

class HTML_TEXT_BUFFER {
 public:
  explicit HTML_TEXT_BUFFER(int capacity);
  HTML_TEXT_BUFFER(const HTML_TEXT_BUFFER&) = delete;
  HTML_TEXT_BUFFER& operator=(const HTML_TEXT_BUFFER&) = delete;

  void Append(char c);
  void Append(const char* text);
  void Append(const char* text, int length);
  void Append(const HTML_TEXT_BUFFER& other);
  void Assign(const char* text);
  void Assign(const HTML_TEXT_BUFFER& other);
  void Reset();
  // Removes leading and trailing spaces (character 32 only).
  void Trim();

  const char* Text() const { return text_.get(); }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  bool Empty() const { return length_ == 0; }
  // The last character, 0 when empty.
  char Last() const { return length_ ? text_[length_ - 1] : '\0'; }

 private:
  void Reserve(int length);

  int step_;
  int length_ = 0;
  int capacity_;
  std::unique_ptr<char[]> text_;
};
