/*
 * Keeps the rows of one chat recipient list, draws them and turns their state into the recipients
 * of a chat line. Each row sits in an inner container that slides behind the list's clip as the
 * scroll bar moves, and a click on a row changes its mute or its choice. Lookups, summaries, the
 * saved shout list and sending work from Entries(), which reads the rows afresh from the child
 * list, so no second record of them has to be kept in step. Whatever adds, removes or empties rows
 * must end in Relayout(), which restacks them and sets the scroll range. SendLine() builds the
 * recipient set and hands it to the owning ChatPanel for delivery.
 */
#include "korvan_client/comm/chat_recipient_list.h"

#include <algorithm>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/comm/gui_console.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"

namespace {
constexpr size_t kShownNameLength = 16;
constexpr int32_t kMuteBoxHeight = 10;
constexpr int32_t kMutedBoxWidth = 7;
constexpr uint8_t kHiddenAbove = 100;
constexpr uint32_t kAbsentColour = 0xa6a6a6;

// Climbs two levels, from the row to the inner container and on to the list. Gives null when
// either is absent or the outer owner is of another type, so callers must test the result.
ChatRecipientList* OwningList(WIDGET* row) {
  CONTAINER_WIDGET* container = row->GetOwnerWidget();
  return container ? dynamic_cast<ChatRecipientList*>(container->GetOwnerWidget()) : nullptr;
}

// The log-in name stands in a comment line: a line break or a backslash there would end the
// comment or join the next line to it.
std::string CommentSafe(const std::string& text) {
  std::string safe = text;
  for (char& c : safe)
    if (c == '\n' || c == '\r' || c == '\\' || c == '\x1a') c = ' ';
  return safe;
}
}  // namespace

ChatRecipientEntry::ChatRecipientEntry(CHILD_OWNER* container, const RECT& frame, const std::string& name,
                                       const KV_OBJECT_ID& id, const std::string& text2, uint8_t status,
                                       bool muted, uint8_t same_corporation, EVENT_HANDLER* listener,
                                       uint8_t present, int32_t corporation)
    : WIDGET(container, frame, listener, 0),
      muted_(muted ? 1 : 0),
      same_corporation_(same_corporation),
      present_(present),
      name_(name),
      id_(id),
      text2_(text2),
      status_(status),
      corporation_(corporation) {
  // Status 100 still shows and 101 is hidden. A hidden row takes no height in Relayout() but stays
  // in Entries(), so lookups, sending and saving still cover it.
  if (status > kHiddenAbove) visible_ = false;
}

// Absence comes before corporation: an absent row is grey whatever its corporation, and codes
// without a case of their own share the default colour.
uint32_t ChatRecipientEntry::RowColour() const {
  if (!present_) return kAbsentColour;
  switch (corporation_) {
    case 1: return 0x9d0f0f;
    case 2: return 0xe6b711;
    case 3: return 0x2e9c00;
    case 4: return 0x2d6b85;
    case 7: return 0xc800c8;
    case 8: return 0xffffff;
    default: return 0xc40c06;
  }
}

// A click left of kMuteBoxWidth toggles the mute and leaves the choice alone; further right it
// changes the choice. A plain click clears the other present rows first, while one with Control
// held adds or removes this row only.
void ChatRecipientEntry::OnLBTD(WIDGET_EVENT* event) {
  if (event->x - frame_.x < kMuteBoxWidth) {
    muted_ = muted_ ? 0 : 1;
    GuiConsoleMute(muted_ != 0, name_.c_str());
  } else {
    const bool control = (GetModifierKeys() & kGuiControl) != 0;
    // Must be read before UnchooseAll(), which clears this row as well: without it, a plain click
    // on a chosen row would choose it again instead of releasing it.
    const bool was_chosen = chosen_;
    if (!control)
      if (ChatRecipientList* list = OwningList(this)) list->UnchooseAll();
    chosen_ = !was_chosen && present_;
    // The input line's prompt names the recipients.
    if (GAME_SCREEN* game = GameScreen()) game->UpdateChatHeader();
  }
  InvalidateSelf();
}

