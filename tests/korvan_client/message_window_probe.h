#pragma once
// The game-play state's message window for tests that print without entering the state: the
// registered state is given a comm panel on a window of its own (an off-screen 640 by 480 screen
// with the interface font), so that what is printed lands in a real markup text list. Shown()
// reads it back as runs; Markup(text) gives the runs the same text shows when appended whole, so
// that a test states what the window must show in the markup the game writes.
#include <memory>
#include <string>
#include <vector>

#include "gui/font.h"
#include "gui/gui_style.h"
#include "gui/list_widget.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/window.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "platform/surface.h"
#include "shared_kernel/named_object_registry.h"

namespace message_window_test {

class MessageWindowProbe {
 public:
  // attach: the registered state prints into this probe's comm panel.
  explicit MessageWindowProbe(bool attach = true)
      : map_(std::make_shared<platform::Surface>(640, 480, platform::kRgb565), true),
        port_(map_.NewDrawPort(RECT{0, 0, 640, 480})),
        font_("Arial", 12, kFontKindGdi) {
    port_->SetFont(&font_);
    window_ = new WINDOW(port_.get(), RECT{0, 0, 640, 480}, nullptr, 0);
    panel_ = new ChatPanel(window_, RECT{0, 360, 640, 120}, nullptr, 0);
    reference_window_ = new WINDOW(port_.get(), RECT{0, 0, 640, 480}, nullptr, 0);
    if (GamePlayState* game = Game(); game && attach) game->comm_panel = panel_;
  }
  ~MessageWindowProbe() {
    if (GamePlayState* game = Game(); game && game->comm_panel == panel_) game->comm_panel = nullptr;
    delete reference_window_;
    delete window_;
  }
  MessageWindowProbe(const MessageWindowProbe&) = delete;
  MessageWindowProbe& operator=(const MessageWindowProbe&) = delete;

  static GamePlayState* Game() {
    return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  }
  LIST_WIDGET* Window() const { return panel_->GetMessageWindow(); }

  // A new, empty message window.
  void Clear() {
    delete panel_;
    panel_ = new ChatPanel(window_, RECT{0, 360, 640, 120}, nullptr, 0);
    if (GamePlayState* game = Game()) game->comm_panel = panel_;
  }
  // The window's runs as "text|colour|style|line", neighbours of one line, colour and style
  // joined; empty when nothing was printed.
  std::vector<std::string> Shown() const { return Describe(Window()); }
  // What the markup shows, appended whole with colour switches honoured.
  std::vector<std::string> Markup(const std::string& markup) {
    auto* list = new LIST_WIDGET(reference_window_, &style_, ChatPanel::kMessageRect, nullptr, &font_, nullptr, 0);
    list->SetCapacity(ChatPanel::kMessageLines);
    list->AppendMarkup(markup.c_str(), -1, true);
    std::vector<std::string> runs = Describe(list);
    delete list;
    return runs;
  }
  // The pen's line after the last run: a printed line end moves it down.
  int32_t PenLine() const { return Window()->PenPosition().y; }

  static std::vector<std::string> Describe(const LIST_WIDGET* list) {
    std::vector<std::string> out;
    const LIST_WIDGET::RUN* last = nullptr;
    for (const LIST_WIDGET::RUN& run : list->Runs()) {
      if (last && last->y == run.y && last->colour == run.colour && last->style == run.style) {
        out.back().insert(out.back().find('|'), run.text);
      } else {
        char tail[64];
        std::snprintf(tail, sizeof tail, "|%06x|%d|%d", run.colour, run.style, run.y);
        out.push_back(run.text + tail);
      }
      last = &run;
    }
    return out;
  }

 private:
  CRendererPixelMap map_;
  std::unique_ptr<DRAW_PORT> port_;
  FONT font_;
  GUI_STYLE style_{0x80b780, 0x80b780, 0, 0};
  WINDOW* window_ = nullptr;
  WINDOW* reference_window_ = nullptr;
  ChatPanel* panel_ = nullptr;
};

}  // namespace message_window_test
