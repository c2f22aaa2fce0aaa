#include "korvan_client/ui/korvangui.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gui/canvas_state.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/window.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/user_interface.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

KorvanGuiList* g_open_popup = nullptr;

// Sound effect 0: the interface's click.
void Click() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(0);
}

// The bevel colours 1 to 4 of the pop-up list, light to dark.
constexpr uint32_t kBevel[5] = {0, 0x30C596, 0x249D87, 0x0C6D5D, 0x005858};
constexpr uint32_t kListFill = 0x4FA189;
constexpr uint32_t kRowHighlight = 0x00D5B8;
constexpr uint32_t kTextHighlighted = 0x050505;
constexpr uint32_t kText = 0x1D464A;
constexpr int32_t kSeparatorHeight = 4;
constexpr int32_t kBlinkSteps = 4;

}  // namespace

KorvanGuiList::KorvanGuiList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value) {
  visible_ = false;
}

KorvanGuiList::~KorvanGuiList() {
  if (g_open_popup == this) g_open_popup = nullptr;
  image_port_.reset();
  image_.reset();
}

KorvanGuiList* KorvanGuiList::GetOpenPopup() { return g_open_popup; }

void KorvanGuiList::SetItems(const char* const* texts, const int32_t* user_data, int32_t count, FONT* font) {
  count = std::clamp(count, 0, texts ? kMaxEntries : 0);
  entries_.clear();
  user_data_.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (texts[i]) entries_.emplace_back(texts[i]);
    else entries_.emplace_back(std::nullopt);
  }
  if (user_data) user_data_.assign(user_data, user_data + count);
  font_ = font;
  row_height_ = font ? font->GetAscent() + font->GetDescent() + 1 : 10;
  if (selection_ >= count) selection_ = -1;
  int32_t height = 4;
  for (int32_t i = 0; i < count; ++i) height += IsSeparator(i) ? kSeparatorHeight : row_height_;
  if (height != frame_.height) {
    SetFrame(RECT{frame_.x, frame_.y, frame_.width, height});
    image_port_.reset();
    image_.reset();
  }
}

void KorvanGuiList::Render() {
  const int32_t w = frame_.width;
  const int32_t h = frame_.height;
  // A list given a new size draws into a picture of that size.
  if (image_ && (image_->NominalWidth() != w || image_->NominalHeight() != h)) {
    image_port_.reset();
    image_.reset();
  }
  if (!image_) {
    DRAW_PORT* screen = USER_INTERFACE::GetScreenDrawPort();
    if (!screen) screen = GetCanvas();
    if (!screen || w <= 0 || h <= 0) return;
    image_.reset(screen->NewPixelMap(w, h, false, 0));
    if (!image_) return;
    image_port_.reset(image_->NewDrawPort(RECT{0, 0, w, h}));
  }
  DRAW_PORT* port = image_port_.get();
  if (!port) return;
  CANVAS_STATE saved(port);
  port->SetFont(font_);
  port->SetForeColor(kListFill);
  port->FillRect(0, 0, w, h);
  auto line = [port](uint32_t colour, int32_t x, int32_t y, int32_t lw, int32_t lh) {
    port->SetForeColor(colour);
    port->FillRect(x, y, lw, lh);
  };
  line(kBevel[1], 0, 0, w, 1);
  line(kBevel[1], 0, 0, 1, h);
  line(kBevel[2], 1, 1, w - 2, 1);
  line(kBevel[2], 1, 1, 1, h - 2);
  line(kBevel[4], 1, h - 1, w - 1, 1);
  line(kBevel[4], w - 1, 1, 1, h - 1);
  line(kBevel[3], 2, h - 2, w - 3, 1);
  line(kBevel[3], w - 2, 2, 1, h - 2);
  const int32_t ix = 2;
  const int32_t iw = w - 4;
  int32_t y = 2;
  const int32_t ascent = font_ ? font_->GetAscent() : 0;
  port->SetTransferMode(kTransferKeyed);
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (IsSeparator(i)) {
      line(kBevel[3], ix + 2, y, iw - 4, 1);
      line(kBevel[4], ix + 1, y + 1, iw - 2, 1);
      line(kBevel[1], ix + 1, y + 2, iw - 2, 1);
      line(kBevel[2], ix + 3, y, iw - 4, 1);
      y += kSeparatorHeight;
      continue;
    }
    // The counter -1 of a list being chosen from counts as odd, like the blink's odd steps.
    if (i == selection_ && confirm_ % 2 != 0) {
      line(kRowHighlight, ix, y, iw, row_height_);
      port->SetForeColor(kTextHighlighted);
    } else {
      port->SetForeColor(kText);
    }
    port->MoveTo(ix + 2, y + ascent);
    port->DrawString(entries_[static_cast<size_t>(i)]->c_str(), -1);
    y += row_height_;
  }
}

