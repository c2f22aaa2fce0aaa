#pragma once
// A recording widget fixture: widgets, containers and windows that write every event they receive
// into one trace ("name CODE", with " dbl" when flag 8 is set), listeners that do the same, a draw
// port that keeps its settings and records what is drawn, and a test base that resets the
// toolkit's input state and checks that every widget is gone afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/container_widget.h"
#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace gui_test {

inline std::string CodeText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(code >> (24 - 8 * i));
  return text;
}

struct Trace {
  std::vector<std::string> lines;
  std::vector<WIDGET_EVENT> events;
  void Add(const std::string& name, const WIDGET_EVENT* e) {
    lines.push_back(name + " " + CodeText(e->code) + ((e->flags & kEventDoubleClick) ? " dbl" : ""));
    events.push_back(*e);
  }
  void Add(const std::string& line) { lines.push_back(line); }
  // The lines since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(lines);
    events.clear();
    return taken;
  }
};

// Any widget class with its input, capture changes and hints recorded. `hook` runs after the
// recording and before the class's own handling, for a test's behaviour (taking the capture,
// closing a dialog); `accepts` answers drops.
// What every recording widget answers: its name in the trace.
class NAMED {
 public:
  virtual ~NAMED() = default;
  virtual const std::string& Name() const = 0;
};

inline std::string NameOf(WIDGET* w) {
  if (!w) return "none";
  NAMED* named = dynamic_cast<NAMED*>(w);
  return named ? named->Name() : "?";
}

template <class BASE>
class Recording : public BASE, public NAMED {
 public:
  template <class... ARGS>
  Recording(Trace* trace, std::string name, ARGS&&... args)
      : BASE(std::forward<ARGS>(args)...), trace_(trace), name_(std::move(name)) {}

  void DispatchEvent(WIDGET_EVENT* event) override {
    trace_->Add(name_, event);
    if (hook) hook(event);
    BASE::DispatchEvent(event);
  }
  void OnCaptureGained(intptr_t argument) override {
    trace_->Add(name_ + " +CAP" + (argument ? " " + std::to_string(argument) : ""));
    BASE::OnCaptureGained(argument);
  }
  void OnCaptureLost() override {
    trace_->Add(name_ + " -CAP");
    BASE::OnCaptureLost();
  }
  bool CanAcceptDrop(void* payload, intptr_t value, POINT point) override {
    return accepts ? accepts(payload, value, point) : BASE::CanAcceptDrop(payload, value, point);
  }
  WIDGET* FindTarget(WIDGET_EVENT* event) override {
    if (claims_keys && event->code == kEventKEYD) return this;
    return BASE::FindTarget(event);
  }
  void Draw(DRAW_PORT* port, RECT rect) override {
    if (on_draw) on_draw(port, rect);
    BASE::Draw(port, rect);
  }

  const std::string& Name() const override { return name_; }
  std::function<void(WIDGET_EVENT*)> hook;
  std::function<bool(void*, intptr_t, POINT)> accepts;
  std::function<void(DRAW_PORT*, RECT)> on_draw;
  bool claims_keys = false;

 private:
  Trace* trace_;
  std::string name_;
};

using RecWidget = Recording<WIDGET>;
using RecContainer = Recording<CONTAINER_WIDGET>;
using RecClip = Recording<CLIP_CONTAINER>;
using RecWindow = Recording<WINDOW>;
using RecScreen = Recording<SCREEN_WINDOW>;

// A listener: records the notifications and keys that reach it as "name CODE".
class RecListener : public EVENT_HANDLER {
 public:
  RecListener(Trace* trace, std::string name) : trace_(trace), name_(std::move(name)) {}
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    trace_->Add(name_, event);
    if (hook) hook(event);
    return 0;
  }
  std::function<void(WIDGET_EVENT*)> hook;

 private:
  Trace* trace_;
  std::string name_;
};

// A draw port that keeps its settings as a real one does (the clip relative to the origin) and
// draws nothing.
class TestDrawPort : public DRAW_PORT {
 public:
  RECT bounds{0, 0, 640, 480};
  POINT origin;
  RECT clip{0, 0, 640, 480};  // absolute: the requested clip with the origin added
  uint32_t fore = 0, back = 0, key = 0;
  int32_t mode = 0;
  int16_t style = 0;
  FONT* font = nullptr;
  POINT pen;

