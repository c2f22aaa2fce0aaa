#pragma once
// A picture decoded from a file or a download: its size, the pixel map its rows are written into
// and where the reader stands. The readers know pixel maps only through the two small interfaces
// below, which the interface's pixel maps and draw ports implement, so that this library stays
// below the toolkit that draws the pictures.
#include <cstdint>
#include <memory>

// Pixel kinds of rows handed to WriteRows: 1 8-bit palette index, 2 16-bit 5-5-5, 3 16-bit
// 5-6-5, 5 24-bit (blue in the first byte), 6 32-bit (as 5, a fourth byte on top).
constexpr int32_t kImageKindIndexed = 1;
constexpr int32_t kImageKind555 = 2;
constexpr int32_t kImageKind565 = 3;
constexpr int32_t kImageKind24 = 5;
constexpr int32_t kImageKind32 = 6;

// Largest width and height a reader accepts; larger pictures end with status 4.
constexpr int32_t kImageMaxDimension = 8192;

// A picture buffer the readers fill row by row.
class IMAGE_PIXEL_MAP {
 public:
  virtual ~IMAGE_PIXEL_MAP() = default;
  // Writes row_count rows from destination row first_row on; source row i starts at
  // rows + i x row_stride (a stride of 0 repeats one row). A kind 1 source is looked up in
  // `palette` (256 entries of red, green, blue, and a fourth byte when four_byte_palette).
  virtual void WriteRows(const uint8_t* rows, int32_t first_row, int32_t row_count, int32_t row_stride,
                         int32_t source_kind, const uint8_t* palette, bool four_byte_palette) = 0;
  // Called once when the picture is complete: the map then follows the display's scale.
  virtual void InitFromImage() = 0;
};

// What makes the picture buffers: a draw port, whose pixel map's format the pictures take.
class IMAGE_PIXEL_MAP_MAKER {
 public:
  virtual ~IMAGE_PIXEL_MAP_MAKER() = default;
  // Exactly width by height pixels, not scaled; null when none can be made.
  virtual IMAGE_PIXEL_MAP* NewImagePixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) = 0;
};

// Status of a decoded image.
constexpr int32_t kImageInProgress = 0;
constexpr int32_t kImageComplete = 1;
constexpr int32_t kImageUnsupported = 2;
constexpr int32_t kImageDamaged = 3;
constexpr int32_t kImageTooLarge = 4;

struct DECODED_IMAGE {
  int32_t width = 0;
  int32_t height = 0;
  IMAGE_PIXEL_MAP_MAKER* port = nullptr;
  std::unique_ptr<IMAGE_PIXEL_MAP> pixel_map;  // null until the size is known
  int32_t resume_position = 0;                // where the GIF reader goes on at its next call
  int32_t status = kImageInProgress;
  uint8_t palette[256 * 4] = {};               // red, green, blue, 0

  // Stores the port and size and clears the rest; with both sizes positive (and within the
  // limit) the pixel map is made at once. -1, -1 lets the reader size it.
  void Create(IMAGE_PIXEL_MAP_MAKER* draw_port, int32_t w, int32_t h);
  // Makes the pixel map when there is none yet and both sizes are positive and within the
  // limit; answers whether there is one afterwards.
  bool CreatePixelMap(int32_t w, int32_t h, bool has_key, uint32_t key);
};

// Where the readers record the names of the pictures they read (the display's asset log of
// interface bitmaps); none until one is installed. Answers the previous one.
using ImageAssetLogger = void (*)(const char* name);
ImageAssetLogger SetImageAssetLogger(ImageAssetLogger logger);
// Records the name when there is one and a logger is installed.
void LogImageAsset(const char* name);