void KorvanGuiList::Open() {
  Click();
  confirm_ = -1;
  selection_ = -1;
  Render();
  SetVisible(true, false);
  g_open_popup = this;
  SetCapture(0);
  SetSelected(true, true);
  open_ = true;
}

void KorvanGuiList::Close() {
  open_ = false;
  SetSelected(false, true);
  if (opener_) opener_->SetSelected(false, true);
  ReleaseCapture();
}

void KorvanGuiList::Choose() {
  Click();
  if (selection_ < 0) {
    Close();
    SendEvent(kEventVAL0, -1, kEventNotification);
    return;
  }
  confirm_ = 0;
}

void KorvanGuiList::SelectNext() {
  Click();
  const int32_t n = GetCount();
  if (n == 0) return;
  int32_t i = selection_ + 1;
  if (i < n && IsSeparator(i)) ++i;
  if (i >= n) i = (IsSeparator(0) && n > 1) ? 1 : 0;
  selection_ = i;
  Render();
}

void KorvanGuiList::SelectPrevious() {
  Click();
  const int32_t n = GetCount();
  if (n == 0) return;
  int32_t i = (selection_ < 0 ? n : selection_) - 1;
  if (i >= 0 && IsSeparator(i)) --i;
  if (i < 0) i = (IsSeparator(n - 1) && n > 1) ? n - 2 : n - 1;
  selection_ = i;
  Render();
}

void KorvanGuiList::DrawOpenPopup(DRAW_PORT* port) {
  KorvanGuiList* list = g_open_popup;
  if (!port || !list || !list->image_) return;
  // The frame lies in the list's owner, which need not stand at the screen's corner (an object
  // manager's pop-up lies in its window).
  const RECT& f = list->frame_;
  const POINT origin = list->OwnerOrigin();
  // The screen's port is left as it was found: a keyed mode left behind would make the next
  // frame's opaque drawings (the selected rovers' labels and icons on their black ground)
  // see-through once a list has been open.
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferCopy);
  port->CopyBits(list->image_.get(), 0, 0, origin.x + f.x, origin.y + f.y, f.width, f.height);
}

void KorvanGuiList::Track(POINT point) {
  if (confirm_ >= 0) return;
  int32_t found = -1;
  const RECT inner{frame_.x + 2, frame_.y + 2, frame_.width - 4, frame_.height - 4};
  if (inner.Contains(point) && GetCount() > 0) {
    int32_t y = frame_.y + 2;
    for (int32_t i = 0; i < GetCount(); ++i) {
      const int32_t height = IsSeparator(i) ? kSeparatorHeight : row_height_;
      if (point.y >= y && point.y < y + height) {
        if (!IsSeparator(i)) found = i;
        break;
      }
      y += height;
    }
  }
  if (found == selection_) return;
  selection_ = found;
  Render();
}

void KorvanGuiList::OnLBTD(WIDGET_EVENT*) { Choose(); }

void KorvanGuiList::OnLBTU(WIDGET_EVENT*) {
  if (selection_ >= 0) Choose();
}

void KorvanGuiList::OnMOVE(WIDGET_EVENT* event) { Track(POINT{event->x, event->y}); }

