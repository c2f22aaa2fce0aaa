/*
 * Keeps texture images as chains of level records, the full size first and each further level half
 * the one before, with pixels in engine memory, in the caller's buffer or in a surface. Creation
 * checks the request, builds the records, attaches a surface where the placement needs one and
 * only then updates the shared memory counters, which destruction takes back. Pixels are reached
 * between lock and unlock, which matter only for images that live in a surface. Conversion reads a
 * locked source, unpacks each pixel to 8-bit channels, averages blocks of them and packs the
 * result into every destination level. Palettes are made separately and belong to the image they
 * are set on.
 */
#include "engine/ge_texture_image.h"

#include <cstring>
#include <memory>

#include "engine/ge_directx_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_display.h"
#include "engine/ge_errors.h"
#include "engine/ge_pixel_formats.h"
#include "engine/ut_alloc.h"

namespace {

// Changed only through Account. geGetTextureMemoryCounters hands out its address, so a holder of
// that pointer sees later changes without asking again.
geTextureMemoryCounters g_counters;

// The counters wrap instead of overflowing: they are figures for the overlay.
void Add(int32_t& counter, int64_t amount) {
  // The sum is taken unsigned because signed overflow is undefined. A negative amount still
  // subtracts: -1 becomes 0xFFFFFFFF, and adding that lowers the counter by one.
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount));
}

// `sign` is 1 on creation and -1 on destruction. Both calls must pass the same placement and byte
// count, which is why the top record stores accountedBytes.
void Account(int32_t placement, int32_t bytes, int32_t sign) {
  if (placement == kGeInSurface) {
    Add(g_counters.surfaceImages, sign);
    Add(g_counters.surfaceBytes, sign * static_cast<int64_t>(bytes));
  } else {
    Add(g_counters.memoryImages, sign);
    Add(g_counters.memoryBytes, sign * static_cast<int64_t>(bytes));
    // Such an image has both a buffer and a surface, so it counts as one of each, but its bytes
    // are counted once, under memory.
    if (placement == kGeSurfaceOverMemory) Add(g_counters.surfaceImages, sign);
  }
}

// Engine-owned rows are padded to a multiple of 8 bytes.
int64_t OwnPitch(int64_t width, int32_t bpp) { return (width * bpp + 7) & ~int64_t{7}; }

// Frees every record of the chain with its palette and, when the top owned its buffer, every
// buffer; the surface is released by the caller.
void FreeRecords(geTextureImage* top) {
  // Read before the loop, because only the top record carries the flag and the top is the first
  // one freed.
  const bool owned = top->ownsBuffer != 0;
  for (geTextureImage* level = top; level;) {
    geTextureImage* next = level->next;
    if (level->palette) geDestroyTexturePalette(level->palette);
    if (owned && level->pixels) utFree(level->pixels);
    utFree(level);
    level = next;
  }
}

// Points the surface chain at the levels' own pixels (placement 1) and records each level's
// surface. The chain may be shorter than the levels: binding stops where the chain ends.
int32_t BindSurfaces(geTextureImage* top) {
  // Holds a reference to the surface of the level being visited, so that the walk from one
  // attached surface to the next keeps its current step alive.
  std::shared_ptr<platform::Surface> surface;
  platform::PixelFormat format;
  geGetPixelFormatOfCode(top->pixelFormat, &format);
  for (geTextureImage* level = top; level; level = level->next) {
    if (level != top) {
      // Asks the previous level's surface for its attached mip level and replaces it with the
      // answer, so each turn goes one step down the chain.
      platform::SurfaceResult r = surface->attached(platform::SurfaceRole::MipLevel, surface);
      if (r == platform::SurfaceResult::NotFound) break;
      if (r != platform::SurfaceResult::Ok)
        return geReportDirectXError("LPDIRECTDRAWSURFACE::GetAttachedSurface: ", geDirectXResult(r));
      // A plain pointer without a reference of its own: only the top's surface is released when
      // the image is destroyed.
      level->surface = surface.get();
    } else {
      surface = top->surface->shared_from_this();
    }
    // An image placed wholly in a surface keeps the surface's own storage, so for it only the
    // level pointers are recorded.
    if (level->placement == kGeSurfaceOverMemory) {
      platform::SurfaceResult r = surface->set_memory(level->width, level->height, format, level->pitch, level->pixels);
      if (r != platform::SurfaceResult::Ok)
        return geReportDirectXError("LPDIRECTDRAWSURFACE::SetSurfaceDesc: ", geDirectXResult(r));
    }
  }
  return kGeNoError;
}

