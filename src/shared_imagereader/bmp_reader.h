#pragma once
// The Windows bitmap reader: a whole file at once, uncompressed (BI_RGB) or with colour masks
// (BI_BITFIELDS), 4, 8, 16, 24 or 32 bits per pixel, rows bottom-up or top-down, into the
// image's pixel map in the draw port's format. Only the 40-byte info header is read; the pixel
// rows are taken to follow the colour table directly.
//
// Statuses: 1 complete; 2 not a bitmap or a kind this reader does not read; 3 damaged or cut
// short (rows that are missing stay palette colour 0); 4 rows of 2560 bytes or more, a width or
// height above 8192, or no pixel map.
#include <cstddef>
#include <cstdint>

#include "shared_imagereader/decoded_image.h"

class CStream;

struct BMP_READER_STATE {
  int32_t row_bytes = 0;  // bytes of one row in the file
  bool rows_started = false;
  bool bottom_up = false;
  bool four_bit_rows = false;
  int32_t rows_done = 0;
  int32_t row_count = 0;
  uint32_t masks[3] = {};  // red, green, blue of BI_BITFIELDS
  int32_t kind = 0;        // pixel kind of the file's rows
};

// Every file row, and every four-bit row once expanded, is shorter than this.
constexpr int32_t kBmpMaxRowBytes = 2560;

// Reads the file at `path` (archives first, then the disk; the disk alone while there is no
// archive set, as before the client has made it). False when it cannot be read (logged); true
// otherwise with the image's status set. The stream serves only for its name, which goes to the
// asset list.
bool ReadBmpImage(CStream* stream, DECODED_IMAGE* image, BMP_READER_STATE* state, const char* path, bool has_key,
                  uint32_t key);
// Decodes a whole file already in memory; the status tells the outcome.
void DecodeBmpImage(const uint8_t* data, size_t size, DECODED_IMAGE* image, BMP_READER_STATE* state, bool has_key,
                    uint32_t key);
