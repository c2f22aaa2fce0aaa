#pragma once
// The layout of a Varnel archive, for the reader and the packer alike. An archive is a 16-byte
// header (the magic "DBCK", the directory's offset and size, a reserved word), the stored files'
// bytes, and a directory of 276-byte entries (a 260-byte NUL-terminated name, the data offset and
// size, 8 reserved bytes). Every number is a little-endian 32-bit word. Header only, so that the
// packer in tools/ uses the same.
#include <cstddef>

namespace varnel_format {

constexpr char kMagic[] = "DBCK";  // the header's first 4 bytes
constexpr size_t kMagicSize = 4;
constexpr size_t kHeaderSize = 16;
constexpr size_t kDirectoryOffsetAt = 4;  // in the header
constexpr size_t kDirectorySizeAt = 8;
constexpr size_t kEntrySize = 276;
constexpr size_t kNameSize = 260;  // names hold at most 259 characters
constexpr size_t kDataOffsetAt = kNameSize;  // in an entry
constexpr size_t kDataSizeAt = kNameSize + 4;

}  // namespace varnel_format
