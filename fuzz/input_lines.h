#pragma once
// The lines of a fuzz input: the bytes split at each newline (an input without one is one line).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> InputLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back().push_back(static_cast<char>(data[i]));
  }
  return lines;
}
