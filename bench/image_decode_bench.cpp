// Decoding a 640 by 480 picture, as a page's GIF and the interface's bitmaps are: a 256-colour
// GIF and a 24-bit bitmap, both into 16-bit pixel maps like the display's. Bytes processed are
// the file's bytes. Beside them: a 2048 by 2048 GIF decoded whole, decoded as it arrives in
// 16 KiB pieces (one call per piece, as a download delivers it) and decoded by giflib into 565
// pixels, alone and side by side with the reader; and the
// pixel map converting a 640 by 480 picture of palette indices and of 24-bit pixels to 565.
#include <benchmark/benchmark.h>
#if KORVAN_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "platform/surface.h"
#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/gif_decoder.h"
#include "shared_imagereader/stream.h"
#include "side_by_side.h"
#include "support/arriving_stream.h"

constexpr int kWidth = 640;
constexpr int kHeight = 480;

namespace {

// Soft gradients with some noise: long runs for the LZW table, and colours that change.
uint8_t IndexAt(int x, int y, uint32_t& noise) {
  noise = noise * 1103515245u + 12345u;
  return static_cast<uint8_t>((x / 5 + y / 3 + ((noise >> 28) == 0 ? (noise >> 20) & 7 : 0)) & 0xFF);
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A GIF with a real LZW encoding (8-bit indices, 12-bit codes, a clear code when the table is full).
std::vector<uint8_t> MakeGif(int kWidth = ::kWidth, int kHeight = ::kHeight) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, kWidth);
  Put16(b, kHeight);
  b.insert(b.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i)
    b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  b.push_back(',');
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, kWidth);
  Put16(b, kHeight);
  b.push_back(0);
  b.push_back(8);
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0, size = 9, next = 258;
  auto emit = [&](int code) {
    bits |= static_cast<uint32_t>(code) << count;
    count += size;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  std::unordered_map<uint32_t, int> table;
  emit(256);
  uint32_t noise = 1;
  int prefix = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t c = IndexAt(x, y, noise);
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | c;
      if (auto it = table.find(key); it != table.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      if (next < 4096) {
        table[key] = next++;
        if (next > (1 << size) && size < 12) ++size;
      } else {
        emit(256);
        table.clear();
        next = 258;
        size = 9;
      }
      prefix = c;
    }
  emit(prefix);
  emit(257);
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  b.push_back(0);
  b.push_back(';');
  return b;
}

std::vector<uint8_t> MakeBmp() {
  std::vector<uint8_t> b = {'B', 'M'};
  const uint32_t row = kWidth * 3;
  Put32(b, 54 + row * kHeight);
  Put32(b, 0);
  Put32(b, 54);
  for (uint32_t v : {40u, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight)}) Put32(b, v);
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, i == 1 ? row * kHeight : 0);
  uint32_t noise = 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t c = IndexAt(x, y, noise);
      b.insert(b.end(), {static_cast<uint8_t>(c * 7), static_cast<uint8_t>(255 - c), c});
    }
  return b;
}

CRendererDrawPort* Port() {
  static std::shared_ptr<platform::Surface> screen = [] {
    GuiSetScreenScale(1.0, 1.0);
    auto s = std::make_shared<platform::Surface>(kWidth, kHeight, platform::kRgb565);
    GuiScreenPixelMap().SetDDSurface(s.get());
    return s;
  }();
  static std::unique_ptr<CRendererDrawPort> port(
      static_cast<CRendererDrawPort*>(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, kWidth, kHeight})));
  return port.get();
}