void ChatRecipientEntry::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  const uint32_t colour = RowColour();
  if (PIXEL_MAP* sound = GetPdaArt().sound) {
    port->SetTransferMode(kTransferKeyed);
    // The picture is copied from its left edge in both states; a muted row merely takes the first
    // 7 columns of it.
    port->CopyBits(sound, 0, 0, frame_.x, frame_.y, muted_ ? kMutedBoxWidth : kMuteBoxWidth, kMuteBoxHeight);
  }
  const bool marked = chosen_ && present_;
  if (marked) {
    port->SetForeColor(colour);
    port->FillRect(frame_.x + kMuteBoxWidth, frame_.y, frame_.width - kMuteBoxWidth, kMuteBoxHeight);
  }
  // The name turns black on a marked row because the bar behind it was just filled with the row's
  // own colour.
  port->SetForeColor(marked ? 0x000000 : colour);
  port->SetTransferMode(kTransferKeyed);
  // Cuts the drawn text only, counting bytes; matching, summaries and saving use the whole name.
  const std::string shown = name_.substr(0, kShownNameLength);
  // In the interface's small face, which fits the 12-unit row and sixteen letters beside the mute
  // box (the screen's 12-point face is taller than the row and wider than the list).
  CANVAS_STATE saved(port);
  if (InterfaceFonts().arial9) port->SetFont(InterfaceFonts().arial9);
  // The name's top at the row's top, 15 right of its left edge (the pen of a plain string stands
  // on the baseline, which would lift the name into the row above).
  port->DrawStringInRect(RECT{frame_.x + 15, frame_.y, frame_.width - 15, frame_.height}, kAlignLeft | kAlignTop, 0, 0,
                         shown.c_str(), -1);
}

ChatRecipientList::ChatRecipientList(CHILD_OWNER* panel, const RECT& frame, const char* name, uint8_t kind,
                                     EVENT_HANDLER* listener, intptr_t command)
    : CLIP_CONTAINER(panel, frame, listener, command), name_(name ? name : ""), kind_(kind) {
  // The PDA art has to be held before the scroll bar is made from its slider picture. Relayout()
  // at the end uses both the container and the bar, so it can run only once they exist.
  AcquirePdaArt();
  entries_ = new CONTAINER_WIDGET(this, RECT{0, 0, frame.width, frame.height}, nullptr, 0);
  scroll_ = new UI_ScrollList(this, RECT{frame.width - kScrollWidth, 0, kScrollWidth, frame.height}, SCROLL_MARGINS{},
                              GetPdaArt().slider, kScrollListScheme, 1, InputFace(), 0);
  scroll_->SetLineStep(ChatRecipientEntry::kHeight);
  Relayout();
}

ChatRecipientList::~ChatRecipientList() {
  // The rows and the bar go first: the bar draws from the PDA art.
  while (WIDGET* child = FrontChild()) delete child;
  ReleasePdaArt();
}

// New rows go to the front of the child list: from the back, the rows run in the order added.
std::vector<ChatRecipientEntry*> ChatRecipientList::Entries() const {
  // The vector is a separate copy of the pointers, which lets RemoveByName() delete rows while
  // walking it. The rows still belong to the container, so the pointers must not be kept past a
  // removal.
  std::vector<ChatRecipientEntry*> rows;
  for (WIDGET* child = entries_->BackChild(); child; child = CHILD_OWNER::InFrontOf(child))
    if (auto* row = dynamic_cast<ChatRecipientEntry*>(child)) rows.push_back(row);
  return rows;
}