// The value of the pixel at `p` in the format's own layout (the colour-key comparison value).
uint32_t PixelValue(const uint8_t* p, int32_t format) {
  // Two-byte formats are read low byte first, while format 6 puts its first byte highest: bytes 12
  // 34 56 (hex) give 0x123456. Four-byte pixels are copied in the machine's own order, which is
  // enough for an equality test, and memcpy needs no alignment.
  switch (format) {
    case 1:
      return p[0];
    case 2:
    case 3:
    case 4:
    case 5:
      return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 6:
      return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// One pixel with each channel in 0..255, held in 32 bits so that packing can shift without losing
// high bits.
struct Channels {
  uint32_t a, r, g, b;
};

// Expands one pixel to 8 bits per channel by shifting, leaving the missing low bits zero: a full
// 5-bit channel becomes 248, not 255. `key` matters only when `keyed` is set and the format has no
// alpha.
Channels Unpack(const uint8_t* p, int32_t format, const geTexturePalette* palette, bool keyed, uint32_t key) {
  const uint32_t v = PixelValue(p, format);
  Channels c{255, 0, 0, 0};
  switch (format) {
    case 1:
      // An index at or beyond the palette's count stays black. Only an image with no palette at
      // all takes the branch below, where the byte itself holds 3 bits of red, 3 of green and 2 of
      // blue: 0xFF gives 224, 224, 192.
      if (palette && static_cast<int32_t>(v) < palette->count) {
        if (palette->kind == kGeInMemory) {
          const float* e = palette->entries + 3 * v;
          c.r = geColorByte(e[0]);
          c.g = geColorByte(e[1]);
          c.b = geColorByte(e[2]);
        } else if (palette->holder && palette->holder->palette) {
          const platform::PaletteEntry& e = palette->holder->palette->at(static_cast<int>(v));
          c.r = e.red;
          c.g = e.green;
          c.b = e.blue;
        }
      } else if (!palette) {
        c.r = v & 0xe0;
        c.g = (v & 0x1c) << 3;
        c.b = (v & 3) << 6;
      }
      break;
    case 2:
    case 5:
      c.r = (v >> 7) & 0xf8;
      c.g = (v >> 2) & 0xf8;
      c.b = (v & 0x1f) << 3;
      if (format == 5) c.a = (v & 0x8000) ? 255 : 0;
      break;
    case 3:
      c.r = (v >> 8) & 0xf8;
      c.g = (v >> 3) & 0xfc;
      c.b = (v & 0x1f) << 3;
      break;
    case 4:
      c.a = (v >> 8) & 0xf0;
      c.r = (v >> 4) & 0xf0;
      c.g = v & 0xf0;
      c.b = (v & 0xf) << 4;
      break;
    case 6:
      c.r = p[0];
      c.g = p[1];
      c.b = p[2];
      break;
    case 7:
      c.r = p[1];
      c.g = p[2];
      c.b = p[3];
      break;
    case 8:
      c.a = p[0];
      c.r = p[1];
      c.g = p[2];
      c.b = p[3];
      break;
    default:
      break;
  }
  // Formats 4, 5 and 8 carry their own alpha and ignore the key. In the others a pixel is
  // transparent only when its whole value equals the key.
  if (format != 4 && format != 5 && format != 8) c.a = (keyed && v == key) ? 0 : 255;
  return c;
}

// The reverse of Unpack: low bits that the format cannot hold are cut off, not rounded, and alpha
// survives only in formats 4, 5 and 8.
void Pack(const Channels& c, int32_t format, uint8_t* p) {
  uint32_t v = 0;
  switch (format) {
    case 1:
      // Packed as 3-3-2 bits; no palette is searched for a nearest colour.
      p[0] = static_cast<uint8_t>((c.r & 0xe0) | ((c.g >> 3) & 0x1c) | (c.b >> 6));
      return;
    case 2:
      v = ((c.r & 0xf8) << 7) | ((c.g & 0xf8) << 2) | (c.b >> 3);
      break;
    case 3:
      v = ((c.r & 0xf8) << 8) | ((c.g & 0xfc) << 3) | (c.b >> 3);
      break;
    case 4:
      v = ((c.a & 0xf0) << 8) | ((c.r & 0xf0) << 4) | (c.g & 0xf0) | (c.b >> 4);
      break;
    case 5:
      // The single alpha bit is set from 128 up. A block of four pixels with two opaque averages
      // 510 / 4 = 127 and becomes transparent; with three opaque it is 191 and stays opaque.
      v = ((c.a & 0x80) << 8) | ((c.r & 0xf8) << 7) | ((c.g & 0xf8) << 2) | (c.b >> 3);
      break;
    case 6:
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
      return;
    case 7:
    case 8:
      p[0] = static_cast<uint8_t>(format == 8 ? c.a : 0);
      p[1] = static_cast<uint8_t>(c.r);
      p[2] = static_cast<uint8_t>(c.g);
      p[3] = static_cast<uint8_t>(c.b);
      return;
    default:
      return;
  }
  // Low byte first, the order PixelValue reads.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The pixel pointer and pitch are copied as they stand, so for an image in a surface they are
// usable only while it is locked.
void FillDesc(const geTextureImage* image, geTextureImage* top, geTextureImageDesc* desc) {
  desc->width = image->width;
  desc->height = image->height;
  desc->pitch = image->pitch;
  desc->pixels = image->pixels;
  desc->pixelFormat = image->pixelFormat;
  desc->texture = image->texture;
  desc->placement = image->placement;
  desc->memoryKind = image->memoryKind;
  desc->pixelsInSurface = image->pixelsInSurface;
  desc->levelCount = image->levelCount;
  desc->image = top;
}

}  // namespace

const geTextureMemoryCounters* geGetTextureMemoryCounters() { return &g_counters; }

// 0 marks an unknown format; creation and conversion test for it before they size or touch any
// pixels.
int32_t geBytesPerPixel(int32_t format) {
  switch (format) {
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
    case 5:
      return 2;
    case 6:
      return 3;
    case 7:
    case 8:
      return 4;
    default:
      return 0;
  }
}

// `desc` is both request and answer. It is written only after everything has succeeded, so a
// failed call leaves it as the caller filled it.
int32_t geCreateTextureImage(geTextureImageDesc* desc) {
  if (!desc) return kGeNullPtrParam;
  int32_t placement = desc->placement;
  // These two memory kinds turn the request into a plain surface image. This comes before
  // caller_pixels is worked out, so a buffer passed along is then not used.
  if (placement == kGeSurfaceOverMemory && (desc->memoryKind == 2 || desc->memoryKind == 3)) placement = kGeInSurface;
  if (placement < kGeInSurface || placement > kGeInMemory) return kGeUnimplemented;
  const bool caller_pixels = desc->pixels != nullptr && placement != kGeInSurface;
  // A caller's buffer holds one level only, so it cannot be combined with further levels.
  if (desc->pixels && desc->levelCount > 0) return kGeIndexOutOfRange;
  if (desc->width < 1 || desc->height < 1) return kGeSizeOutOfRange;
  int32_t levels = 0;
  // Counts the levels below the top, stopping once either side reaches 1. A 64 x 16 image asking
  // for 10 gets 4: 32 x 8, 16 x 4, 8 x 2 and 4 x 1.
  for (int32_t w = desc->width, h = desc->height; levels < desc->levelCount && w > 1 && h > 1; w /= 2, h /= 2) ++levels;
  const int32_t bpp = geBytesPerPixel(desc->pixelFormat);
  if (bpp == 0) return kGeUnimplemented;

  // Every size is worked out in 64 bits and refused when the image would not fit 31 bits.
  const bool owns = placement != kGeInSurface && !caller_pixels;
  // Stays 0 for a caller's buffer: it has a single level, which the loop below skips, so the image
  // is counted but its bytes are not.
  int64_t accounted = 0;
  int64_t top_pitch = 0;
  if (caller_pixels) {
    // The pitch must hold a full row; this also refuses zero and negative pitches.
    if (desc->pitch < static_cast<int64_t>(desc->width) * bpp) return kGeSizeOutOfRange;
    top_pitch = desc->pitch;
  }
  for (int32_t i = 0, w = desc->width, h = desc->height; i <= levels; ++i, w /= 2, h /= 2) {
    if (owns)
      accounted += OwnPitch(w, bpp) * h;
    else if (!caller_pixels || i > 0)
      accounted += static_cast<int64_t>(w) * h * bpp;
    // Tested after each level, so the total fits the 32-bit accountedBytes.
    if (accounted > INT32_MAX) return kGeSizeOutOfRange;
  }
  if (caller_pixels && top_pitch * desc->height > INT32_MAX) return kGeSizeOutOfRange;

  geTextureImage* top = nullptr;
  geTextureImage* previous = nullptr;
  int32_t result = kGeNoError;
  for (int32_t i = 0, w = desc->width, h = desc->height; i <= levels; ++i, w /= 2, h /= 2) {
    void* block = nullptr;
    if ((result = utAlloc(sizeof(geTextureImage), &block)) != kGeNoError) break;
    auto* level = static_cast<geTextureImage*>(block);
    // The record joins the chain before its buffer is allocated, so that a failed allocation still
    // leaves it where FreeRecords finds it.
    if (previous)
      previous->next = level;
    else
      top = level;
    previous = level;
    level->width = w;
    level->height = h;
    level->pixelFormat = desc->pixelFormat;
    level->memoryKind = desc->memoryKind;
    level->placement = placement;
    level->texture = desc->texture;
    level->pixelsInSurface = placement == kGeInSurface ? 1 : 0;
    if (caller_pixels) {
      level->pitch = desc->pitch;
      level->pixels = desc->pixels;
    } else if (owns) {
      // A row of 5 pixels at 3 bytes is 15 bytes and gets a pitch of 16.
      level->pitch = static_cast<int32_t>(OwnPitch(w, bpp));
      if ((result = utAlloc(static_cast<uint32_t>(level->pitch) * static_cast<uint32_t>(h), &block)) != kGeNoError)
        break;
      level->pixels = static_cast<uint8_t*>(block);
    }
  }
  if (result != kGeNoError) {
    if (top) {
      // Must be set before the cleanup: FreeRecords frees the buffers of the levels already made
      // only when the top says they are owned.
      top->ownsBuffer = owns ? 1 : 0;
      FreeRecords(top);
    }
    return result;
  }
  top->ownsBuffer = owns ? 1 : 0;
  top->levelCount = levels;
  top->accountedBytes = static_cast<int32_t>(accounted);

  if (placement != kGeInMemory) {
    geTextureSurfaceDesc surface_desc{desc->width, desc->height, desc->pixelFormat, desc->memoryKind, desc->texture,
                                      levels};
    result = geCreateTextureSurface(&surface_desc, &top->surface);
    if (result == kGeNoError) {
      result = BindSurfaces(top);
      // The surface goes first, since FreeRecords below frees only records, palettes and buffers.
      if (result != kGeNoError) geReleaseSurface(top->surface);
    }
    if (result != kGeNoError) {
      FreeRecords(top);
      return result;
    }
  }
  // Counted last, so none of the failure paths above has anything to take back.
  Account(placement, top->accountedBytes, 1);
  desc->pixelsInSurface = top->pixelsInSurface;
  desc->pitch = placement == kGeInSurface ? 0 : top->pitch;
  desc->pixels = placement == kGeInSurface ? nullptr : top->pixels;
  desc->image = top;
  return kGeNoError;
}

// Takes the top of a chain: the byte count and the buffer ownership are recorded only there. The
// palettes set on its levels are destroyed with it.
int32_t geDestroyTextureImage(geTextureImage* image) {
  if (!image) return kGeNullPtrParam;
  Account(image->placement, image->accountedBytes, -1);
  if (image->placement != kGeInMemory && image->surface) {
    // Levels still locked are unlocked before the release, while their surfaces are still
    // attached.
    for (geTextureImage* level = image; level; level = level->next)
      if (level->locked) geUnlockSurface(level->surface);
    geReleaseSurface(image->surface);
  }
  FreeRecords(image);
  return kGeNoError;
}

int32_t geGetTextureImageDesc(geTextureImage* image, geTextureImageDesc* desc) {
  if (!image || !desc) return kGeNullPtrParam;
  FillDesc(image, image, desc);
  return kGeNoError;
}

// Locks do not nest: locking an already locked image returns the same pixels, and a single unlock
// ends it. For images with their own or a caller's buffer this only fills the description.
int32_t geLockTextureImage(geTextureImage* image, geTextureImageDesc* desc) {
  if (!image || !desc) return kGeNullPtrParam;
  if (image->placement == kGeInSurface && !image->locked) {
    if (!image->surface) return kGeNotInitialized;
    int32_t result = geLockSurface(image->surface, &image->pixels, &image->pitch);
    if (result != kGeNoError) return result;
    image->locked = 1;
  }
  FillDesc(image, image, desc);
  return kGeNoError;
}

// Harmless on an image that is not locked. The record returns to the unlocked state even when the
// surface reports an error, so stale pixels cannot be read through it.
int32_t geUnlockTextureImage(geTextureImage* image) {
  if (!image) return kGeNullPtrParam;
  if (image->placement != kGeInSurface || !image->locked) return kGeNoError;
  int32_t result = geUnlockSurface(image->surface);
  image->pixels = nullptr;
  image->pitch = 0;
  image->locked = 0;
  return result;
}

// Shrinks by averaging whole blocks: 64 x 64 into 16 x 16 averages 4 x 4 source pixels per result.
// Each source side must be a multiple of the destination side, so enlarging is refused; equal
// sizes convert pixel by pixel.
int32_t geConvertTextureImageLevel(const geTextureImageDesc* source, int32_t colourKey,
                                   const geTextureImageDesc* destination) {
  if (!source || !destination || !source->pixels || !destination->pixels) return kGeNullPtrParam;
  const int32_t sw = source->width, sh = source->height, dw = destination->width, dh = destination->height;
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || sw % dw != 0 || sh % dh != 0) return kGeSizeOutOfRange;
  const int32_t sbpp = geBytesPerPixel(source->pixelFormat), dbpp = geBytesPerPixel(destination->pixelFormat);
  if (sbpp == 0 || dbpp == 0) return kGeUnimplemented;
  const int32_t bw = sw / dw, bh = sh / dh;
  // The palette is found through the description's image; without one, format 1 is read as 3-3-2
  // bits.
  const geTexturePalette* palette = source->image ? source->image->palette : nullptr;
  const bool keyed = colourKey != 0;
  // `colourKey` only switches keying on; the key itself is the value of the source's top left
  // pixel.
  const uint32_t key = PixelValue(source->pixels, source->pixelFormat);
  const float reciprocal = 1.0f / static_cast<float>(bw * bh);
  for (int32_t y = 0; y < dh; ++y) {
    // Rows are stepped by pitch, which may exceed the pixels' width because of padding, and the
    // offset is worked out in 64 bits.
    const uint8_t* block_row = source->pixels + static_cast<int64_t>(y) * bh * source->pitch;
    uint8_t* out = destination->pixels + static_cast<int64_t>(y) * destination->pitch;
    for (int32_t x = 0; x < dw; ++x) {
      uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
      for (int32_t by = 0; by < bh; ++by) {
        const uint8_t* p = block_row + static_cast<int64_t>(by) * source->pitch + static_cast<int64_t>(x) * bw * sbpp;
        for (int32_t bx = 0; bx < bw; ++bx, p += sbpp) {
          // A keyed pixel adds no alpha, but its colour still enters the average. One keyed pixel
          // in a 2 x 2 block gives alpha 765 / 4 = 191.
          Channels c = Unpack(p, source->pixelFormat, palette, keyed, key);
          sa += c.a;
          sr += c.r;
          sg += c.g;
          sb += c.b;
        }
      }
      Channels average{static_cast<uint32_t>(static_cast<float>(sa) * reciprocal),
                       static_cast<uint32_t>(static_cast<float>(sr) * reciprocal),
                       static_cast<uint32_t>(static_cast<float>(sg) * reciprocal),
                       static_cast<uint32_t>(static_cast<float>(sb) * reciprocal)};
      Pack(average, destination->pixelFormat, out + static_cast<int64_t>(x) * dbpp);
    }
  }
  return kGeNoError;
}

// `desc` describes the image to make. Every level is averaged straight from the full-size source,
// so each level's sides must divide the source's: a source 5 wide with one further level fails, as
// 5 is no multiple of 2.
int32_t geCreateConvertedTextureImage(geTextureImage* source, int32_t colourKey, geTextureImage** out,
                                      geTextureImageDesc* desc) {
  if (!source || !out || !desc) return kGeNullPtrParam;
  geTextureImageDesc source_desc;
  int32_t result = geLockTextureImage(source, &source_desc);
  if (result != kGeNoError) return result;
  if ((result = geCreateTextureImage(desc)) != kGeNoError) {
    geUnlockTextureImage(source);
    return result;
  }
  geTextureImage* made = desc->image;
  for (geTextureImage* level = made; level && result == kGeNoError; level = level->next) {
    geTextureImageDesc level_desc;
    if ((result = geLockTextureImage(level, &level_desc)) != kGeNoError) break;
    result = geConvertTextureImageLevel(&source_desc, colourKey, &level_desc);
    // Unlocked whether or not the conversion worked; the earlier error is the one kept.
    int32_t unlocked = geUnlockTextureImage(level);
    if (result == kGeNoError) result = unlocked;
  }
  int32_t unlocked = geUnlockTextureImage(source);
  if (result == kGeNoError) result = unlocked;
  if (result != kGeNoError) {
    geDestroyTextureImage(made);
    // Creation has already put the new image here, so the pointer is cleared once that image is
    // destroyed.
    desc->image = nullptr;
    return result;
  }
  *out = made;
  return kGeNoError;
}

// Makes an empty counterpart with the same size, format and levels: neither pixels nor palette are
// copied. An image without a surface placement is refused.
int32_t geCreateVideoTextureImage(geTextureImage* image, geTextureImage** out) {
  if (!image || !out) return kGeNullPtrParam;
  if (image->placement == kGeInMemory) return kGeInternalError;
  geTextureImageDesc desc{};
  desc.width = image->width;
  desc.height = image->height;
  desc.pixelFormat = image->pixelFormat;
  desc.texture = image->texture;
  desc.placement = kGeInSurface;
  desc.memoryKind = 3;
  desc.levelCount = image->levelCount;
  int32_t result = geCreateTextureImage(&desc);
  if (result != kGeNoError) return result;
  *out = desc.image;
  return kGeNoError;
}

// Depending on `kind`, a palette has either float triples in engine memory or a DirectDraw holder,
// never both. The 1..256 limit is checked here only for the first.
int32_t geCreateTexturePalette(int32_t count, int32_t kind, geTexturePalette** out) {
  if (!out) return kGeNullPtrParam;
  if (kind < kGeInSurface || kind > kGeInMemory) return kGeUnimplemented;
  if (kind == kGeInMemory && (count < 1 || count > 256)) return kGeUnimplemented;
  gePaletteHolder* holder = nullptr;
  float* entries = nullptr;
  void* block = nullptr;
  int32_t result;
  if (kind == kGeInMemory) {
    if ((result = utAlloc(static_cast<uint32_t>(count) * 3 * sizeof(float), &block)) != kGeNoError) return result;
    entries = static_cast<float*>(block);
  } else if ((result = geCreateDirectDrawPalette(count, &holder)) != kGeNoError) {
    return result;
  }
  // Whichever storage was made above has no owner yet, so it must be given back here.
  if ((result = utAlloc(sizeof(geTexturePalette), &block)) != kGeNoError) {
    if (entries) utFree(entries);
    if (holder) geReleasePaletteHolder(holder);
    return result;
  }
  auto* palette = static_cast<geTexturePalette*>(block);
  palette->count = count;
  palette->kind = kind;
  palette->holder = holder;
  palette->entries = entries;
  *out = palette;
  return kGeNoError;
}

int32_t geDestroyTexturePalette(geTexturePalette* palette) {
  if (!palette) return kGeNullPtrParam;
  if (palette->holder) geReleasePaletteHolder(palette->holder);
  if (palette->entries) utFree(palette->entries);
  return utFree(palette);
}

int32_t geSetTexturePaletteEntries(geTexturePalette* palette, int32_t first, int32_t count, const float* entries) {
  if (!palette || !entries) return kGeNullPtrParam;
  // Written as a subtraction so that first + count cannot overflow. With 256 colours, first 250
  // accepts a count of 6 and refuses 7.
  if (first < 0 || count < 0 || first > palette->count - count) return kGeIndexOutOfRange;
  // Both kinds take the caller's triples from the start of its array.
  if (palette->kind != kGeInMemory) return geSetDirectDrawPaletteEntries(first, count, entries, palette->holder);
  std::memcpy(palette->entries + 3 * first, entries, static_cast<size_t>(count) * 3 * sizeof(float));
  return kGeNoError;
}

// The image takes ownership: a different earlier palette is destroyed, and this one is freed with
// the image, so it must not be set on two images. Ownership passes even when attaching it to the
// surface fails, because the record is updated first.
int32_t geSetTextureImagePalette(geTextureImage* image, geTexturePalette* palette) {
  if (!image || !palette) return kGeNullPtrParam;
  if (image->palette && image->palette != palette) geDestroyTexturePalette(image->palette);
  image->palette = palette;
  // A palette kept in memory has no holder; it serves conversion through Unpack and leaves the
  // surface alone.
  if (image->placement != kGeInMemory && image->surface && palette->holder)
    return geSetSurfacePalette(image->surface, palette->holder);
  return kGeNoError;
}

// Hands out the stored pointer without adding a reference.
int32_t geGetTextureImageSurface(geTextureImage* image, platform::Surface** out) {
  if (!image || !out) return kGeNullPtrParam;
  *out = image->surface;
  return kGeNoError;
}

// Swaps only the top's pointer: the former surface is not released and the new one gets no added
// reference, though destroying the image will release it. After a null, locking an image placed in
// a surface returns kGeNotInitialized.
int32_t geSetTextureImageSurface(geTextureImage* image, platform::Surface* surface) {
  if (!image) return kGeNullPtrParam;
  if (image->placement == kGeInMemory) return kGeInternalError;
  image->surface = surface;
  return kGeNoError;
}

// Gives null after the last level, which ends a walk. The level remains part of its chain and is
// freed with the top, not by itself.
int32_t geGetNextTextureImageLevel(geTextureImage* image, geTextureImage** out) {
  if (!image || !out) return kGeNullPtrParam;
  *out = image->next;
  return kGeNoError;
}
