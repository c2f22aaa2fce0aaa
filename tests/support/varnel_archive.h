#pragma once
// The bytes of a Varnel archive for tests: the header, the stored files back to back, then the
// directory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shared_kernel/varnel.h"

namespace test_support {

struct Stored {
  std::string name;
  std::string data;
};

inline void PutLE32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline std::string Archive(const std::vector<Stored>& files, const char* magic = "DBCK") {
  std::string out(16, '\0');
  std::memcpy(out.data(), magic, 4);
  std::vector<std::pair<uint32_t, uint32_t>> places;
  for (const Stored& f : files) {
    places.emplace_back(static_cast<uint32_t>(out.size()), static_cast<uint32_t>(f.data.size()));
    out += f.data;
  }
  size_t dir = out.size();
  for (size_t i = 0; i < files.size(); ++i) {
    std::string entry(Varnel::kEntrySize, '\0');
    std::memcpy(entry.data(), files[i].name.data(), std::min(files[i].name.size(), Varnel::kNameSize));
    PutLE32(entry, 260, places[i].first);
    PutLE32(entry, 264, places[i].second);
    out += entry;
  }
  PutLE32(out, 4, static_cast<uint32_t>(dir));
  PutLE32(out, 8, static_cast<uint32_t>(files.size() * Varnel::kEntrySize));
  return out;
}

}  // namespace test_support
