#pragma once
// The standard widgets on real pixel maps: a 640 by 480 5-6-5 screen at scale 1, a window drawing
// onto it, the fixed-width font (every character 10 pixels wide), a framed style whose colours
// tell the drawn state apart, and helpers for keys and the screen's pixels.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gui/font.h"
#include "gui/gui_style.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui_fixture.h"
#include "pixel_fixture.h"
#include "platform/surface.h"

namespace gui_test {

// Fill red when selected, blue otherwise; border white with the hover bit, black otherwise; one
// pixel of border. Text white, selected text yellow, background dark grey, selection green.
inline FRAMED_STYLE& StateStyle() {
  static FRAMED_STYLE style(0xFFFFFF, 0xFFFF00, 0x404040, 0x00FF00, 0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000, 1);
  return style;
}

constexpr uint32_t Px(uint32_t rgb) { return Rgb565(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

class StandardWidgetTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    GuiSetScreenScale(1.0, 1.0);
    screen_ = std::make_shared<platform::Surface>(640, 480, platform::kRgb565);
    GuiScreenPixelMap().SetDDSurface(screen_.get());
    port_.reset(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 640, 480}));
    font_ = std::make_unique<FONT>("Arial", 12, kFontKindGdi);
    ascent_ = font_->GetAscent();
    line_ = font_->GetAscent() + font_->GetDescent();
  }
  void TearDown() override {
    GuiTest::TearDown();
    font_.reset();
    port_.reset();
  }
  // A shown window over the whole screen, drawing onto it.
  RecWindow* Screen(EVENT_HANDLER* listener = nullptr) {
    RecWindow* w = Window("W", RECT{0, 0, 640, 480}, listener, port_.get());
    w->SetVisible(true, true);
    return w;
  }
  void Paint(RECT r, uint32_t rgb) {
    port_->SetForeColor(rgb);
    port_->FillRect(r.x, r.y, r.width, r.height);
  }
  uint32_t Pixel(int x, int y) { return screen_->pixel(x, y); }
  // An off-screen picture in the screen's format, painted with the filled areas in order.
  struct AREA {
    RECT rect;
    uint32_t rgb;
  };
  std::unique_ptr<PIXEL_MAP> Picture(int width, int height, std::initializer_list<AREA> areas) {
    std::unique_ptr<PIXEL_MAP> picture(port_->NewPixelMap(width, height, false, 0));
    std::unique_ptr<DRAW_PORT> p(picture->NewDrawPort(RECT{0, 0, width, height}));
    for (const AREA& a : areas) {
      p->SetForeColor(a.rgb);
      p->FillRect(a.rect.x, a.rect.y, a.rect.width, a.rect.height);
    }
    return picture;
  }
  // A key press as the shell gives it: the GUI code with modifiers, and a key-map code.
  static void Key(int code, int modifiers = 0, uint16_t key_map_code = 0x41) {
    GuiKeyInput(code, modifiers, 0, key_map_code);
  }
  static void Type(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c));
  }
  // The VAL0 values that reached the trace since the last call (which empties it).
  std::vector<intptr_t> Reports() {
    std::vector<intptr_t> values;
    for (const WIDGET_EVENT& e : trace.events)
      if (e.code == kEventVAL0) values.push_back(e.value);
    trace.Take();
    return values;
  }
  // Presses and releases the left button at a GUI point.
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    Click();
  }

  UseFixedFont fixed_;
  std::shared_ptr<platform::Surface> screen_;
  std::unique_ptr<DRAW_PORT> port_;
  std::unique_ptr<FONT> font_;
  int ascent_ = 0;
  int line_ = 0;
};

// The edit boxes' tests: a listener "L" behind the screen window, and the notices that reached it
// without the window's own events.
class EditingTest : public StandardWidgetTest {
 protected:
  void SetUp() override {
    StandardWidgetTest::SetUp();
    listener_ = std::make_unique<RecListener>(&trace, "L");
    window_ = Screen(listener_.get());
  }
  void TearDown() override {
    StandardWidgetTest::TearDown();
    listener_.reset();
  }
  Lines Notices() {
    Lines lines = trace.Take();
    std::erase_if(lines, [](const std::string& l) { return l.rfind("W ", 0) == 0; });
    return lines;
  }
  std::unique_ptr<RecListener> listener_;
  WINDOW* window_ = nullptr;
};

}  // namespace gui_test
