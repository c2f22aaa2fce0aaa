// The help and inventory views of the game-play screen: each shows its pages in an HtmlView on
// the game-play window, beside the control panel.
#include <string>

#include "gui/gui_style.h"
#include "gui/scroll_bar.h"
#include "korvan_client/gameplay_state.h"
#include "korvan_client/html_host.h"
#include "korvan_client/message_bindings.h"
#include "korvan_client/screens.h"

namespace {

// Frames are left, top, width and height: the page's 438 and the bar's 9 fill the 447 that the
// inventory page takes alone.
constexpr RECT kHelpPageFrame{0, 0, 438, 360};
constexpr RECT kHelpScrollFrame{438, 0, 9, 360};
constexpr RECT kInventoryPageFrame{0, 0, 447, 360};
const char* const kHelpPage = "file://html/corpnet/Korvan_help.html";

// Null without a game-play state or without its window, so callers need only one test.
WINDOW* GamePlayWindowOf() {
  GamePlayState* state = GetGamePlayState();
  return state ? state->hud_window : nullptr;
}

}  // namespace

void NC_HelpView::Enter() {
  NC_PageView::Enter();
  WINDOW* window = GamePlayWindowOf();
  // A second Enter without a Leave keeps the view that is up; building another would leak the
  // first and its scroll bar.
  if (!window || page_view) return;
  scroll_bar_ = new SCROLL_BAR(window, GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(),
                               kHelpScrollFrame, 9, 6, 1, nullptr, 0);
  page_view = new HtmlView(window, kHelpPageFrame, scroll_bar_);
  page_view->LoadPage(page.empty() ? kHelpPage : page.c_str());
}

void NC_HelpView::Leave() {
  // The view goes before the scroll bar it was given. The null pointers let the next Enter build
  // again and make a repeated Leave do nothing.
  delete page_view;
  page_view = nullptr;
  delete scroll_bar_;
  scroll_bar_ = nullptr;
}

void NC_InventoryView::Enter() {
  NC_PageView::Enter();
  WINDOW* window = GamePlayWindowOf();
  if (!window || page_view) return;
  page_view = new HtmlView(window, kInventoryPageFrame, nullptr);
  page_view->LoadPage((inventory_url_path + "/index.html").c_str());
}

void NC_InventoryView::Leave() {
  delete page_view;
  page_view = nullptr;
}