  RECT GetBounds() override { return bounds; }
  POINT GetOrigin() override { return origin; }
  void SetOrigin(int32_t x, int32_t y) override { origin = POINT{x, y}; }
  uint32_t GetForeColor() override { return fore; }
  uint32_t GetBackColor() override { return back; }
  uint32_t GetKeyColor() override { return key; }
  void SetForeColor(uint32_t c) override { fore = c; }
  void SetBackColor(uint32_t c) override { back = c; }
  void SetKeyColor(uint32_t c) override { key = c; }
  int32_t GetTransferMode() override { return mode; }
  void SetTransferMode(int32_t m) override { mode = m; }
  int16_t GetTextStyle() override { return style; }
  void SetTextStyle(int16_t s) override { style = s; }
  RECT GetClip() override { return clip.Moved(-origin.x, -origin.y); }
  void SetClip(const RECT& r) override { clip = r.Moved(origin.x, origin.y); }
  void IntersectClip(const RECT& r) override { SetClip(IntersectRect(r, GetClip())); }
  FONT* GetFont() override { return font; }
  void SetFont(FONT* f) override { font = f; }
  POINT GetPenPos() override { return pen; }
  void MoveTo(int32_t x, int32_t y) override { pen = POINT{x, y}; }
  // Drawing itself is left out: these tests look at the settings only.
  float GetCharSpacing() override { return 0; }
  void SetCharSpacing(float) override {}
  void SetPixel(int32_t, int32_t, uint32_t) override {}
  void SetPixel(int32_t, int32_t) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t) override {}
  void FrameRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void BeginDeferred() override {}
  void EndDeferred() override {}
  void LineTo(int32_t, int32_t) override {}
  void Line(int32_t, int32_t, int32_t, int32_t) override {}
  void CopyBits(PIXEL_MAP*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  PIXEL_MAP* NewPixelMap(int32_t, int32_t, bool, uint32_t) override { return nullptr; }
  void DrawString(const char*, int32_t) override {}
  void DrawStringInRect(const RECT&, int32_t, int32_t, int32_t, const char*, int32_t) override {}
  void BeginDrawing() override {}
  void EndDrawing() override {}
  void CopyTo(PIXEL_MAP*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  POINT PointToGui(POINT p) override { return p; }
  POINT PointToPixels(POINT p) override { return p; }
  RECT RectToGui(const RECT& r) override { return r; }
  RECT RectToPixels(const RECT& r) override { return r; }
  int32_t XToPixels(int32_t v) override { return v; }
  int32_t XToGui(int32_t v) override { return v; }
  int32_t YToPixels(int32_t v) override { return v; }
  int32_t YToGui(int32_t v) override { return v; }
};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GuiWidgetCount(), 0) << "an earlier test left widgets behind";
    GUI_STATE& s = GuiState();
    s.pointer = POINT{};
    s.inverse_sx = s.inverse_sy = 1.0;
    s.left_delivered = s.right_delivered = s.press_stored = false;
    s.last_press_tick = 0;
    s.last_press = POINT{};
    s.double_click_interval = 5;
    s.tick = 0;
    s.hint_counter = 0;
    s.hint_shown = s.hint_rearm = false;
    s.drag_payload = nullptr;
    s.drag_value = 0;
    s.last_key_map_code = 0;
    gui_pointer_state[0] = gui_pointer_state[1] = 0;
  }
  void TearDown() override {
    for (WINDOW* w : windows_) delete w;
    GuiDeletePending();
    EXPECT_EQ(GuiWidgetCount(), 0);
    EXPECT_EQ(GuiWindowCount(), 0);
    EXPECT_EQ(GuiGetActiveWindow(), nullptr);
    EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
    EXPECT_EQ(GuiGetHoverWidget(), nullptr);
    EXPECT_EQ(GuiGetFocusWidget(), nullptr);
  }

  // A window deleted after the test (with its children).
  template <class WINDOW_CLASS = RecWindow>
  WINDOW_CLASS* Window(const std::string& name, RECT frame, EVENT_HANDLER* listener = nullptr,
                       DRAW_PORT* port = nullptr) {
    auto* w = new WINDOW_CLASS(&trace, name, port, frame, listener, 0);
    windows_.push_back(w);
    return w;
  }
  template <class WIDGET_CLASS = RecWidget>
  WIDGET_CLASS* Child(CHILD_OWNER* owner, const std::string& name, RECT frame, EVENT_HANDLER* listener = nullptr,
                      intptr_t value = 0) {
    return new WIDGET_CLASS(&trace, name, owner, frame, listener, value);
  }
  // Lets go of a window the test deleted itself.
  void Forget(WINDOW* w) { std::erase(windows_, w); }

  // Pointer input at window pixels with the buttons as they are now.
  void MoveTo(int x, int y) { GuiRoutePointerEvent(POINT{x, y}, held_[0], held_[1]); }
  void MoveBy(int dx, int dy) { MoveTo(GuiState().pointer.x + dx, GuiState().pointer.y + dy); }
  void Buttons(int left, int right) {
    held_[0] = left;
    held_[1] = right;
    GuiRoutePointerEvent(GuiState().pointer, left, right);
  }
  void Click() {
    Buttons(1, 0);
    Buttons(0, 0);
  }
  uint32_t Tick() {
    GuiTimerTick(++tick_);
    return tick_;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  // One row of an event-trace table: an action and the trace it must leave.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> trace;
  };
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      s.act();
      EXPECT_EQ(trace.Take(), s.trace) << s.what;
    }
  }

  Trace trace;
  int held_[2] = {0, 0};
  uint32_t tick_ = 0;
  std::vector<WINDOW*> windows_;
};

using Lines = std::vector<std::string>;

}  // namespace gui_test
