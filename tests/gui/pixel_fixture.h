#pragma once
// Pixel maps, fonts and draw ports on real surfaces: a screen pixel map over a 5-6-5 surface at
// scale 1, the debugger output kept for reading, and a fixed-width font for the measuring tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/pixel_map.h"
#include "gui/widget.h"
#include "platform/debug_output.h"
#include "platform/font.h"
#include "platform/surface.h"

namespace gui_test {

inline std::vector<std::string>& DebugLines() {
  static std::vector<std::string> lines;
  return lines;
}

class PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiSetScreenScale(1.0, 1.0);
    screen_ = std::make_shared<platform::Surface>(64, 48, platform::kRgb565);
    GuiScreenPixelMap().SetDDSurface(screen_.get());
    DebugLines().clear();
    previous_sink_ = platform::set_debug_output_sink([](const char* text) { DebugLines().push_back(text); });
    surfaces_ = CRendererPixelMap::SurfaceCount();
    bytes_ = CRendererPixelMap::SurfaceBytes();
  }
  void TearDown() override {
    platform::set_debug_output_sink(previous_sink_);
    GuiSetScreenScale(1.0, 1.0);
    CRendererPixelMap::SetVideoDevice(nullptr);
    EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces_) << "every surface made was released";
    EXPECT_EQ(CRendererPixelMap::SurfaceBytes(), bytes_);
  }
  // Gives the screen another format.
  void ScreenFormat(const platform::PixelFormat& format) {
    screen_ = std::make_shared<platform::Surface>(64, 48, format);
    GuiScreenPixelMap().SetDDSurface(screen_.get());
  }
  bool DebugSaid(const std::string& text) {
    for (const auto& line : DebugLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::shared_ptr<platform::Surface> screen_;
  platform::DebugOutputSink previous_sink_ = nullptr;
  int64_t surfaces_ = 0;
  int64_t bytes_ = 0;
};

// A font whose every character is 10 pixels wide (the ascent 3 less than the height, descent 3),
// drawn as a filled 8-pixel box on the baseline's cell; the last request is kept.
class FixedFont : public platform::Font {
 public:
  explicit FixedFont(const platform::FontRequest& r) : request(r) {
    metrics_.ascent = r.pixel_height - 3;
    metrics_.descent = 3;
    metrics_.external_leading = 1;
  }
  int advance(uint8_t) const override { return 10; }
  static platform::FontRequest& LastRequest() {
    static platform::FontRequest last;
    return last;
  }
  static int& Made() {
    static int made = 0;
    return made;
  }
  static std::unique_ptr<platform::Font> Make(const platform::FontRequest& r) {
    LastRequest() = r;
    ++Made();
    return std::make_unique<FixedFont>(r);
  }
  platform::FontRequest request;

 protected:
  void draw_glyph(platform::Surface& s, int x, int baseline, uint8_t, uint32_t colour,
                  const platform::Rect& clip) const override {
    for (int y = baseline - metrics_.ascent; y < baseline; ++y)
      for (int i = 0; i < 8; ++i)
        if (x + i >= clip.left && x + i < clip.right && y >= clip.top && y < clip.bottom) s.set_pixel(x + i, y, colour);
  }
};

// Installs the fixed-width font for its life.
class UseFixedFont {
 public:
  UseFixedFont() : previous_(platform::set_font_factory(&FixedFont::Make)) {}
  ~UseFixedFont() { platform::set_font_factory(previous_); }

 private:
  platform::FontFactory previous_;
};

// A 5-6-5 value from 8-bit channels.
constexpr uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); }

}  // namespace gui_test
