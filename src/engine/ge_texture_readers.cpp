// The BMP and TGA texture readers. Texture files are outside input: every header field, the
// palette and the pixel rows are checked against the file's size before an image is made, and
// all sizes are worked out in 64 bits.
#include <cstring>

#include "engine/ge_assets.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_texture_image.h"
#include "engine/ut_alloc.h"

namespace {

constexpr int32_t kBmpFileHeader = 14;
constexpr int32_t kBmpInfoHeader = 40;
constexpr int32_t kBmpPalette = kBmpFileHeader + kBmpInfoHeader;
constexpr int32_t kTgaHeader = 18;
constexpr float kByteToFloat = 0.003921569f;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Files keep blue, green, red; the engine's format 6 is red, green, blue.
void CopyBgrRow(const uint8_t* from, uint8_t* to, int64_t width) {
  for (int64_t x = 0; x < width; ++x, from += 3, to += 3) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

bool SideInRange(int64_t side) { return side >= 1 && side <= kGeMaxTextureFileSide; }

// Creates the image the reader fills: the caller's placement, memory kind, texture flag and level
// count, with engine-allocated pixels of the file's size and format; the top level comes back
// locked in `locked`.
int32_t MakeImage(geTextureImageDesc* desc, int32_t width, int32_t height, int32_t format,
                  geTextureImageDesc* locked) {
  desc->width = width;
  desc->height = height;
  desc->pixelFormat = format;
  desc->pitch = 0;
  desc->pixels = nullptr;
  desc->image = nullptr;
  int32_t result = geCreateTextureImage(desc);
  if (result != kGeNoError) return result;
  if ((result = geLockTextureImage(desc->image, locked)) != kGeNoError) {
    geDestroyTextureImage(desc->image);
    desc->image = nullptr;
  }
  return result;
}

// Unlocks the filled image; on a failure (earlier or now) the image goes.
int32_t Finish(geTextureImageDesc* desc, int32_t result) {
  int32_t unlocked = geUnlockTextureImage(desc->image);
  if (result == kGeNoError) result = unlocked;
  if (result != kGeNoError) {
    geDestroyTextureImage(desc->image);
    desc->image = nullptr;
  }
  return result;
}

// Reads the whole file through the engine's file callbacks into an engine buffer.
int32_t ReadWholeFile(const char* path, uint8_t** data, int32_t* size) {
  geFileOpenCallback open;
  geFileControlCallback control;
  geFileTransferCallback transfer;
  geGetFileCallbacks(&open, &control, &transfer);
  void* handle = nullptr;
  int32_t result = open(path, kGeFileRead, &handle);
  if (result != kGeNoError) return result;
  int32_t length = 0;
  void* block = nullptr;
  if ((result = control(handle, kGeFileSize, &length)) == kGeNoError) {
    if (length < 0) result = kGeCantReadFromFile;
    if (result == kGeNoError) result = utAlloc(static_cast<uint32_t>(length), &block);
    if (result == kGeNoError) result = transfer(handle, kGeFileReadBytes, length, block);
  }
  control(handle, kGeFileClose, nullptr);
  if (result != kGeNoError) {
    if (block) utFree(block);
    return result;
  }
  *data = static_cast<uint8_t*>(block);
  *size = length;
  return kGeNoError;
}

using Parser = int32_t (*)(const uint8_t*, int32_t, geTextureImageDesc*);

int32_t ReadFile(const char* path, geTextureImageDesc* desc, Parser parse) {
  if (!path || !desc) return kGeNullPtrParam;
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t result = ReadWholeFile(path, &data, &size);
  if (result != kGeNoError) return result;
  result = parse(data, size, desc);
  utFree(data);
  if (result == kGeNoError) geLogAsset(0, path);
  return result;
}

// Renumbers the indices of an 8-bit image in the order they are first met and builds the palette
// of the colours used; an index at or past the file's palette is refused.
int32_t CompactPalette(const uint8_t* file_palette, int32_t entries, geTextureImageDesc* desc,
                       const geTextureImageDesc& locked) {
  int32_t renumbered[256];
  for (int32_t& r : renumbered) r = -1;
  float colours[256 * 3] = {};
  int32_t used = 0;
  for (int32_t y = 0; y < locked.height; ++y) {
    uint8_t* row = locked.pixels + static_cast<int64_t>(y) * locked.pitch;
    for (int32_t x = 0; x < locked.width; ++x) {
      const uint8_t index = row[x];
      if (index >= entries) return kGeCantParseFile;
      if (renumbered[index] < 0) {
        const uint8_t* e = file_palette + 4 * index;
        colours[3 * used] = static_cast<float>(e[2]) * kByteToFloat;
        colours[3 * used + 1] = static_cast<float>(e[1]) * kByteToFloat;
        colours[3 * used + 2] = static_cast<float>(e[0]) * kByteToFloat;
        renumbered[index] = used++;
      }
      row[x] = static_cast<uint8_t>(renumbered[index]);
    }
  }
  geTexturePalette* palette = nullptr;
  int32_t result = geCreateTexturePalette(256, desc->image->placement, &palette);
  if (result != kGeNoError) return result;
  if (used > 0 && (result = geSetTexturePaletteEntries(palette, 0, used, colours)) != kGeNoError) {
    geDestroyTexturePalette(palette);
    return result;
  }
  return geSetTextureImagePalette(desc->image, palette);
}

}  // namespace

int32_t geParseBmpTextureImage(const uint8_t* data, int32_t size, geTextureImageDesc* desc) {
  if (!data || !desc) return kGeNullPtrParam;
  if (size < kBmpPalette || data[0] != 'B' || data[1] != 'M') return kGeCantParseFile;
  const uint8_t* info = data + kBmpFileHeader;
  if (U32(info) != kBmpInfoHeader) return kGeCantParseFile;
  // 16-bit files are refused as unreadable whatever their compression word says (they are
  // written with bit-field masks); other compressed files are not implemented.
  const uint16_t bits = U16(info + 14);
  if (bits == 16) return kGeCantParseFile;
  if (U32(info + 16) != 0) return kGeUnimplemented;
  int32_t format, bpp;
  if (bits == 8) {
    format = 1;
    bpp = 1;
  } else if (bits == 24) {
    format = 6;
    bpp = 3;
  } else {
    return kGeUnimplemented;
  }
  int64_t entries = 0;
  if (bits == 8) {
    const uint32_t used = U32(info + 32);
    if (used > 256) return kGeCantParseFile;
    entries = used == 0 ? 256 : used;
  }
  // Rows stored top-down (a negative height) are refused with every other size out of range.
  const int64_t width = static_cast<int32_t>(U32(info + 4));
  const int64_t height = static_cast<int32_t>(U32(info + 8));
  if (!SideInRange(width) || !SideInRange(height)) return kGeCantParseFile;
  const int64_t stride = (width * bpp + 3) & ~int64_t{3};
  const int64_t pixels_at = kBmpPalette + 4 * entries;
  if (pixels_at + stride * height > size) return kGeCantParseFile;

  geTextureImageDesc locked;
  int32_t result =
      MakeImage(desc, static_cast<int32_t>(width), static_cast<int32_t>(height), format, &locked);
  if (result != kGeNoError) return result;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* from = data + pixels_at + y * stride;
    uint8_t* to = locked.pixels + y * locked.pitch;
    if (bpp == 1) {
      std::memcpy(to, from, static_cast<size_t>(width));
    } else {
      CopyBgrRow(from, to, width);
    }
  }
  if (bits == 8) result = CompactPalette(data + kBmpPalette, static_cast<int32_t>(entries), desc, locked);
  return Finish(desc, result);
}

