#pragma once
// The GIF reader: decodes the first image of a GIF87a or GIF89a file from a stream that may still
// be filling. Decode answers false while it needs more data and is then called again, with the
// same image and state, once more has arrived; each call goes on decoding from the first data
// sub-block the last one had not taken (the code table, the code reader and the row position are
// kept in the state), so a picture that is still arriving shows more rows on every call and each
// byte is decoded once. Interlaced images fill in coarsely first (each row of the first pass
// covers 8 rows).
//
// The stream must keep every byte received reachable by Seek. A short Read is taken as "not
// there yet": the reader goes back to where that read began.
//
// Statuses: 1 complete (also a file that ends before any image, without a pixel map); 2 not a
// GIF; 3 a read error or damaged data (a code size above 11, a code beyond the table, an end
// code before the last row); 4 a size above 8192, no pixel map or no memory for the buffers.
#include <cstdint>
#include <memory>
#include <vector>

#include "shared_imagereader/decoded_image.h"

class CStream;

struct GIF_READER_STATE {
  bool header_done = false;
  bool descriptor_done = false;
  bool trailer_seen = false;
  bool data_started = false;  // the pixel data's code size read and the code reader set up
  int8_t last_read = 1;  // 1 complete, 0 not enough data, -1 error
  int32_t version = 0;   // 0 GIF87a, 1 GIF89a
  int32_t images_seen = 0;
  uint8_t screen[13] = {};  // signature and logical screen descriptor

  int32_t image_width = 0;
  int32_t image_height = 0;
  bool interlaced = false;
  int32_t output_row = 0;
  int32_t pass = 0;
  int32_t row_position = 0;
  std::vector<uint8_t> row;  // one row of palette indices
  // The code tables in one block: 4096 prefixes, 4096 suffixes and the 8192-entry output stack.
  std::unique_ptr<uint16_t[]> tables;

  // The code reader.
  int32_t code_size = 0;
  int32_t initial_code_size = 0;
  int32_t clear_code = 0;
  int32_t end_code = 0;
  int32_t next_free = 0;
  int32_t limit = 0;
  int32_t first_code = 0;     // first index of the previous string
  int32_t previous_code = 0;
  bool fresh = true;          // the next code follows a clear code (or the start)
  uint32_t bits = 0;          // bits loaded and not yet used, least significant first
  int32_t bit_count = 0;
  bool data_end = false;      // the zero-length sub-block was read
  int32_t block_bytes = 0;
  int32_t block_position = 0;
  uint8_t block[255] = {};
};

class GifDecoder {
 public:
  static constexpr int32_t kMaxCodes = 4096;
  // True when the image is finished (its status set), false when it needs more data.
  static bool Decode(CStream* stream, DECODED_IMAGE* image, GIF_READER_STATE* state);
};
