#include "shared_imagereader/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "shared_imagereader/stream.h"

namespace {

constexpr int32_t kStackSize = 8192;
constexpr int32_t kLargestInitialCodeSize = 11;

// Reads exactly `count` bytes: 1 when they were all there, 0 when not yet (the stream is put back
// where the read began), -1 on a read error.
int ReadAll(CStream* stream, void* buffer, int32_t count) {
  const int32_t at = stream->Tell();
  const int32_t got = stream->Read(buffer, count);
  if (got < 0) return -1;
  if (got < count) {
    stream->Seek(at);
    return 0;
  }
  return 1;
}

// Reads a colour table of `entries` entries into the palette as red, green, blue, 0.
int ReadColourTable(CStream* stream, DECODED_IMAGE* image, int32_t entries) {
  uint8_t table[256 * 3];
  const int r = ReadAll(stream, table, 3 * entries);
  if (r != 1) return r;
  for (int32_t i = 0; i < entries; ++i) {
    image->palette[4 * i] = table[3 * i];
    image->palette[4 * i + 1] = table[3 * i + 1];
    image->palette[4 * i + 2] = table[3 * i + 2];
    image->palette[4 * i + 3] = 0;
  }
  return 1;
}

bool Finish(DECODED_IMAGE* image, int32_t status) {
  image->status = status;
  return true;
}

// Decodes the LZW data of one image into its pixel map.
class LZW_RUN {
 public:
  LZW_RUN(CStream* stream, DECODED_IMAGE* image, GIF_READER_STATE* s)
      : stream_(stream), image_(image), s_(s), prefix_(s->tables.get()), suffix_(prefix_ + GifDecoder::kMaxCodes),
        stack_(suffix_ + GifDecoder::kMaxCodes) {}

  // 1 every row written, 0 data missing, -1 read error or damaged data.
  int Run() {
    for (;;) {
      int32_t code = 0;
      const int r = ReadCode(&code);
      if (r != 1) return r;
      if (code == s_->clear_code) {
        ResetTable();
        continue;
      }
      if (code == s_->end_code) return -1;  // before the last row: the picture is cut short
      int32_t depth = 0;
      if (s_->fresh) {
        if (code > s_->clear_code) return -1;
        s_->fresh = false;
        s_->previous_code = s_->first_code = code;
        stack_[depth++] = static_cast<uint16_t>(code);
      } else {
        if (code > s_->next_free) return -1;
        const int32_t in_code = code;
        if (code == s_->next_free) {
          // Not in the table yet: the previous string plus its own first index.
          stack_[depth++] = static_cast<uint16_t>(s_->first_code);
          code = s_->previous_code;
        }
        while (code > s_->clear_code) {
          if (depth >= kStackSize - 1) return -1;  // a chain that does not end within the table
          stack_[depth++] = suffix_[code];
          code = prefix_[code];
        }
        if (code == s_->clear_code) return -1;
        s_->first_code = code;
        stack_[depth++] = static_cast<uint16_t>(code);
        if (s_->next_free < GifDecoder::kMaxCodes) {
          prefix_[s_->next_free] = static_cast<uint16_t>(s_->previous_code);
          suffix_[s_->next_free] = static_cast<uint16_t>(s_->first_code);
          ++s_->next_free;
          while (s_->next_free >= s_->limit && s_->limit < GifDecoder::kMaxCodes) {
            ++s_->code_size;
            s_->limit *= 2;
          }
        }
        s_->previous_code = in_code;
      }
      while (depth > 0)
        if (Output(stack_[--depth])) return 1;
    }
  }

