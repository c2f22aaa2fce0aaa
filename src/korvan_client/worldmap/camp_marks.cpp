/*
 * Keeps the player's camp marks as row widgets and turns them into script text when they are
 * saved. The rows themselves are the data: their front-to-back order under the content widget is
 * the order on screen and in the file. Clicks and scrolling arrive as events at one listener
 * method, which adds, deletes or moves rows and then calls the layout step that restacks them and
 * limits the scroll position. The list's owner has to be the world map window for the add button
 * and the refresh of a clicked mark to find a camp record.
 */
#include "korvan_client/worldmap/camp_marks.h"

#include <cstdio>
#include <string>

#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "gui/scroll_bar.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/worldmap/world_view.h"
#include "shared_kernel/tcl_interp.h"

namespace {

constexpr int32_t kButtonHeight = 14;
constexpr int32_t kScrollWidth = 9;
// The least room between a mark's camp number and its owner's name.
constexpr int32_t kNameGap = 6;

void PlayClick() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(69);
}

}  // namespace

uint32_t CampMarkColour(int32_t corporation, bool selected) {
  switch (corporation) {
    case 1: return selected ? 0xFF0000 : 0xCD0000;
    case 2: return selected ? 0xFFFF00 : 0xCDCD00;
    case 3: return selected ? 0x00FF00 : 0x00CD00;
    case 4: return selected ? 0x0080FF : 0x004ECD;
    default: return selected ? 0x00FF00 : 0x7BC87B;
  }
}

std::string CampMarksFileName(const std::string& user_name) {
  std::string safe;
  // Reading the bytes as unsigned puts those above 127 outside every kept range. Each replaced
  // byte gives one '_', so "a.b/c" becomes "../a_b_cmarks.tcl".
  for (unsigned char c : user_name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    safe += kept ? static_cast<char>(c) : '_';
  }
  return "../" + safe + "marks.tcl";
}

// The argument order is camp, region, name, corporation, and the newline ends the command, so that
// lines can simply be joined into a script.
std::string CampMarkLine(int32_t camp, int32_t region, const std::string& name, int32_t corporation) {
  return "add_campmark " + std::to_string(camp) + " " + std::to_string(region) + " " + tcl::QuoteBytes(name) +
         " " + std::to_string(corporation) + "\n";
}

// A null owner name becomes an empty one. The name is cut to 17 bytes here, so any later
// comparison with a full name has to cut that one too.
CampMarkRow::CampMarkRow(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, int32_t camp_id,
                         int32_t region_number, const char* owner_name, int32_t corporation_code)
    : WIDGET(owner, frame, listener, 0),
      camp(camp_id),
      region(region_number),
      name(std::string(owner_name ? owner_name : "").substr(0, kMaxName)),
      corporation(corporation_code) {}

// The list may delete this row while it handles the event, so nothing here may use the row after
// the send.
void CampMarkRow::OnLBTD(WIDGET_EVENT*) { SendEvent(CampMarksList::kEventSelectMark, reinterpret_cast<intptr_t>(this), kEventNotification); }

void CampMarkRow::Draw(DRAW_PORT* port, RECT rect) {
  const RECT frame = GetFrame();
  if (IntersectRect(frame, rect).IsEmpty()) return;
  if (IsSelected()) {
    port->SetForeColor(0x3D643D);
    port->FillRect(frame.x, frame.y, frame.width, frame.height);
  }
  // The port is shared with whatever is drawn next, so its font and transfer mode are saved here
  // and put back at the end.
  FONT* saved = port->GetFont();
  if (InterfaceFonts().arial9) port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(CampMarkColour(corporation, IsSelected()));
  const int32_t saved_mode = port->GetTransferMode();
  port->SetTransferMode(kTransferKeyed);
  char text[32];
  std::snprintf(text, sizeof text, "Camp%d", static_cast<int>(camp));
  port->DrawStringInRect(frame, 1, 0, 0, text, -1);
  // The owner's name ends at the row's right edge and keeps clear of the camp number: a name
  // wider than that room shows the letters that fit.
  std::string shown = name;
  if (FONT* font = port->GetFont()) {
    // In a row 150 wide with a camp number 40 wide, the name gets 150 - 40 - 6 = 104. Letters are
    // dropped from the end until it fits; if the room is negative, the loop stops at the empty
    // string.
    const int32_t room = frame.width - font->GetTextWidth(text, -1, 0) - kNameGap;
    while (!shown.empty() && font->GetTextWidth(shown.c_str(), -1, 0) > room) shown.pop_back();
  }
  port->DrawStringInRect(frame, 2, 0, 0, shown.c_str(), -1);
  port->SetTransferMode(saved_mode);
  port->SetFont(saved);
}