// A list opened by a press follows the pointer while the button is still held, so that releasing
// over an entry chooses it.
void KorvanGuiList::OnDRAG(WIDGET_EVENT* event) { Track(POINT{event->x, event->y}); }

void KorvanGuiList::OnTICK(WIDGET_EVENT*) {
  if (confirm_ < 0) return;
  if (confirm_ < kBlinkSteps) {
    ++confirm_;
    Render();
    return;
  }
  const size_t chosen = static_cast<size_t>(selection_);
  const intptr_t value = chosen < user_data_.size() ? user_data_[chosen] : selection_;
  SendEvent(kEventVAL0, value, kEventNotification);
  Close();
}

void KorvanGuiList::OnKEYD(WIDGET_EVENT* event) {
  if ((event->value & 0xFFFF) == kGuiKeyEscape) {
    Close();
    return;
  }
  // Game keys keep working while a list is open.
  KEY_MAP* custom = FindKeyMap("custom");
  if (!custom) return;
  if (GAME_SCREEN* game = GameScreen())
    game->DispatchGameKey(EventToKeyCode(*event));
  else
    custom->Dispatch(EventToKeyCode(*event), nullptr);
}

void KorvanGuiList::OnCaptureLost() {
  WINDOW* active = GuiGetActiveWindow();
  WIDGET* under = active ? active->WidgetAtPoint(GuiPointerPosition()) : nullptr;
  if (!opener_ || under != opener_) {
    SetSelected(false, false);
    if (opener_) {
      opener_->SetSelected(false, false);
      opener_->InvalidateSelf();
    }
  }
  open_ = false;
  SetVisible(false, true);
  if (g_open_popup == this) g_open_popup = nullptr;
}

KorvanGuiButton::KorvanGuiButton(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, FONT* font, char* buffer,
                                 int32_t capacity, EVENT_HANDLER* listener, intptr_t value)
    : VALUE_WIDGET(owner, style, frame, font, buffer, capacity, listener, value) {}

KorvanGuiButton::KorvanGuiButton(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, POINT normal, POINT active,
                                 FONT* font, char* buffer, int32_t capacity, PIXEL_MAP* art, EVENT_HANDLER* listener,
                                 intptr_t value)
    : VALUE_WIDGET(owner, style, frame, font, buffer, capacity, listener, value),
      art_(art),
      normal_(normal),
      active_(active) {
  SetWholeFrame(true);
}

KorvanGuiButton::~KorvanGuiButton() {
  if (hook_installed_ && GetGlobalKeyHook() == &MovementKeyHook) SetGlobalKeyHook(saved_hook_);
}

void KorvanGuiButton::FillBackground(DRAW_PORT* port, const RECT& rect) {
  if (!art_) {
    VALUE_WIDGET::FillBackground(port, rect);
    return;
  }
  // The style's ground first: where the look's art does not reach, the box shows that ground
  // and never the text it showed before.
  VALUE_WIDGET::FillBackground(port, rect);
  CANVAS_STATE saved(port);
  const bool active = IsSelected() || GuiGetCaptureWidget() == this || hover_;
  const POINT source = active ? active_ : normal_;
  port->SetTransferMode(kTransferCopy);
  port->CopyBits(art_, source.x, source.y, rect.x, rect.y, rect.width, rect.height);
}

void KorvanGuiButton::OnENTR(WIDGET_EVENT*) {
  hover_ = true;
  if (art_) Render();
  InvalidateSelf();
}

void KorvanGuiButton::OnLEAV(WIDGET_EVENT*) {
  hover_ = false;
  if (art_) Render();
  InvalidateSelf();
}

void KorvanGuiButton::OnCaptureGained(intptr_t) {
  SetSelected(true, false);
  Render();
  InvalidateSelf();
  // While the box takes the keys, the keys bound to moving the avatar stay with the box.
  if (!hook_installed_) {
    saved_hook_ = GetGlobalKeyHook();
    hook_installed_ = true;
  }
  SetGlobalKeyHook(&MovementKeyHook);
  SetSelected(true, false);
  Render();
  InvalidateSelf();
  SendEvent(kEventEACQ, 0, kEventNotification);
}