int32_t geParseTgaTextureImage(const uint8_t* data, int32_t size, geTextureImageDesc* desc) {
  if (!data || !desc) return kGeNullPtrParam;
  if (size < kTgaHeader) return kGeCantParseFile;
  if (data[2] != 2) return kGeUnimplemented;
  if (data[1] == 1) return kGeUnimplemented;
  if (data[1] != 0) return kGeCantParseFile;
  int32_t format;
  switch (data[16]) {
    case 8:
      format = 1;
      break;
    case 16:
      format = 2;
      break;
    case 24:
      format = 6;
      break;
    case 32:
      format = 8;
      break;
    default:
      return kGeUnimplemented;
  }
  const int64_t width = U16(data + 12);
  const int64_t height = U16(data + 14);
  if (!SideInRange(width) || !SideInRange(height)) return kGeCantParseFile;
  const int32_t bpp = geBytesPerPixel(format);
  const int64_t row = width * bpp;
  const int64_t pixels_at = kTgaHeader + static_cast<int64_t>(data[0]);
  if (pixels_at + row * height > size) return kGeCantParseFile;

  geTextureImageDesc locked;
  int32_t result = MakeImage(desc, static_cast<int32_t>(width), static_cast<int32_t>(height), format, &locked);
  if (result != kGeNoError) return result;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* from = data + pixels_at + y * row;
    uint8_t* to = locked.pixels + y * locked.pitch;
    if (format == 6) {
      CopyBgrRow(from, to, width);
    } else if (format == 8) {
      for (int64_t x = 0; x < width; ++x, from += 4, to += 4) {
        to[0] = from[3];
        to[1] = from[2];
        to[2] = from[1];
        to[3] = from[0];
      }
    } else {
      std::memcpy(to, from, static_cast<size_t>(row));
    }
  }
  return Finish(desc, result);
}

int32_t geReadBmpTextureImage(const char* path, geTextureImageDesc* desc) {
  return ReadFile(path, desc, geParseBmpTextureImage);
}

int32_t geReadTgaTextureImage(const char* path, geTextureImageDesc* desc) {
  return ReadFile(path, desc, geParseTgaTextureImage);
}
