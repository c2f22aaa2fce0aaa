#pragma once
// One log line, built by stream insertion and written through KERNEL::DebugWrite to the installed
// sink. It is also the runtime's exception: the dispatcher throws one to end the main loop, and
// thread bodies catch it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct KERNEL_DEBUG_CATEGORY {
  const char* name;
  explicit KERNEL_DEBUG_CATEGORY(const char* n) : name(n) {}
};

struct KERNEL_DEBUG_STREAM {
  std::string text;
  uint8_t category = 0;  // set once a category has been inserted
  uint8_t enabled = 1;
  int32_t level = 7;

  KERNEL_DEBUG_STREAM() = default;
  explicit KERNEL_DEBUG_STREAM(std::string_view initial) : text(initial) {}

  KERNEL_DEBUG_STREAM& operator<<(const char* s);
  KERNEL_DEBUG_STREAM& operator<<(const std::string& s);
  KERNEL_DEBUG_STREAM& operator<<(std::string_view s);
  KERNEL_DEBUG_STREAM& operator<<(char c);
  KERNEL_DEBUG_STREAM& operator<<(int value);
  KERNEL_DEBUG_STREAM& operator<<(unsigned int value);
  KERNEL_DEBUG_STREAM& operator<<(long value);
  KERNEL_DEBUG_STREAM& operator<<(unsigned long value);
  KERNEL_DEBUG_STREAM& operator<<(long long value);
  KERNEL_DEBUG_STREAM& operator<<(unsigned long long value);
  KERNEL_DEBUG_STREAM& operator<<(const KERNEL_DEBUG_STREAM& other);
  KERNEL_DEBUG_STREAM& operator<<(const KERNEL_DEBUG_CATEGORY& category);
};

// The sink that log lines are handed to.
class DEBUG_HANDLER {
 public:
  virtual ~DEBUG_HANDLER() = default;
  virtual void Write(const KERNEL_DEBUG_STREAM& line) = 0;
};

// Appends every line to a file, opening and closing it for each line so that the file is whole
// even when the process dies.
class DEBUG_FILE_HANDLER : public DEBUG_HANDLER {
 public:
  // Opens the file with `mode` and closes it at once: mode "w" creates or empties it.
  DEBUG_FILE_HANDLER(const char* file_name, const char* mode);
  void Write(const KERNEL_DEBUG_STREAM& line) override;
  const std::string& FileName() const { return file_name_; }
  // Whether the last open of the file (the constructor's or the last line's) succeeded.
  bool Opened() const { return file_ != nullptr; }

 protected:
  // Appends raw text to the file (mode "a+"); a failed open drops it.
  void Append(std::string_view text);

 private:
  std::FILE* file_ = nullptr;  // the FILE of the last open, kept after closing
  std::string file_name_;
  std::string mode_;
};

// The position prefix of a log line: "<source path>(<line>) : ".
#define KERNEL_DEBUG_HERE (KERNEL_DEBUG_STREAM() << __FILE__ << "(" << __LINE__ << ") : ")

// Writes one line: the position prefix, the inserted items and a line end.
#define KERNEL_LOG(items) KERNEL::DebugWrite(KERNEL_DEBUG_HERE << items << "\n")
