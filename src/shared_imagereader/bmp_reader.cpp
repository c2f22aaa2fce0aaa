#include "shared_imagereader/bmp_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "shared_imagereader/stream.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/kernel_debug_stream.h"
#include "shared_kernel/varnel.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint32_t U32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Row bytes rounded down to whole 4-byte words after adding 3, as the file lays rows out.
int64_t Words(int64_t bytes) { return (bytes + 3) & ~int64_t{3}; }

int32_t Fail(DECODED_IMAGE* image, int32_t status) {
  image->status = status;
  return status;
}

}  // namespace

void DecodeBmpImage(const uint8_t* data, size_t size, DECODED_IMAGE* image, BMP_READER_STATE* state, bool has_key,
                    uint32_t key) {
  *state = BMP_READER_STATE{};
  image->resume_position = 0;

  if (size < 2 || data[0] != 'B' || data[1] != 'M') return (void)Fail(image, kImageUnsupported);
  if (size < kFileHeaderSize + 4) return (void)Fail(image, kImageDamaged);
  const uint8_t* info = data + kFileHeaderSize;
  const uint32_t header_size = U32(info);
  if (header_size == 0) return (void)Fail(image, kImageDamaged);
  if (header_size != kInfoHeaderSize) return (void)Fail(image, kImageUnsupported);
  if (size < kFileHeaderSize + kInfoHeaderSize) return (void)Fail(image, kImageDamaged);

  const int64_t width = static_cast<int32_t>(U32(info + 4));
  const int64_t height = static_cast<int32_t>(U32(info + 8));
  const uint16_t bit_count = U16(info + 14);
  const uint32_t compression = U32(info + 16);
  const uint32_t colours_used = U32(info + 32);
  if (compression != kBiRgb && compression != kBiBitfields) return (void)Fail(image, kImageUnsupported);

  size_t table = kFileHeaderSize + kInfoHeaderSize;
  if (compression == kBiBitfields) {
    if (size < table + 12) return (void)Fail(image, kImageDamaged);
    for (int i = 0; i < 3; ++i) state->masks[i] = U32(data + table + 4 * i);
    table += 12;
  }

  // Sizes in 64 bits: a width near the 32-bit limit must not wrap into a small row.
  int64_t row_bytes = 0;
  int64_t pixel_bytes = 0;  // the bytes of a row that hold pixels (the rest is padding)
  switch (bit_count) {
    case 4:
      state->kind = kImageKindIndexed;
      state->four_bit_rows = true;
      pixel_bytes = (width + 1) / 2;
      row_bytes = Words(pixel_bytes);
      if (2 * row_bytes >= kBmpMaxRowBytes) return (void)Fail(image, kImageTooLarge);
      break;
    case 8:
      state->kind = kImageKindIndexed;
      pixel_bytes = width;
      row_bytes = Words(width);
      break;
    case 16:
      if (compression == kBiRgb) {
        state->kind = kImageKind555;
      } else if (state->masks[1] == 0x7E0) {
        state->kind = kImageKind565;
      } else if (state->masks[1] == 0x3E0) {
        state->kind = kImageKind555;
      } else {
        return (void)Fail(image, kImageUnsupported);  // masks of a layout no pixel kind has
      }
      pixel_bytes = 2 * width;
      row_bytes = Words(2 * width);
      break;
    case 24:
      state->kind = kImageKind24;
      pixel_bytes = 3 * width;
      row_bytes = Words(3 * width);
      break;
    case 32:
      state->kind = kImageKind32;
      pixel_bytes = 4 * width;
      row_bytes = 4 * width;
      break;
    default:
      return (void)Fail(image, kImageUnsupported);
  }
  if (row_bytes >= kBmpMaxRowBytes) return (void)Fail(image, kImageTooLarge);
  // A negative width, or a height beyond the limit (INT_MIN among them), makes no pixel map.
  const int64_t rows = height < 0 ? -height : height;
  if (width <= 0 || rows <= 0 || width > kImageMaxDimension || rows > kImageMaxDimension)
    return (void)Fail(image, kImageTooLarge);
  state->row_bytes = static_cast<int32_t>(row_bytes);
  state->row_count = static_cast<int32_t>(rows);
  state->bottom_up = height > 0;
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(rows);
  if (!image->CreatePixelMap(w, h, has_key, key)) return (void)Fail(image, kImageTooLarge);

  // The colour table: at most 256 entries, and no more than the file holds.
  int64_t colours = colours_used;
  if (colours == 0 && bit_count < 16) colours = 256;
  if (bit_count == 4) colours = 16;
  if (colours > 256) colours = 256;
  const int64_t held = static_cast<int64_t>(size - table) / 4;
  if (colours > held) colours = held;
  std::memset(image->palette, 0, sizeof image->palette);
  for (int64_t i = 0; i < colours; ++i) {
    const uint8_t* entry = data + table + 4 * i;
    image->palette[4 * i] = entry[2];
    image->palette[4 * i + 1] = entry[1];
    image->palette[4 * i + 2] = entry[0];
  }
  const size_t first_row = table + static_cast<size_t>(4 * colours);

  // One row buffer; wider when the caller made the pixel map wider than the file's rows.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int64_t>(kBmpMaxRowBytes, 4 * int64_t{image->width})));
  uint8_t* row = buffer.data();
  image->pixel_map->WriteRows(row, 0, h, 0, kImageKindIndexed, image->palette, true);

  state->rows_started = true;
  for (int32_t i = 0; i < h; ++i) {
    const size_t at = first_row + static_cast<size_t>(i) * static_cast<size_t>(row_bytes);
    // The last row may go without its padding; a row whose pixels are not all there ends it.
    if (at > size || size - at < static_cast<size_t>(pixel_bytes)) return (void)Fail(image, kImageDamaged);
    std::memcpy(row, data + at, static_cast<size_t>(pixel_bytes));
    if (state->four_bit_rows) {
      // High nibble first; from the back so the expansion can share the buffer.
      for (int64_t b = row_bytes - 1; b >= 0; --b) {
        const uint8_t packed = b < pixel_bytes ? row[b] : 0;
        row[2 * b] = static_cast<uint8_t>(packed >> 4);
        row[2 * b + 1] = static_cast<uint8_t>(packed & 15);
      }
    }
    const int32_t destination = state->bottom_up ? h - 1 - i : i;
    image->pixel_map->WriteRows(row, destination, 1, 0, state->kind, image->palette, true);
    state->rows_done = i + 1;
  }

  image->status = kImageComplete;
  image->pixel_map->InitFromImage();
}

bool ReadBmpImage(CStream* stream, DECODED_IMAGE* image, BMP_READER_STATE* state, const char* path, bool has_key,
                  uint32_t key) {
  if (stream) LogImageAsset(stream->GetName());
  // Through the archive set: its archives first, then the disk; the disk alone while there is
  // none. The reader keeps its own copy of the bytes.
  std::optional<std::vector<char>> file;
  if (path && varnel) {
    int size = 0;
    if (char* bytes = varnel->ReadFile(path, &size)) {
      file.emplace(bytes, bytes + (size < 0 ? 0 : size));
      std::free(bytes);
    }
  } else if (path) {
    file = platform::read_whole_file(path);
  }
  if (!file) {
    KERNEL_LOG("ReadBmpImage - Failed to load -> " << (path ? path : ""));
    return false;
  }
  DecodeBmpImage(reinterpret_cast<const uint8_t*>(file->data()), file->size(), image, state, has_key, key);
  return true;
}