// Decodes the file whole on every iteration, the reader's buffers reused across pictures as a
// page's reader keeps them.
void DecodeGifWhole(benchmark::State& state, const std::vector<uint8_t>& file) {
  CRendererDrawPort* port = Port();
  GIF_READER_STATE reader;
  for (auto _ : state) {
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    CStreamMemory stream(file.data(), static_cast<int32_t>(file.size()));
    GifDecoder::Decode(&stream, &image, &reader);
    if (image.status != kImageComplete) state.SkipWithError("the GIF did not decode");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_DecodeGif640x480(benchmark::State& state) { DecodeGifWhole(state, MakeGif()); }
BENCHMARK(BM_DecodeGif640x480)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp640x480(benchmark::State& state) {
  const std::vector<uint8_t> file = MakeBmp();
  CRendererDrawPort* port = Port();
  for (auto _ : state) {
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    BMP_READER_STATE reader;
    DecodeBmpImage(file.data(), file.size(), &image, &reader, false, 0);
    if (image.status != kImageComplete) state.SkipWithError("the bitmap did not decode");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_DecodeBmp640x480)->Unit(benchmark::kMillisecond);

constexpr int kLarge = 2048;
constexpr size_t kPiece = 16 * 1024;

const std::vector<uint8_t>& LargeGif() {
  static const std::vector<uint8_t> file = MakeGif(kLarge, kLarge);
  return file;
}

void BM_DecodeGifLargeWhole(benchmark::State& state) { DecodeGifWhole(state, LargeGif()); }
BENCHMARK(BM_DecodeGifLargeWhole)->Unit(benchmark::kMillisecond);

void BM_DecodeGifLargeInPieces(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargeGif();
  CRendererDrawPort* port = Port();
  GIF_READER_STATE reader;
  int64_t calls = 0;
  for (auto _ : state) {
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    test_support::ArrivingStream stream(file, 0);
    do {
      stream.Arrive(kPiece);
      ++calls;
    } while (!GifDecoder::Decode(&stream, &image, &reader));
    if (image.status != kImageComplete) state.SkipWithError("the GIF did not decode");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DecodeGifLargeInPieces)->Unit(benchmark::kMillisecond);

#if KORVAN_HAVE_GIFLIB
// giflib decoding a file from memory and converting its picture to 565 pixels through its colour
// map, as the reader does: the reference side of the GIF figures. The conversion is a table of the
// 256 colours in 565 looked up per pixel, the plain way a user of giflib makes 16-bit pixels.
class GiflibTo565 {
 public:
  explicit GiflibTo565(const std::vector<uint8_t>& file) : file_(&file) {}
  bool Decode() {
    Source source{file_, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, Read, &error);
    bool ok = gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) {
      const SavedImage& image = gif->SavedImages[0];
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      uint16_t table[256] = {};
      for (int i = 0; map && i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        table[i] = static_cast<uint16_t>(((c.Red >> 3) << 11) | ((c.Green >> 2) << 5) | (c.Blue >> 3));
      }
      const size_t count = static_cast<size_t>(image.ImageDesc.Width) * static_cast<size_t>(image.ImageDesc.Height);
      pixels_.resize(count);
      for (size_t i = 0; i < count; ++i) pixels_[i] = table[image.RasterBits[i]];
      benchmark::DoNotOptimize(pixels_.data());
    }
    if (gif) DGifCloseFile(gif, &error);
    return ok;
  }

 private:
  struct Source {
    const std::vector<uint8_t>* data;
    size_t at;
  };
  static int Read(GifFileType* g, GifByteType* out, int length) {
    auto* s = static_cast<Source*>(g->UserData);
    const size_t n = std::min(static_cast<size_t>(length), s->data->size() - s->at);
    std::memcpy(out, s->data->data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  }
  const std::vector<uint8_t>* file_;
  std::vector<uint16_t> pixels_;
};

void BM_DecodeGifLargeGiflib(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargeGif();
  GiflibTo565 giflib(file);
  for (auto _ : state)
    if (!giflib.Decode()) state.SkipWithError("giflib did not decode the GIF");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_DecodeGifLargeGiflib)->Unit(benchmark::kMillisecond);

// The large GIF decoded whole by the reader, then by giflib, timed apart: "ratio" is giflib's time over the reader's (above 1 the reader is
// faster). The comparison is fair: both decode the same file from memory on one thread, both
// optimised, and both end with the picture in 565 pixels (the reader through the display's pixel
// map, giflib through a colour table), each keeping its buffers across pictures.
void BM_DecodeGifLargeSideBySide(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargeGif();
  CRendererDrawPort* port = Port();
  GIF_READER_STATE reader;
  GiflibTo565 giflib(file);
  side_by_side::Time(
      state,
      [&] {
        DECODED_IMAGE image;
        image.Create(port, -1, -1);
        CStreamMemory stream(file.data(), static_cast<int32_t>(file.size()));
        GifDecoder::Decode(&stream, &image, &reader);
        if (image.status != kImageComplete) state.SkipWithError("the GIF did not decode");
      },
      [&] {
        if (!giflib.Decode()) state.SkipWithError("giflib did not decode the GIF");
      },
      "reader_ms", "giflib_ms");
}
BENCHMARK(BM_DecodeGifLargeSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The pixel map converting a whole 640 by 480 picture in one call: palette indices (as a GIF's
// rows) and 24-bit pixels (as a bitmap's) to the display's 565.
void BM_PixelMapConvert(benchmark::State& state) {
  const int32_t kind = static_cast<int32_t>(state.range(0));
  const size_t bytes = kind == kImageKindIndexed ? 1 : 3;
  std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * bytes);
  uint32_t noise = 1;
  for (uint8_t& b : rows) b = IndexAt(static_cast<int>(&b - rows.data()) % kWidth, 0, noise);
  uint8_t palette[256 * 4];
  for (int i = 0; i < 256 * 4; ++i) palette[i] = static_cast<uint8_t>(i * 37);
  std::unique_ptr<IMAGE_PIXEL_MAP> map(Port()->NewImagePixelMap(kWidth, kHeight, false, 0));
  if (!map) {
    state.SkipWithError("no pixel map");
    return;
  }
  for (auto _ : state)
    map->WriteRows(rows.data(), 0, kHeight, static_cast<int32_t>(kWidth * bytes), kind, palette, true);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PixelMapConvert)->Arg(kImageKindIndexed)->Arg(kImageKind24)->Unit(benchmark::kMillisecond);

}  // namespace
