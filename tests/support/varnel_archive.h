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

// The stored files of an archive's bytes, in its directory's order; entries whose name or data
// lie outside the bytes are left out.
inline std::vector<Stored> ArchiveFiles(const std::string& bytes) {
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  std::vector<Stored> files;
  if (bytes.size() < 16) return files;
  const size_t dir = le32(4), size = le32(8);
  if (dir > bytes.size() || size > bytes.size() - dir) return files;
  for (size_t at = dir; at + Varnel::kEntrySize <= dir + size; at += Varnel::kEntrySize) {
    const size_t offset = le32(at + 260), length = le32(at + 264);
    if (offset > bytes.size() || length > bytes.size() - offset) continue;
    files.push_back({std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, Varnel::kNameSize)),
                     bytes.substr(offset, length)});
  }
  return files;
}

}  // namespace test_support
