// Pictures come from archives, files and downloads: the bitmap reader and the GIF reader must
// stay inside the file's bytes and their buffers whatever the bytes say. Every input goes through
// the bitmap reader whole and through the GIF reader twice: whole, and arriving in three pieces
// with a call after each, as a download delivers it; the two must end alike (status and pixels),
// since each call goes on from where the last one stopped. The seeds in corpus/image were written by
// ImageMagick (convert, BMP3 at 4, 8 and 24 bits; GIF plain and interlaced) from a 9 by 17 picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "platform/surface.h"
#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/gif_decoder.h"
#include "shared_imagereader/stream.h"

namespace {

// Bytes that arrive a piece at a time; a short read takes what is there.
class Arriving : public CStream {
 public:
  Arriving(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void Arrive(size_t available) { available_ = std::min(available, size_); }
  int32_t Read(void* buffer, int32_t length) override {
    if (length < 0) return -1;
    const size_t n = std::min(static_cast<size_t>(length), available_ - position_);
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }
  void Seek(int32_t position) override { position_ = std::min(static_cast<size_t>(std::max(position, 0)), available_); }
  bool IsEOF() override { return position_ >= size_; }
  int32_t Remaining() override { return static_cast<int32_t>(available_ - position_); }
  void Close() override {}
  int32_t Size() override { return static_cast<int32_t>(size_); }
  int32_t Tell() override { return static_cast<int32_t>(position_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t available_ = 0;
  size_t position_ = 0;
};

CRendererDrawPort* Port() {
  // A 16-bit screen: decoded rows are converted pixel by pixel.
  static std::shared_ptr<platform::Surface> screen = [] {
    GuiSetScreenScale(1.0, 1.0);
    auto s = std::make_shared<platform::Surface>(8, 8, platform::kRgb565);
    GuiScreenPixelMap().SetDDSurface(s.get());
    return s;
  }();
  static std::unique_ptr<CRendererDrawPort> port(
      static_cast<CRendererDrawPort*>(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 8, 8})));
  return port.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CRendererDrawPort* port = Port();
  {
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    BMP_READER_STATE state;
    DecodeBmpImage(data, size, &image, &state, (size & 1) != 0, 0xFF00FF);
  }
  DECODED_IMAGE whole;
  whole.Create(port, -1, -1);
  {
    GIF_READER_STATE state;
    Arriving stream(data, size);
    stream.Arrive(size);
    GifDecoder::Decode(&stream, &whole, &state);
  }
  DECODED_IMAGE pieces;
  pieces.Create(port, -1, -1);
  {
    GIF_READER_STATE state;
    Arriving stream(data, size);
    for (size_t piece : {size / 3, 2 * size / 3, size}) {
      stream.Arrive(piece);
      if (GifDecoder::Decode(&stream, &pieces, &state)) break;
    }
  }
  if (whole.status != pieces.status) __builtin_trap();
  auto* a = dynamic_cast<CRendererPixelMap*>(whole.pixel_map.get());
  auto* b = dynamic_cast<CRendererPixelMap*>(pieces.pixel_map.get());
  if ((a == nullptr) != (b == nullptr)) __builtin_trap();
  if (a && b && a->GetSurface() && b->GetSurface()) {
    const platform::Surface& x = *a->GetSurface();
    const platform::Surface& y = *b->GetSurface();
    if (x.width() != y.width() || x.height() != y.height()) __builtin_trap();
    for (int row = 0; row < x.height(); ++row)
      for (int column = 0; column < x.width(); ++column)
        if (x.pixel(column, row) != y.pixel(column, row)) __builtin_trap();
  }
  return 0;
}