// Duplicates are judged by name, not by id: a second row of the same name is refused with null and
// the first stays unchanged, whereas one id may stand under two names. A null name counts as the
// empty name.
ChatRecipientEntry* ChatRecipientList::AddEntry(const char* name, const KV_OBJECT_ID& id, const char* text2,
                                                uint8_t status, bool muted, int32_t, uint8_t same_corporation,
                                                uint8_t present, int32_t corporation) {
  const std::string row_name = name ? name : "";
  for (ChatRecipientEntry* row : Entries())
    if (row->GetName() == row_name) return nullptr;
  auto* row = new ChatRecipientEntry(entries_, RECT{0, 0, frame_.width - kScrollWidth, ChatRecipientEntry::kHeight},
                                     row_name, id, text2 ? text2 : "", status, muted, same_corporation, InputFace(),
                                     present, corporation);
  Relayout();
  InvalidateSelf();
  return row;
}

void ChatRecipientList::Clear() {
  while (WIDGET* child = entries_->FrontChild()) delete child;
  Relayout();
  InvalidateSelf();
}

// Removes every row of that name; a null name removes none.
void ChatRecipientList::RemoveByName(const char* name) {
  for (ChatRecipientEntry* row : Entries())
    if (name && row->GetName() == name) delete row;
  Relayout();
  InvalidateSelf();
}

bool ChatRecipientList::Contains(const KV_OBJECT_ID& id) const {
  for (ChatRecipientEntry* row : Entries())
    if (row->GetId() == id) return true;
  return false;
}

// Answers for the first row of the id in the order added, or kMissingStatus when there is none.
uint8_t ChatRecipientList::GetStatus(const KV_OBJECT_ID& id) const {
  for (ChatRecipientEntry* row : Entries())
    if (row->GetId() == id) return row->GetStatus();
  return kMissingStatus;
}

// Counts by status alone, so absent and hidden rows are included.
uint8_t ChatRecipientList::CountMembers() const {
  uint8_t count = 0;
  for (ChatRecipientEntry* row : Entries())
    if (row->GetStatus() < kFirstNonMember) ++count;
  return count;
}

void ChatRecipientList::SetPresent(const KV_OBJECT_ID& id, bool present) {
  for (ChatRecipientEntry* row : Entries())
    if (row->GetId() == id) row->SetPresent(present);
  InvalidateSelf();
}

// Stops at the second chosen row: none chosen gives "none", one gives its name, two or more give
// "multiple".
std::string ChatRecipientList::Summary() const {
  const ChatRecipientEntry* chosen = nullptr;
  for (ChatRecipientEntry* row : Entries()) {
    if (!row->IsChosen()) continue;
    if (chosen) return "multiple";
    chosen = row;
  }
  return chosen ? chosen->GetName() : "none";
}

// Two passes over the rows put the present ones first while each group keeps the order in which it
// was added.
std::vector<ChatRecipientList::SNAPSHOT> ChatRecipientList::SnapshotByPresence() const {
  std::vector<SNAPSHOT> rows;
  for (bool present : {true, false})
    for (ChatRecipientEntry* row : Entries())
      if ((row->IsPresent() != 0) == present)
        rows.push_back(SNAPSHOT{row->GetId(), row->GetName(), row->GetStatus(), row->IsPresent()});
  return rows;
}

// Touches present rows only; an absent row keeps whatever choice it had.
void ChatRecipientList::UnchooseAll() {
  for (ChatRecipientEntry* row : Entries())
    if (row->IsPresent()) row->SetChosen(false);
  InvalidateSelf();
}

void ChatRecipientList::Relayout() {
  int32_t height = 0;
  for (ChatRecipientEntry* row : Entries()) {
    if (!row->IsVisible()) continue;
    RECT frame = row->GetFrame();
    frame.y = height;
    row->SetFrame(frame);
    height += frame.height;
  }
  RECT container = entries_->GetFrame();
  container.height = height;
  // Keeps the scroll offset within the rows. In a list 69 high, ten rows of 12 make 120, so y
  // stays between -51 and 0; three rows make 36, the lower bound becomes 33 and y is forced to 0.
  container.y = std::min(0, std::max(container.y, frame_.height - height));
  entries_->SetFrame(container);
  scroll_->SetScrollRange(0, std::max(height, frame_.height), frame_.height, true, false);
}

