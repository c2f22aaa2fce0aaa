// The help and inventory views of the game-play screen: each shows its pages in an HtmlView on
// the game-play window, beside the control panel.
#include <string>

#include "gui/draw_port.h"
#include "gui/gui_style.h"
#include "gui/scroll_bar.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/browser/html_host.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/named_object_registry.h"

namespace {

// The pages and the help page's bar end where the view shows them: at the top of the control
// panel's strip, which is drawn over the view's bottom rows. A page reaching below it would hide
// its last lines, and the bar its lower arrow, under the strip.
constexpr int kPageHeight = gameplay_layout::kPdaTop.y;
constexpr RECT kHelpPageFrame{0, 0, 438, kPageHeight};
// The help page's bar beside it, from `top` down: below the mode panel where the panel lies over
// the page, so that the bar's upper arrow and its thumb at the page's start show.
constexpr RECT HelpScrollFrame(int top) { return RECT{438, top, 9, kPageHeight - top}; }
constexpr RECT kInventoryPageFrame{0, 0, 447, kPageHeight};
const char* const kHelpPage = "file://html/corpnet/Korvan_help.html";
// The page views' room above and below a page: the top keeps the first line below the mode
// panel, which lies over the page's top.
constexpr int kPageTopInset = gameplay_layout::kModePanel.height;
constexpr int kPageBottomInset = HtmlView::kInset;
constexpr int kFirstPersonPageTopInset = 0;

WINDOW* GamePlayWindowOf() {
  GamePlayState* state = GetGamePlayState();
  return state ? state->hud_window : nullptr;
}

// Whether one step of a page name could leave the folder it is read in.
bool LeavesFolder(const std::string& step) { return step == ".."; }

}  // namespace

std::string GetInfoPageName(const KV_JITTER* object) {
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  const char* page = prototype ? prototype->Get("info_page") : nullptr;
  return page ? std::string(page) : std::string();
}

std::string InventoryPageUrl(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder + "/";
  std::string page;
  page.reserve(name.size());
  std::string step;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '/';
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == ':' || c == '%') return {};
    if (c == '/' || c == '\\') {
      if (i == 0 || LeavesFolder(step)) return {};
      step.clear();
      if (i < name.size()) page += '/';
      continue;
    }
    step += c;
    page += c;
  }
  return folder + "/" + page;
}

namespace {

// The help page's scroll bar. The bar's art leaves its track's middle to what lies behind, and
// nothing behind it on the game-play window repaints that column: the bar lays the track's own
// dark there first, so a thumb that moved on leaves no picture of itself behind.
class HelpScrollBar : public UI_ScrollList {
 public:
  HelpScrollBar(CHILD_OWNER* owner, const RECT& frame)
      : UI_ScrollList(owner, frame, SCROLL_MARGINS{}, GetPdaArt().slider, kScrollListScheme, 1, nullptr, 0) {}
  void Draw(DRAW_PORT* port, RECT rect) override {
    const RECT under = IntersectRect(frame_, rect);
    if (under.IsEmpty()) return;
    port->SetForeColor(kTrackGround);
    port->FillRect(under.x, under.y, under.width, under.height);
    UI_ScrollList::Draw(port, rect);
  }

 private:
  static constexpr uint32_t kTrackGround = 0x0C1C16;  // the dark inside the track's caps
};

// The help page and the scroll bar beside it on the game-play window, the page opening `url`
// with `top_inset` kept above its first line; none without the window.
HtmlView* MakeHelpPage(int top_inset, const char* url, SCROLL_BAR** scroll_bar) {
  WINDOW* window = GamePlayWindowOf();
  if (!window) return nullptr;
  // The bar beside the page draws its whole strip from the shared slider art, so nothing of the
  // view shown before stays beside the page.
  AcquirePdaArt();
  *scroll_bar = new HelpScrollBar(window, HelpScrollFrame(top_inset));
  auto* page_view = new HtmlView(window, kHelpPageFrame, *scroll_bar);
  page_view->SetInsets(top_inset, kPageBottomInset);
  page_view->LoadPage(url);
  return page_view;
}

void DestroyHelpPage(HtmlView** page_view, SCROLL_BAR** scroll_bar) {
  delete *page_view;
  *page_view = nullptr;
  if (*scroll_bar) ReleasePdaArt();
  delete *scroll_bar;
  *scroll_bar = nullptr;
}

}  // namespace

void NC_HelpView::Enter() {
  NC_PageView::Enter();
  if (page_view) return;
  page_view = MakeHelpPage(kPageTopInset, page.empty() ? kHelpPage : page.c_str(), &scroll_bar_);
}

void NC_HelpView::Leave() {
  DestroyHelpPage(&page_view, &scroll_bar_);
  NC_PageView::Leave();
}

// The first-person help page has no mode panel over it: its first line keeps only the page's
// least room from the top.
void FP_HelpView::MakePage() {
  if (!page_view) page_view = MakeHelpPage(kFirstPersonPageTopInset, kHelpPage, &scroll_bar_);
}

void FP_HelpView::Leave() {
  DestroyHelpPage(&page_view, &scroll_bar_);
  saved_camera.PutBack();
}

void NC_InventoryView::Load() {
  NC_PageView::Load();
  GamePlayState* state = GetGamePlayState();
  if (!state) return;
  const int32_t mode = SIMULATION::command_mode;
  state->ShowModePanel(mode != 0 && mode != 6);
}

void NC_InventoryView::Enter() {
  NC_PageView::Enter();
  WINDOW* window = GamePlayWindowOf();
  if (!window || page_view) return;
  // The inventory's pages fill the view; a page longer than the view (a help page its links lead
  // to) gets the help page's bar beside it, which it could not be read to its end without.
  AcquirePdaArt();
  scroll_bar_ = new HelpScrollBar(window, HelpScrollFrame(kPageTopInset));
  scroll_bar_->SetVisible(false, false);
  page_view = new HtmlView(window, kInventoryPageFrame, scroll_bar_);
  page_view->ShowScrollBarOnlyForLongPages();
  page_view->SetInsets(kPageTopInset, kPageBottomInset);
  page_view->LoadPage((inventory_url_path + "/index.html").c_str());
  // The page of the object of interest replaces the first page.
  if (SIMULATION::pointer_object.GetState() == KV_RESOLVABLE::kResolved) {
    OpenPage(SIMULATION::pointer_object);
  } else if (SIMULATION::selection.Size() != 0) {
    for (const KV_REFERENCE& member : SIMULATION::selection) OpenPage(member);
  } else if (auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player))) {
    for (const KV_REFERENCE& item : player->_backpack) {
      KV_JITTER* object = AsJitter(item);
      if (!object || object->GetId().GetType() != OBJECT_TYPE_HOVERBOARD) continue;
      OpenPage(item);
      break;
    }
  }
}

void NC_InventoryView::OpenPage(const KV_REFERENCE& object) {
  if (!page_view) return;
  const std::string url = InventoryPageUrl(inventory_url_path, GetInfoPageName(AsJitter(object)));
  if (!url.empty()) page_view->LoadPage(url.c_str());
}

void NC_InventoryView::Leave() {
  DestroyHelpPage(&page_view, &scroll_bar_);
  NC_PageView::Leave();
}
