#pragma once
// Installs a sink that keeps every written line in memory for the life of the object.
#include <mutex>
#include <string>
#include <vector>

#include "shared_kernel/kernel.h"

namespace test_support {

class MemorySink : public DEBUG_HANDLER {
 public:
  explicit MemorySink(std::vector<std::string>* lines, std::mutex* mutex) : lines_(lines), mutex_(mutex) {}
  void Write(const KERNEL_DEBUG_STREAM& line) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    lines_->push_back(line.text);
  }

 private:
  std::vector<std::string>* lines_;
  std::mutex* mutex_;
};

class LogCapture {
 public:
  LogCapture() { KERNEL::SetDebugHandler(new MemorySink(&lines_, &mutex_)); }
  ~LogCapture() { KERNEL::SetDebugHandler(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Whether any line contains `text`.
  bool Contains(const std::string& text) {
    for (const auto& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  size_t Count() { return Lines().size(); }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace test_support