void ChatRecipientList::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code == kEventVAL0 && event->source == scroll_) {
    RECT container = entries_->GetFrame();
    // The bar's value is the distance scrolled down, so 24 moves the container to y = -24. The
    // event ends here and is not passed on to the base class.
    container.y = -static_cast<int32_t>(event->value);
    entries_->SetFrame(container);
    InvalidateSelf();
    return;
  }
  CLIP_CONTAINER::DispatchEvent(event);
}

// Writes one script command per row. Names go through QuoteBytes() so that special characters in
// them stay part of one argument, and of the id only the number is written, not its word.
std::string ChatRecipientList::ShoutListText(const char* user_name) const {
  std::string text = " #shout list for player" + CommentSafe(user_name ? user_name : "") + "\r\n";
  for (ChatRecipientEntry* row : Entries())
    text += "add_shoutlist_member " + tcl::QuoteBytes(row->GetName()) + " " +
            std::to_string(static_cast<int>(row->GetSameCorporation())) + " " + std::to_string(row->GetId().number) +
            " " + std::to_string(row->GetCorporation()) + " \r\n";
  return text;
}

bool ChatRecipientList::WriteShoutList(const char* path) const {
  return KV_SavePlayerFile(path, ShoutListText(SIMULATION::user_name.c_str()), "\r\n");
}

// The line is dropped silently when the list's owner is not a ChatPanel or there is no local
// player.
void ChatRecipientList::SendLine(const std::string& text, int32_t) {
  auto* panel = dynamic_cast<ChatPanel*>(GetOwnerWidget());
  if (!panel || !SIMULATION::local_player) return;
  const KV_OBJECT_ID self = SIMULATION::local_player.GetId();
  // A recipient is keyed by his number with the word of a player of his tag.
  auto key = [](KV_OBJECT_ID id) {
    // Replaces the type bits and keeps the tag, so that rows whose words differ only in other bits
    // fall together into one recipient in the set.
    id.word = (static_cast<uint32_t>(OBJECT_TYPE_PLAYER) << 4) | id.GetTag();
    return id;
  };
  CHAT_RECIPIENTS everyone, chosen;
  int32_t chosen_count = 0;
  for (const ChatRecipientEntry* entry : Entries()) {
    // Counted before the presence test on purpose of the result: if the only chosen row is absent,
    // the count is 1 and the line goes to the sender alone, not to everyone.
    if (entry->IsChosen()) ++chosen_count;
    if (!entry->IsPresent() || entry->GetId() == self) continue;
    everyone.insert(key(entry->GetId()));
    if (entry->IsChosen()) chosen.insert(key(entry->GetId()));
  }
  // The sender belongs to both sets even when no row shows him; the loop skipped his row, so he
  // never counts as an ordinary recipient there.
  everyone.insert(self);
  chosen.insert(self);
  const CHAT_RECIPIENTS& to = chosen_count == 0 ? everyone : chosen;
  const uint8_t flag = chosen_count == 0 ? 0 : 1;
  // Both calls get the same full set and flag; the panel's two methods divide it between the
  // region link and the manager link.
  panel->SendToCampRecipients(to, text, flag);
  panel->SendToManagerRecipients(to, text, flag);
}

void ChatRecipientList::CopyToMdnWindow(MdnWindow* window, int32_t corporation) const {
  if (!window) return;
  std::vector<ChatRecipientEntry*> rows = Entries();
  // Orders by status, then by the id's word, then its number; rows equal in all three keep the
  // order in which they were added.
  std::stable_sort(rows.begin(), rows.end(), [](const ChatRecipientEntry* a, const ChatRecipientEntry* b) {
    if (a->GetStatus() != b->GetStatus()) return a->GetStatus() < b->GetStatus();
    if (a->GetId().word != b->GetId().word) return a->GetId().word < b->GetId().word;
    return a->GetId().number < b->GetId().number;
  });
  window->Forward();
  for (const ChatRecipientEntry* row : rows)
    window->FillRow(row->GetName().c_str(), row->GetStatus(), row->GetId(), row->IsPresent(), corporation);
}