void KorvanGuiButton::OnCaptureLost() {
  if (hook_installed_ && GetGlobalKeyHook() == &MovementKeyHook) SetGlobalKeyHook(saved_hook_);
  hook_installed_ = false;
  SetSelected(false, false);
  Render();
  InvalidateSelf();
}

void KorvanGuiButton::OnKEYD(WIDGET_EVENT* event) {
  if ((event->value & 0xFFFF) == kGuiKeyEscape) {
    KERNEL_LOG("Releasing focus in textbox");
    Click();
    ReleaseCapture();
    if (escape_passes_on_) HandleEvent(event);
    return;
  }
  VALUE_WIDGET::OnKEYD(event);
}

KorvanGuiTextBox::KorvanGuiTextBox(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, POINT normal,
                                   POINT active, FONT* font, char* buffer, int32_t capacity, PIXEL_MAP* art,
                                   EVENT_HANDLER* listener, intptr_t value)
    : KorvanGuiButton(owner, style, frame, normal, active, font, buffer, capacity, art, listener, value),
      font_(font) {}

int32_t KorvanGuiTextBox::SetText(const char* text) {
  // The prompt leaves the line room to type and shows from its start: it takes at most half of
  // what the box holds and half of the line's width (a recipient's name of hundreds of letters
  // would otherwise fill the line, and the caret after it would scroll the prompt's start out of
  // sight). A longer prompt loses letters before its closing marks (the chat line's ": ").
  prompt_ = text ? text : "";
  const size_t most = static_cast<size_t>(std::max(MaxLength() / 2, 0));
  const int32_t room = ContentRect().width / 2;
  auto too_long = [&] {
    return prompt_.size() > most || (font_ && font_->GetTextWidth(prompt_.c_str(), -1, 0) > room);
  };
  size_t marks = 0;
  while (marks < prompt_.size()) {
    const auto c = static_cast<unsigned char>(prompt_[prompt_.size() - 1 - marks]);
    if (!std::ispunct(c) && !std::isspace(c)) break;
    ++marks;
  }
  while (!prompt_.empty() && too_long()) {
    if (marks >= prompt_.size()) marks = prompt_.size() - 1;
    prompt_.erase(prompt_.size() - 1 - marks, 1);
  }
  SetEditStart(static_cast<int32_t>(prompt_.size()));
  return VALUE_WIDGET::SetText(prompt_.c_str(), -1);
}

void KorvanGuiTextBox::SetCapture(intptr_t argument) {
  WIDGET::SetCapture(argument);
  // The caret goes after the text (which starts with the prompt): a line left half typed by
  // Escape goes on where it stopped.
  SetCaret(GetLength(), GetLength());
}

KorvanGuiCampMark::KorvanGuiCampMark(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value) {
  art_ = LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\campmarks.bmp", varnel_art_flag != 0, true, 0);
}

KorvanGuiCampMark::~KorvanGuiCampMark() { delete art_; }

void KorvanGuiCampMark::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || IntersectRect(rect, frame_).IsEmpty()) return;
  POINT origin{frame_.x, frame_.y};
  // The lower half of the art is the hover look.
  if (art_ && GuiGetHoverWidget() == this) origin.y += art_->NominalHeight() / 2;
  TileBitmap(art_, origin, port, frame_);
  if (!label_) return;
  port->SetFont(InterfaceFonts().arial10);
  port->SetTextStyle(0);
  port->SetForeColor(0xBEBEBE);
  port->SetTransferMode(kTransferKeyed);
  port->DrawStringInRect(frame_, 0, 0, 0, label_, -1);
}

void KorvanGuiCampMark::OnLBTD(WIDGET_EVENT* event) {
  grab_ = event->y - frame_.y;
  SetCapture(static_cast<intptr_t>(event->code));
}

void KorvanGuiCampMark::OnDRAG(WIDGET_EVENT* event) { SendEvent(kEventVAL0, event->y - grab_, 0); }

void KorvanGuiCampMark::OnLBTU(WIDGET_EVENT*) { ReleaseCapture(); }