  // 1 a code read, 0 the data has not arrived, -1 a read error or no more data.
  int ReadCode(int32_t* code) {
    while (s_->bit_count < s_->code_size) {
      if (s_->block_position == s_->block_bytes) {
        if (s_->data_end) return -1;
        // A sub-block is taken whole or not at all: when its bytes have not all arrived the
        // stream goes back to its length byte, where the next call goes on.
        const int32_t at = stream_->Tell();
        uint8_t length = 0;
        int r = ReadAll(stream_, &length, 1);
        if (r != 1) return r;
        if (length == 0) {
          s_->data_end = true;
          return -1;
        }
        r = ReadAll(stream_, s_->block, length);
        if (r == 0) stream_->Seek(at);
        if (r != 1) return r;
        s_->block_bytes = length;
        s_->block_position = 0;
      }
      s_->bits |= uint32_t{s_->block[s_->block_position++]} << s_->bit_count;
      s_->bit_count += 8;
    }
    *code = static_cast<int32_t>(s_->bits & ((1u << s_->code_size) - 1));
    s_->bits >>= s_->code_size;
    s_->bit_count -= s_->code_size;
    return 1;
  }

  void ResetTable() {
    s_->code_size = s_->initial_code_size + 1;
    s_->next_free = s_->clear_code + 2;
    s_->limit = 2 * s_->clear_code;
    s_->fresh = true;
  }

 private:
  // Puts one index into the row; answers true once the last row is written.
  bool Output(uint16_t index) {
    s_->row[static_cast<size_t>(s_->row_position++)] = static_cast<uint8_t>(index);
    if (s_->row_position < s_->image_width) return false;
    s_->row_position = 0;
    const int32_t height = s_->image_height;
    if (!s_->interlaced) {
      image_->pixel_map->WriteRows(s_->row.data(), s_->output_row, 1, 0, kImageKindIndexed, image_->palette, true);
      return ++s_->output_row >= height;
    }
    // Passes start at rows 0, 4, 2, 1 and step 8, 8, 4, 2; a row covers the rows below it up to
    // the next row its pass writes, so the picture fills in coarsely first.
    static constexpr int32_t kStart[4] = {0, 4, 2, 1};
    static constexpr int32_t kStep[4] = {8, 8, 4, 2};
    static constexpr int32_t kCover[4] = {8, 4, 2, 1};
    const int32_t count = std::min(kCover[s_->pass], height - s_->output_row);
    image_->pixel_map->WriteRows(s_->row.data(), s_->output_row, count, 0, kImageKindIndexed, image_->palette, true);
    s_->output_row += kStep[s_->pass];
    while (s_->output_row >= height) {
      if (++s_->pass > 3) return true;
      s_->output_row = kStart[s_->pass];
    }
    return false;
  }

  CStream* stream_;
  DECODED_IMAGE* image_;
  GIF_READER_STATE* s_;
  uint16_t* prefix_;
  uint16_t* suffix_;
  uint16_t* stack_;
};

}  // namespace

