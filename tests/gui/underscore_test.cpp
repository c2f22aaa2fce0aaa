// Text with an underscore in the text widgets, drawn with the interface's own font (Liberation
// Sans for Arial, 12 points) on real pixel maps at the display's scales of a 640 by 480, a
// 1024 by 768 and a 1600 by 1200 frame. The underscore lies in its font's descent, below the
// letters' feet: each widget draws it inside its box, so that "a_b" never shows as "a b".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/list_widget.h"
#include "gui/text_field.h"
#include "gui/value_widget.h"
#include "platform/font.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

GUI_STYLE& WhiteOnBlack() {
  static GUI_STYLE style(0xFFFFFF, 0xFFFFFF, 0x000000, 0);
  return style;
}

class UnderscoreTest : public StandardWidgetTest {
 protected:
  void SetUp() override {
    StandardWidgetTest::SetUp();
    previous_factory_ = platform::set_font_factory(nullptr);  // the real faces
  }
  void TearDown() override {
    platform::set_font_factory(previous_factory_);
    GuiSetScreenScale(1.0, 1.0);
    StandardWidgetTest::TearDown();
  }
  // The screen at the scale, with a window over it drawing through a port of its own.
  RecWindow* ScaledScreen(double scale) {
    GuiSetScreenScale(scale, scale);
    scaled_ = std::make_shared<platform::Surface>(static_cast<int>(640 * scale + 0.5), static_cast<int>(480 * scale + 0.5),
                                                  platform::kRgb565);
    GuiScreenPixelMap().SetDDSurface(scaled_.get());
    scaled_port_.reset(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 640, 480}));
    font_ = std::make_unique<FONT>("Arial", 12, kFontKindGdi);
    RecWindow* w = Window("W", RECT{0, 0, 640, 480}, nullptr, scaled_port_.get());
    w->SetVisible(true, true);
    return w;
  }
  // The widget's box on the scaled screen: its pixels, as text.
  std::string Box(const RECT& box, double scale) {
    std::string pixels;
    for (int y = static_cast<int>(box.y * scale); y < static_cast<int>(box.Bottom() * scale); ++y)
      for (int x = static_cast<int>(box.x * scale); x < static_cast<int>(box.Right() * scale); ++x)
        pixels += scaled_->pixel(x, y) != 0 ? '#' : '.';
    return pixels;
  }

  // Whether the box's pixels (rows `width` long) hold an underscore: a stroke standing alone, at
  // least half as wide as the font's height, with no ink in the row above it nor, one or two rows
  // on, below it (a letter's bar or foot always has ink beside it).
  static bool HasUnderscore(const std::string& pixels, int width, double scale) {
    const int rows = static_cast<int>(pixels.size()) / width, run = static_cast<int>(6 * scale);
    auto ink = [&](int x, int y) { return y >= 0 && y < rows && pixels[static_cast<size_t>(y * width + x)] == '#'; };
    for (int y = 0; y < rows; ++y) {
      int length = 0;
      for (int x = 0; x < width; ++x) {
        const bool alone = ink(x, y) && !ink(x, y - 1) && (!ink(x, y + 1) || !ink(x, y + 2));
        length = alone ? length + 1 : 0;
        if (length >= run) return true;
      }
    }
    return false;
  }

  platform::FontFactory previous_factory_ = nullptr;
  std::shared_ptr<platform::Surface> scaled_;
  std::unique_ptr<DRAW_PORT> scaled_port_;
};

// Each widget shows "a_b" and "a b" differently: the underscore is drawn inside the box. The
// chat line's box (12 units) is lower than the font's line (14): it keeps the line's descent.
TEST_F(UnderscoreTest, EveryTextWidgetDrawsTheUnderscoreInsideItsBoxAtEveryScale) {
  const RECT line_box{132, 93, 324, 12}, field_box{132, 130, 324, 14}, list_box{134, 21, 310, 70};
  for (const double scale : {1.0, 1.6, 2.5}) {
    std::string shown[2][3];
    for (int with = 0; with < 2; ++with) {
      RecWindow* w = ScaledScreen(scale);
      const char* text = with ? "a_b" : "a b";
      char buffer[64] = {};
      auto* line = new VALUE_WIDGET(w, &WhiteOnBlack(), line_box, font_.get(), buffer, 64, nullptr, 0);
      line->SetText(text, -1);
      auto* field = new TEXT_FIELD(w, &WhiteOnBlack(), field_box, nullptr, font_.get(), nullptr, 0);
      field->SetText(text, -1);
      // The list's last line stands at its bottom, under five others.
      auto* list = new LIST_WIDGET(w, &WhiteOnBlack(), list_box, nullptr, font_.get(), nullptr, 0);
      for (int i = 0; i < 5; ++i) list->AppendMarkup("<font color=#ffffff>x</font><br>", -1, true);
      list->AppendMarkup((std::string("<font color=#ffffff>") + text + "</font>").c_str(), -1, true);
      const RECT all{0, 0, 640, 480};
      for (WIDGET* widget : {static_cast<WIDGET*>(line), static_cast<WIDGET*>(field), static_cast<WIDGET*>(list)})
        widget->Draw(scaled_port_.get(), all);
      shown[with][0] = Box(line_box, scale);
      shown[with][1] = Box(field_box, scale);
      shown[with][2] = Box(list_box, scale);
      w->SetVisible(false, false);
    }
    const char* const names[3] = {"value widget", "text field", "list"};
    const int widths[3] = {static_cast<int>(line_box.Right() * scale) - static_cast<int>(line_box.x * scale),
                           static_cast<int>(field_box.Right() * scale) - static_cast<int>(field_box.x * scale),
                           static_cast<int>(list_box.Right() * scale) - static_cast<int>(list_box.x * scale)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(HasUnderscore(shown[0][i], widths[i], scale)) << names[i] << " at scale " << scale << ": \"a b\"";
      EXPECT_TRUE(HasUnderscore(shown[1][i], widths[i], scale)) << names[i] << " at scale " << scale;
    }
  }
}

}  // namespace
