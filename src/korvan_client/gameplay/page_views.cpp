// The help and inventory views of the game-play screen: each shows its pages in an HtmlView on
// the game-play window, beside the control panel.
#include <string>

#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/gui_style.h"
#include "gui/scroll_bar.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/browser/html_host.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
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

// The picture behind a page's scroll bar: the slider bitmap over its whole strip. The bar's art
// leaves its track's middle to what lies behind, and nothing else behind it on the game-play
// window repaints that column: the picture is drawn there each time the bar is, so a thumb that
// moved on leaves no picture of itself behind. Without its bitmap it lays the track's own dark.
class SLIDER_PICTURE_STYLE : public GUI_STYLE {
 public:
  explicit SLIDER_PICTURE_STYLE(PIXEL_MAP* picture) : GUI_STYLE(0, 0, kTrackGround, kTrackGround), picture_(picture) {}
  // Within the port's clip only: a repaint of another part of the window draws every child, and
  // the picture must not cover the bar outside what is being repainted.
  void DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t /*state*/) override {
    const RECT area = IntersectRect(rect, port->GetClip());
    if (area.IsEmpty()) return;
    if (picture_) {
      // Drawn with its colour key, as it was loaded.
      const int32_t mode = port->GetTransferMode();
      port->SetTransferMode(kTransferKeyed);
      TileBitmap(picture_, POINT{rect.x, rect.y}, port, area);
      port->SetTransferMode(mode);
      return;
    }
    port->SetForeColor(background_colour);
    port->FillRect(area.x, area.y, area.width, area.height);
  }

 private:
  static constexpr uint32_t kTrackGround = 0x0C1C16;  // the dark inside the track's caps
  PIXEL_MAP* picture_;
};

// The slider picture: a picture only, which takes no pointer (a click on a bar that scrolls
// nothing goes where it went without it).
class SliderPicture : public StaticWidget {
 public:
  SliderPicture(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* picture)
      : StaticWidget(owner, &style_, frame, nullptr, 0), style_(picture) {
    SetEnabled(false, false);
  }

 private:
  SLIDER_PICTURE_STYLE style_;
};

// The scroll bar of the page views, drawn from the shared slider art over the slider picture,
// which shows and hides with it.
class HelpScrollBar : public UI_ScrollList {
 public:
  HelpScrollBar(CHILD_OWNER* owner, const RECT& frame, WIDGET* picture)
      : UI_ScrollList(owner, frame, SCROLL_MARGINS{}, GetPdaArt().slider, kScrollListScheme, 1, nullptr, 0),
        picture_(picture) {}
  void SetVisible(bool show, bool invalidate) override {
    UI_ScrollList::SetVisible(show, invalidate);
    if (picture_) picture_->SetVisible(show, invalidate);
  }

 private:
  WIDGET* picture_;
};

// The scroll bar of a page over the strip of the game-play window beside it, with the slider
// picture behind it: the picture first, so that the bar is drawn over it and takes the clicks.
void MakeScrollStrip(WINDOW* window, const RECT& strip, PAGE_WIDGETS& widgets) {
  AcquirePdaArt();
  widgets.slider_bitmap.reset(LoadInterfaceArt("art\\slider_back.bmp", true, 0));
  widgets.slider_picture = new SliderPicture(window, strip, widgets.slider_bitmap.get());
  widgets.slider_picture->SetSelected(true, true);
  widgets.scroll_bar = new HelpScrollBar(window, strip, widgets.slider_picture);
}

// The help page and the scroll bar beside it on the game-play window, with `top_inset` kept above
// the page's first line; none without the window.
void MakeHelpPage(int top_inset, PAGE_WIDGETS& widgets) {
  WINDOW* window = GamePlayWindowOf();
  if (!window) return;
  MakeScrollStrip(window, HelpScrollFrame(top_inset), widgets);
  widgets.page = new HtmlView(window, kHelpPageFrame, widgets.scroll_bar);
  widgets.page->SetInsets(top_inset, kPageBottomInset);
}

void LoadInto(HtmlView* page, const char* url) {
  if (page) page->LoadPage(url);
}

}  // namespace

void PAGE_WIDGETS::ClearDocument() {
  if (page) page->Host()->Clear();
}

void PAGE_WIDGETS::Unload() {
  if (load_count <= 0 || --load_count > 0) return;
  delete page;
  page = nullptr;
  if (scroll_bar) ReleasePdaArt();
  delete scroll_bar;
  scroll_bar = nullptr;
  delete slider_picture;
  slider_picture = nullptr;
  slider_bitmap.reset();
}

void NC_HelpView::MakePage() { MakeHelpPage(kPageTopInset, page_widgets); }

void NC_HelpView::Load() {
  NC_PageView::Load();
  LoadInto(Page(), page.empty() ? kHelpPage : page.c_str());
}

// The first-person help page has no mode panel over it: its first line keeps only the page's
// least room from the top.
void FP_HelpView::Load() {
  FirstPersonView::Load();
  if (page_widgets.Load()) MakeHelpPage(kFirstPersonPageTopInset, page_widgets);
  LoadInto(page_widgets.page, kHelpPage);
  if (GamePlayState* state = GetGamePlayState()) state->ShowModePanel(false);
}

void FP_HelpView::Leave() {
  page_widgets.ClearDocument();
  saved_camera.PutBack();
}

void FP_HelpView::Unload() { page_widgets.Unload(); }

void NC_InventoryView::MakePage() {
  WINDOW* window = GamePlayWindowOf();
  if (!window) return;
  // The inventory's pages fill the view; a page longer than the view (a help page its links lead
  // to) gets the help page's bar beside it, which it could not be read to its end without.
  MakeScrollStrip(window, HelpScrollFrame(kPageTopInset), page_widgets);
  page_widgets.scroll_bar->SetVisible(false, false);
  page_widgets.page = new HtmlView(window, kInventoryPageFrame, page_widgets.scroll_bar);
  page_widgets.page->ShowScrollBarOnlyForLongPages();
  page_widgets.page->SetInsets(kPageTopInset, kPageBottomInset);
}

void NC_InventoryView::Load() {
  NC_PageView::Load();
  LoadInto(Page(), (inventory_url_path + "/index.html").c_str());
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
  GamePlayState* state = GetGamePlayState();
  if (!state) return;
  const int32_t mode = SIMULATION::command_mode;
  state->ShowModePanel(mode != 0 && mode != 6);
}

void NC_InventoryView::OpenPage(const KV_REFERENCE& object) {
  if (!Page()) return;
  const std::string url = InventoryPageUrl(inventory_url_path, GetInfoPageName(AsJitter(object)));
  if (!url.empty()) Page()->LoadPage(url.c_str());
}
