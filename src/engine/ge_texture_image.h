#pragma once
// Texture images: the pixel containers under every texture. An image is a rectangle of pixels in
// one of eight pixel formats, with an optional palette and a chain of mip levels (each half the
// size of the one before). Its pixels live in a display texture surface (placement 0), in memory
// a surface is pointed at (placement 1) or in memory without a surface (placement 2).
//
// Pixel formats and their byte layout in engine memory (16-bit words little-endian):
//   1  8-bit palette index (without a palette: red bits 7-5, green 4-2, blue 1-0)
//   2  16-bit x555: red 14-10, green 9-5, blue 4-0     3  16-bit 565
//   4  16-bit 4444: alpha 15-12, red 11-8, green 7-4, blue 3-0
//   5  16-bit 1555: alpha bit 15, then as format 2
//   6  bytes red, green, blue    7  bytes 0, red, green, blue    8  bytes alpha, red, green, blue
// Formats 4, 5 and 8 carry alpha.
#include <cstdint>

namespace platform {
class Surface;
}
struct gePaletteHolder;

// The largest side the BMP and TGA readers accept.
constexpr int32_t kGeMaxTextureFileSide = 4096;

// Where an image's pixels live.
constexpr int32_t kGeInSurface = 0;
constexpr int32_t kGeSurfaceOverMemory = 1;
constexpr int32_t kGeInMemory = 2;

// Palette kinds follow the placement of the image they serve: kinds 0 and 1 are held by the
// display (a palette holder), kind 2 keeps count red, green, blue float triples in engine memory.
struct geTexturePalette {
  int32_t count;
  int32_t kind;
  gePaletteHolder* holder;
  float* entries;
};

struct geTextureImage {
  int32_t width;
  int32_t height;
  int32_t pitch;  // 0 while a placement-0 image is unlocked
  int32_t pixelFormat;
  int32_t locked;
  int32_t ownsBuffer;
  uint8_t* pixels;  // placement 0: valid only while locked
  geTexturePalette* palette;
  platform::Surface* surface;
  int32_t memoryKind;  // 0, 1 system memory, 2 managed texture, 3 local video memory
  int32_t placement;
  int32_t texture;          // the surface is a texture and may carry mip levels
  int32_t pixelsInSurface;  // pixels reachable only while locked
  int32_t levelCount;       // top record: further levels behind it
  geTextureImage* next;     // the half-size level
  int32_t accountedBytes;   // top record: bytes added to the memory counters
};

// The description images are created from, described into and locked into.
struct geTextureImageDesc {
  int32_t width;
  int32_t height;
  int32_t pitch;
  uint8_t* pixels;
  int32_t pixelFormat;
  int32_t texture;
  int32_t placement;
  int32_t memoryKind;
  int32_t pixelsInSurface;
  int32_t levelCount;
  geTextureImage* image;
};

// Process-wide counters of the images alive, read by the statistics overlay.
struct geTextureMemoryCounters {
  int32_t surfaceImages;
  int32_t surfaceBytes;
  int32_t memoryImages;
  int32_t memoryBytes;
};
const geTextureMemoryCounters* geGetTextureMemoryCounters();

// Bytes per pixel of a format; 0 for a format outside 1..8.
int32_t geBytesPerPixel(int32_t format);

// Creates the image with its levels and surface; width and height must be 1 or more and the
// image's bytes must fit 31 bits (kGeSizeOutOfRange). A failure frees whatever it had made.
int32_t geCreateTextureImage(geTextureImageDesc* desc);
int32_t geDestroyTextureImage(geTextureImage* image);
int32_t geGetTextureImageDesc(geTextureImage* image, geTextureImageDesc* desc);
int32_t geLockTextureImage(geTextureImage* image, geTextureImageDesc* desc);
int32_t geUnlockTextureImage(geTextureImage* image);
// A new image from `desc`, every level box-filtered from the whole source.
int32_t geCreateConvertedTextureImage(geTextureImage* source, int32_t colourKey, geTextureImage** out,
                                      geTextureImageDesc* desc);
// Converts one level; both descriptions come from locks (the source's image gives its palette).
int32_t geConvertTextureImageLevel(const geTextureImageDesc* source, int32_t colourKey,
                                   const geTextureImageDesc* destination);
int32_t geCreateVideoTextureImage(geTextureImage* image, geTextureImage** out);

int32_t geCreateTexturePalette(int32_t count, int32_t kind, geTexturePalette** out);
int32_t geDestroyTexturePalette(geTexturePalette* palette);
// `entries` holds count red, green, blue float triples.
int32_t geSetTexturePaletteEntries(geTexturePalette* palette, int32_t first, int32_t count, const float* entries);
int32_t geSetTextureImagePalette(geTextureImage* image, geTexturePalette* palette);
int32_t geGetTextureImageSurface(geTextureImage* image, platform::Surface** out);
int32_t geSetTextureImageSurface(geTextureImage* image, platform::Surface* surface);
int32_t geGetNextTextureImageLevel(geTextureImage* image, geTextureImage** out);

// The file readers: the whole file is read through the engine's file callbacks and checked
// before any pixel is copied; the image is created from the description's placement, memory
// kind, texture flag and level count, and handed back in its image field.
int32_t geReadBmpTextureImage(const char* path, geTextureImageDesc* desc);
int32_t geReadTgaTextureImage(const char* path, geTextureImageDesc* desc);
// The same readers over a file already in memory (what the file readers do after reading).
int32_t geParseBmpTextureImage(const uint8_t* data, int32_t size, geTextureImageDesc* desc);
int32_t geParseTgaTextureImage(const uint8_t* data, int32_t size, geTextureImageDesc* desc);