CampMarksList::CampMarksList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value) {
  // The shared art must be acquired before the scroll bar below takes its slider sheet; the
  // destructor holds the matching release.
  AcquirePdaArt();
  art_.reset(LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\add_delete.BMP", varnel_art_flag != 0, false, 0));
  add_ = new BitmapButton(this, RECT{0, 0, 80, kButtonHeight}, art_.get(), POINT{0, 0}, POINT{0, 14}, POINT{0, 28},
                          POINT{0, 14}, POINT{0, 0}, "Add Selected Camp to Campmarks", ListenerFace(), kAddButton);
  remove_ = new BitmapButton(this, RECT{80, 0, 81, kButtonHeight}, art_.get(), POINT{80, 0}, POINT{80, 14},
                             POINT{80, 28}, POINT{80, 14}, POINT{80, 0}, "Remove Selected Entry from Campmarks",
                             ListenerFace(), kRemoveButton);
  // The rows stand in a content widget that scrolling moves up and down behind a fixed view of the
  // rows' area, which shows and hands clicks to no row outside it.
  viewport_ = new CLIP_CONTAINER(this, RECT{0, kButtonHeight, frame.width - 10, frame.height - kButtonHeight},
                                 ListenerFace(), 0);
  content_ = new CONTAINER_WIDGET(viewport_, RECT{0, 0, frame.width - 10, frame.height - kButtonHeight},
                                  ListenerFace(), 0);
  // The bar is drawn from the shared PDA art, as the client's other lists draw theirs: a player
  // sees that the marks go on below and where to scroll them.
  const RECT bar{frame.width - kScrollWidth, kButtonHeight, kScrollWidth, frame.height - kButtonHeight};
  scroll_bar_ = new UI_ScrollList(this, bar, SCROLL_MARGINS{}, GetPdaArt().slider, kScrollListScheme, 1,
                                  ListenerFace(), kScrollBar);
  // One line step moves the list by exactly one row.
  scroll_bar_->SetLineStep(CampMarkRow::kHeight);
  Layout();
}

CampMarksList::~CampMarksList() {
  // The text is built from the row widgets, so saving has to come while they still exist, before
  // the base class is torn down.
  Save();
  ReleasePdaArt();
}

// Gives null when the owner is no WorldView, so callers test the result.
WorldView* CampMarksList::View() const { return dynamic_cast<WorldView*>(GetOwnerWidget()); }

std::vector<CampMarkRow*> CampMarksList::Rows() const {
  // Walks the content's children from the front one backwards; the front child is the top row.
  std::vector<CampMarkRow*> rows;
  for (WIDGET* child = content_ ? content_->FrontChild() : nullptr; child; child = CHILD_OWNER::Behind(child))
    if (auto* row = dynamic_cast<CampMarkRow*>(child)) rows.push_back(row);
  return rows;
}

void CampMarksList::SetAddEnabled(bool enabled) {
  if (add_) add_->SetEnabled(enabled, true);
}

void CampMarksList::Add(int32_t camp, int32_t region, const char* name, int32_t corporation, bool below) {
  // The region identifies a mark: a second one for the same region is dropped, even if its camp
  // number or owner differs. To replace a mark, delete the old row first.
  for (CampMarkRow* row : Rows())
    if (row->region == region) return;
  auto* row = new CampMarkRow(content_, RECT{0, 0, content_->GetFrame().width, CampMarkRow::kHeight}, ListenerFace(),
                              camp, region, name, corporation);
  if (below) row->SendToBack();
  Layout();
  InvalidateSelf();
}

void CampMarksList::PlaceChildren() {
  const RECT frame = GetFrame();
  if (add_) add_->SetFrame(RECT{0, 0, 80, kButtonHeight});
  if (remove_) remove_->SetFrame(RECT{80, 0, 81, kButtonHeight});
  if (scroll_bar_)
    scroll_bar_->SetFrame(RECT{frame.width - kScrollWidth, kButtonHeight, kScrollWidth, frame.height - kButtonHeight});
  if (viewport_) viewport_->SetFrame(RECT{0, kButtonHeight, frame.width - 10, frame.height - kButtonHeight});
  if (content_) {
    // Only the size changes here. The scroll offset in y is kept, and the layout step then brings
    // it back into range.
    const RECT content = content_->GetFrame();
    content_->SetFrame(RECT{0, content.y, frame.width - 10, frame.height - kButtonHeight});
  }
}

// Stacks the rows, then limits the scroll offset and tells the bar the new range. It has to run
// after any change to the rows or the size.
void CampMarksList::Layout() {
  if (!content_) return;
  int32_t y = 0;
  for (CampMarkRow* row : Rows()) {
    row->SetFrame(RECT{0, y, content_->GetFrame().width, CampMarkRow::kHeight});
    y += CampMarkRow::kHeight;
  }
  // The content's top within the view: 0 unscrolled, up to the rows' overflow above it.
  const int32_t visible = GetFrame().height - kButtonHeight;
  const int32_t total = y;
  RECT content = content_->GetFrame();
  int32_t top = content.y;
  // With 100 visible and ten rows, total is 120 and top may run from -20 to 0, so an offset of -30
  // becomes -20. With five rows the lower limit would be 100 - 60 = 40, which the next test pulls
  // back to 0.
  if (top < visible - total) top = visible - total;
  if (top > 0) top = 0;
  if (total <= visible) top = 0;
  content.y = top;
  // The content is never shorter than the view, even with no rows.
  content.height = total > visible ? total : visible;
  content_->SetFrame(content);
  if (scroll_bar_) scroll_bar_->SetScrollRange(0, total > visible ? total : visible, visible, true, false);
  if (add_) add_->SetFrame(RECT{0, 0, 80, kButtonHeight});
  if (remove_) remove_->SetFrame(RECT{80, 0, 81, kButtonHeight});
}

void CampMarksList::SetFrame(const RECT& rect) {
  // The base class takes the new frame first, because both following steps read the size back
  // through GetFrame.
  CONTAINER_WIDGET::SetFrame(rect);
  PlaceChildren();
  Layout();
}

void CampMarksList::Draw(DRAW_PORT* port, RECT rect) { CONTAINER_WIDGET::Draw(port, rect); }

// Moves the selection to the clicked row and shows its camp, then compares the mark with the map's
// current record. A stale mark is replaced, which leaves nothing selected.
void CampMarksList::OnRowClicked(CampMarkRow* row) {
  PlayClick();
  if (selected_) selected_->SetSelected(false, true);
  selected_ = row;
  row->SetSelected(true, true);
  WorldView* view = View();
  if (view) {
    view->ShowCamp(static_cast<uint32_t>(row->region));
    const auto& record = view->GetRecord();
    // The record may belong to another region, so that is checked first. The owner is cut to the
    // row's length; otherwise a name over 17 bytes would look changed at each click.
    if (record && record->region_number == static_cast<uint32_t>(row->region) &&
        (record->owner.substr(0, CampMarkRow::kMaxName) != row->name ||
         static_cast<int32_t>(record->camp_number) != row->camp || record->corporation != row->corporation)) {
      // The mark is refreshed from the camp's current data and moves to the top.
      selected_ = nullptr;
      // The row goes before the new one is added, since Add refuses a region that is still marked.
      // The record supplies all the new values, so nothing is read from the deleted row.
      delete row;
      Add(static_cast<int32_t>(record->camp_number), static_cast<int32_t>(record->region_number),
          record->owner.c_str(), record->corporation);
    }
  }
  Layout();
  InvalidateSelf();
}

// Row clicks are told by their event code, the bar and buttons by the value of the widget that
// sent the event. Anything else goes on to the ordinary handler.
int32_t CampMarksList::OnListenerEvent(WIDGET_EVENT* event) {
  if (event->code == kEventSelectMark) {
    if (auto* row = dynamic_cast<CampMarkRow*>(event->source)) OnRowClicked(row);
    return 0;
  }
  if (event->code != kEventVAL0 || !event->source) return HandleEvent(event);
  switch (event->source->GetValue()) {
    case kScrollBar: {
      // The bar counts down from the top while the content moves up, hence the sign: a value of 24
      // puts the content at -24, two rows above the view. An unchanged position is skipped.
      const int32_t top = -static_cast<int32_t>(event->value);
      RECT content = content_->GetFrame();
      if (content.y != top) {
        content.y = top;
        content_->SetFrame(content);
        Layout();
        InvalidateSelf();
      }
      break;
    }
    case kAddButton: {
      PlayClick();
      WorldView* view = View();
      // With no camp record on the map, the button clicks but adds nothing.
      if (view && view->GetRecord()) {
        const auto& record = *view->GetRecord();
        Add(static_cast<int32_t>(record.camp_number), static_cast<int32_t>(record.region_number), record.owner.c_str(),
            record.corporation);
      }
      Layout();
      InvalidateSelf();
      break;
    }
    case kRemoveButton:
      PlayClick();
      if (selected_) {
        delete selected_;
        // The pointer is cleared with the row, or the next click would deselect a deleted widget.
        selected_ = nullptr;
      }
      Layout();
      InvalidateSelf();
      break;
    default: break;
  }
  return 0;
}

// The user name is read at the moment of saving, so it decides which file is written.
void CampMarksList::Save() { SaveTo(CampMarksFileName(SIMULATION::user_name)); }

void CampMarksList::SaveTo(const std::string& file_name) {
  // Made whole, then put in place in one step: a crash never leaves the player half the marks.
  std::string text;
  // Rows are written from the top, which is why reading them back adds each one below the last. An
  // empty list still saves an empty text, so removed marks do not return.
  for (CampMarkRow* row : Rows()) text += CampMarkLine(row->camp, row->region, row->name, row->corporation);
  KV_SavePlayerFile(file_name.c_str(), text);
}