bool GifDecoder::Decode(CStream* stream, DECODED_IMAGE* image, GIF_READER_STATE* state) {
  if (image->status != kImageInProgress) return true;
  if (image->resume_position != 0) {
    stream->Seek(image->resume_position);
  } else {
    state->header_done = state->descriptor_done = state->trailer_seen = state->data_started = false;
    state->images_seen = 0;
    state->interlaced = false;
    state->last_read = 1;
    LogImageAsset(stream->GetName());
  }

  if (!state->header_done) {
    const int32_t start = stream->Tell();
    int r = ReadAll(stream, state->screen, 13);
    if (r < 0) return Finish(image, kImageDamaged);
    if (r == 0) return false;
    if (std::memcmp(state->screen, "GIF87a", 6) == 0) {
      state->version = 0;
    } else if (std::memcmp(state->screen, "GIF89a", 6) == 0) {
      state->version = 1;
    } else {
      return Finish(image, kImageUnsupported);
    }
    const uint8_t flags = state->screen[10];
    if (flags & 0x80) {
      r = ReadColourTable(stream, image, 2 << (flags & 7));
      if (r < 0) return Finish(image, kImageDamaged);
      if (r == 0) {
        stream->Seek(start);  // the header is read again, whole, next time
        return false;
      }
    }
    image->resume_position = stream->Tell();
    state->header_done = true;
  }

  if (!state->descriptor_done) {
    for (;;) {
      uint8_t byte = 0;
      int r = ReadAll(stream, &byte, 1);
      if (r < 0) return Finish(image, kImageDamaged);
      if (r == 0) return false;
      if (byte == ';') {
        state->trailer_seen = true;
        return Finish(image, kImageComplete);
      }
      if (byte == ',') break;
      if (byte != '!') continue;
      uint8_t label = 0;
      r = ReadAll(stream, &label, 1);
      for (;;) {
        if (r < 0) return Finish(image, kImageDamaged);
        if (r == 0) return false;
        uint8_t length = 0;
        r = ReadAll(stream, &length, 1);
        if (r != 1) continue;
        if (length == 0) break;
        uint8_t skipped[255];
        r = ReadAll(stream, skipped, length);
      }
    }
    uint8_t descriptor[9];
    int r = ReadAll(stream, descriptor, 9);
    if (r < 0) return Finish(image, kImageDamaged);
    if (r == 0) return false;
    state->image_width = descriptor[4] | (descriptor[5] << 8);
    state->image_height = descriptor[6] | (descriptor[7] << 8);
    const uint8_t flags = descriptor[8];
    state->interlaced = (flags & 0x40) != 0;
    if (!image->CreatePixelMap(state->image_width, state->image_height, false, 0))
      return Finish(image, kImageTooLarge);
    if (flags & 0x80) {
      r = ReadColourTable(stream, image, 2 << (flags & 7));
      if (r < 0) return Finish(image, kImageDamaged);
      if (r == 0) return false;
    }
    try {
      // A pixel map the caller made at another size is written at its own width.
      const size_t row_bytes = static_cast<size_t>(std::max(state->image_width, image->width));
      if (state->row.size() < row_bytes) state->row.resize(row_bytes);
      if (!state->tables) state->tables.reset(new uint16_t[2 * kMaxCodes + kStackSize]);
    } catch (const std::bad_alloc&) {
      return Finish(image, kImageTooLarge);
    }
    // The picture starts in palette colour 0, once: every later call rewrites the rows it
    // decodes with the same pixels, so the rows still to come stay in colour 0 without a refill.
    std::fill(state->row.begin(), state->row.end(), 0);
    image->pixel_map->WriteRows(state->row.data(), 0, state->image_height, 0, kImageKindIndexed, image->palette, true);
    ++state->images_seen;
    image->resume_position = stream->Tell();
    state->descriptor_done = true;
  }

  LZW_RUN run(stream, image, state);
  if (!state->data_started) {
    uint8_t minimum_code_size = 0;
    const int r = ReadAll(stream, &minimum_code_size, 1);
    if (r < 0) return Finish(image, kImageDamaged);
    if (r == 0) return false;
    if (minimum_code_size > kLargestInitialCodeSize) return Finish(image, kImageDamaged);

    state->initial_code_size = minimum_code_size;
    state->clear_code = 1 << minimum_code_size;
    state->end_code = state->clear_code + 1;
    state->bits = 0;
    state->bit_count = 0;
    state->data_end = false;
    state->block_bytes = state->block_position = 0;
    uint16_t* prefix = state->tables.get();
    uint16_t* suffix = prefix + kMaxCodes;
    for (int32_t i = 0; i < kMaxCodes; ++i) {
      prefix[i] = 0;
      suffix[i] = static_cast<uint16_t>(i < state->clear_code ? i : 0);
    }
    state->row_position = 0;
    state->output_row = 0;
    state->pass = 0;
    run.ResetTable();
    state->data_started = true;
    image->resume_position = stream->Tell();
  }

  const int result = run.Run();
  if (result == 1) {
    int32_t end = 0;
    run.ReadCode(&end);  // the end code; the picture is complete whatever follows
    image->resume_position = stream->Tell();
    image->status = kImageComplete;
    image->pixel_map->InitFromImage();
    return true;
  }
  state->last_read = static_cast<int8_t>(result);
  if (result == 0) {
    // Every code read so far is in the rows and the code reader's state: the next call goes on
    // from the first sub-block not yet taken.
    image->resume_position = stream->Tell();
    return false;
  }
  return Finish(image, kImageDamaged);
}
