/*
 * Searches the manager's players and edits a working copy of a buddy list. A search or arrow press
 * goes through HandleEvent to RequestPlayers, which empties the results and sends one packet; the
 * answer comes in through ReadBuddyList and refills them. Add and Remove change only the copy: the
 * comm panel's entries come in through UpdateEntry and go back through CopyBuddiesTo. The Search,
 * Add and Remove buttons follow the search text and the selections, so code that empties the
 * results or removes a buddy must also disable the button that acts on the lost selection.
 */
#include "korvan_client/comm/buddy_list_editor.h"

#include "gui/buttons.h"
#include "gui/list_widget.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_shared/avatar.h"
#include "shared_datatype/packet.h"

namespace {

using namespace comm_dialog;

constexpr RECT kCloseRect{12, 210, 42, 22};
constexpr RECT kSearchRect{132, 38, 38, 22};
constexpr RECT kAddRect{134, 69, 38, 22};
constexpr RECT kRemoveRect{134, 94, 38, 22};
constexpr RECT kPreviousRect{23, 186, 8, 6};
constexpr RECT kNextRect{76, 186, 8, 6};
constexpr RECT kSearchFieldRect{21, 38, 107, 14};
constexpr RECT kResultsScrollRect{120, 56, 9, 128};
constexpr RECT kResultsRect{21, 54, 99, 130};
constexpr RECT kBuddiesRect{192, 34, 99, 160};
constexpr RECT kBuddiesScrollRect{291, 36, 9, 158};
constexpr RECT kStatusRect{58, 208, 214, 17};

// The name of a row: its text up to the first space.
std::string NameOf(const char* text) {
  // Without a space, find answers npos and substr keeps the whole text; "Anna (away)" gives
  // "Anna", and a null text gives an empty name.
  const std::string whole = text ? text : "";
  return whole.substr(0, whole.find(' '));
}

}  // namespace

BuddyListEditor::BuddyListEditor(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                                 intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name),
      status_style_(kFieldText, kFieldText, 0, 0) {
  // Must come before GetPdaArt below supplies the slider for both scroll bars; the destructor
  // gives the art back.
  AcquirePdaArt();
  buttons_art_.reset(LoadInterfaceArt("art\\dialog_buttons.bmp", true));
  arrows_art_.reset(LoadInterfaceArt("art\\tradeUI\\arrows.bmp", true));
  input_art_.reset(LoadInterfaceArt("art\\comm_input.bmp", false));
  PIXEL_MAP* art = buttons_art_.get();
  buttons_[kClose] = Button(this, kCloseRect, art, POINT{75, 110}, POINT{75, 133}, POINT{75, 156}, POINT{75, 110},
                            nullptr, this, kClose);
  buttons_[kSearch] = Button(this, kSearchRect, art, POINT{38, 110}, POINT{38, 132}, POINT{38, 154}, POINT{38, 88},
                             nullptr, this, kSearch);
  buttons_[kAdd] = Button(this, kAddRect, art, POINT{0, 110}, POINT{0, 154}, POINT{0, 132}, POINT{0, 88}, nullptr,
                          this, kAdd);
  buttons_[kRemove] = Button(this, kRemoveRect, art, POINT{0, 22}, POINT{0, 66}, POINT{0, 44}, POINT{0, 0}, nullptr,
                             this, kRemove);
  // Nothing is typed or selected yet; HandleEvent enables these once there is something to act on.
  for (intptr_t command : {kSearch, kAdd, kRemove}) buttons_[command]->SetEnabled(false, false);
  buttons_[kPrevious] = Arrow(this, kPreviousRect, arrows_art_.get(), 0, "Previous", this, kPrevious);
  buttons_[kNext] = Arrow(this, kNextRect, arrows_art_.get(), 7, "Next", this, kNext);
  search_field_ = TextField(this, kSearchFieldRect, search_text_, kSearchCharacters, input_art_.get(),
                            this, kSearchField);
  CRendererPixelMap* slider = GetPdaArt().slider;
  results_scroll_ =
      new UI_ScrollList(this, kResultsScrollRect, SCROLL_MARGINS{}, slider, kScrollListScheme, 1, this, kResultsScroll);
  results_scroll_->SetScrollRange(0, kResultsRect.height, kResultsRect.height, false, false);
  results_ = new BuddyList(this, kResultsRect, results_scroll_, this, kResults);
  buddies_ = new BuddyList(this, kBuddiesRect, nullptr, this, kBuddies);
  buddies_scroll_ =
      new UI_ScrollList(this, kBuddiesScrollRect, SCROLL_MARGINS{}, slider, kScrollListScheme, 1, this, kBuddiesScroll);
  buddies_scroll_->SetScrollRange(0, kBuddiesRect.height, kBuddiesRect.height, false, false);
  status_line_ = StatusLine(this, &status_style_, kStatusRect);
  InvalidateSelf();
  game_play_watch_.Announce();
}

// The children go first, while the art they were given still exists: the PDA art is released after
// the loop, and the bitmaps held by this object are destroyed after the body.
BuddyListEditor::~BuddyListEditor() {
  while (WIDGET* child = FrontChild()) delete child;
  ReleasePdaArt();
}

BitmapButton* BuddyListEditor::GetButton(intptr_t command) const {
  // Commands 4 and 5 lie within the array but have no button, so they answer null like those out
  // of range.
  return command >= 0 && command <= kNext ? buttons_[command] : nullptr;
}

void BuddyListEditor::Status(const std::string& text) {
  status_texts_ += text;
  AppendStatus(status_line_, text);
}

int32_t BuddyListEditor::HandleEvent(WIDGET_EVENT* event) {
  if (!event || !event->source || (event->code != kEventVAL0 && event->code != kEventVCHG))
    return FramedDialog::HandleEvent(event);
  const intptr_t command = event->source->GetValue();
  if (event->code == kEventVCHG) {
    if (command != kSearchField) return FramedDialog::HandleEvent(event);
    buttons_[kSearch]->SetEnabled(search_text_[0] != '\0', true);
    return 0;
  }
  // Covers the buttons and the search field, commands 0 to 8; the scroll bars and lists start at
  // 11 and stay out of it.
  if (command >= kClose && command <= kSearchField) Click();
  switch (command) {
    case kClose:
      if (GAME_SCREEN* game = GameScreen()) game->CloseBuddyList();
      break;
    case kSearch:
    case kSearchField:
      page_ = 0;
      RequestPlayers(kFirstPage);
      break;
    case kAdd: AddBuddy(); break;
    case kRemove: RemoveBuddy(); break;
    case kPrevious:
      // The page number is not sent; it only decides when Previous goes off. After two presses of
      // Next it is 2: the first Previous leaves 1 and the button on, the second reaches 0 and
      // disables it.
      if (--page_ <= 0) buttons_[kPrevious]->SetEnabled(false, true);
      RequestPlayers(kPreviousPage);
      break;
    case kNext:
      ++page_;
      buttons_[kPrevious]->SetEnabled(true, true);
      RequestPlayers(kNextPage);
      break;
    // The offset is the scroll value negated: scrolling to 30 puts the rows' top at -30.
    case kResultsScroll: results_->SetTopOffset(-static_cast<int32_t>(event->value)); break;
    case kBuddiesScroll: buddies_->SetTopOffset(-static_cast<int32_t>(event->value)); break;
    case kResults: buttons_[kAdd]->SetEnabled(event->value == 1, true); break;
    case kBuddies: buttons_[kRemove]->SetEnabled(event->value == 1, true); break;
    default: return FramedDialog::HandleEvent(event);
  }
  return 0;
}

void BuddyListEditor::RequestPlayers(int32_t direction) {
  // Pages are asked for by name, not by number. With "an" searched and "Anna" as the last row,
  // Next sends "an", "Anna", 0; Previous sends "an", the first row's text and 1; a new search
  // sends "an" twice and 0. The row texts have to be read before Clear below removes them.
  std::string first = search_text_, second = search_text_;
  uint8_t backwards = 0;
  if (direction == kNextPage) second = results_->GetLastRowText();
  if (direction == kPreviousPage) {
    second = results_->GetFirstRowText();
    backwards = 1;
  }
  results_->Clear();
  // The results are gone, and with them the selected row ADD would act on.
  buttons_[kAdd]->SetEnabled(false, true);
  Status("\n\n");
  // Without a manager link the old results are already gone and no request is made.
  if (!SIMULATION::manager) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_BUDDY_LIST).PutString(first).PutString(second).PutByte(backwards);
  packet->FinishMessage();
  SIMULATION::manager->Send(packet);
}

void BuddyListEditor::ReadBuddyList(PACKET& packet) {
  uint8_t more = 0, count = 0;
  // A packet too short for these two bytes changes nothing, neither the rows nor the Next button.
  if (!PacketReadByte(packet, more) || !PacketReadByte(packet, count)) return;
  buttons_[kNext]->SetEnabled(more != 0, true);
  if (count == 0) Status("No player found.\n");
  auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  const uint8_t corporation = player ? player->_Corporation : 0;
  for (int i = 0; i < count; ++i) {
    UI_MemberList::ROW row;
    uint8_t player_corporation = 0, present = 0;
    // The reads run in wire order: id, name, corporation, presence. A packet that ends early keeps
    // the rows completed so far and drops the partial one.
    if (!PacketReadShortId(packet, row.id) || !PacketReadString(packet, row.text) ||
        !PacketReadByte(packet, player_corporation) || !PacketReadByte(packet, present))
      break;
    // BuddyList lets any row be selected, so here the byte serves as the same-corporation flag.
    // AddBuddy copies it, and CopyBuddiesTo passes it to the panel as same_corporation.
    row.selectable = player_corporation == corporation ? 1 : 0;
    row.kind = present ? 1 : 0;
    row.number = kNoNumber;
    row.colour_class = player_corporation;
    results_->AddUniqueRow(row);
  }
}

void BuddyListEditor::UpdateEntry(const char* name, uint8_t same_corporation, const KV_OBJECT_ID& id, uint8_t present,
                                  int32_t corporation) {
  UI_MemberList::ROW row;
  row.text = name ? name : "";
  row.selectable = same_corporation;
  row.id = id;
  row.kind = present;
  row.number = kNoNumber;
  row.colour_class = corporation;
  // A name counts as present only if the row found really has that text. The rows kept aside are
  // searched as well, so a repeated update cannot store a buddy twice there.
  if (buddies_->FindRowByText(row.text.c_str()).text == row.text && !row.text.empty()) return;
  for (const UI_MemberList::ROW& kept : aside_)
    if (kept.text == row.text) return;
  if (!buddies_->AddUniqueRow(row)) aside_.push_back(row);
}

void BuddyListEditor::AddBuddy() {
  const char* selected = results_->GetSelectedText();
  if (!selected) return;
  // Counts the visible rows, not those kept aside. The limit binds this button alone: UpdateEntry
  // may already have filled the list beyond 20, and then Add is refused until enough are removed.
  if (buddies_->GetCount() >= kMaxAdded) return Status("Buddy List is full.\n");
  UI_MemberList::ROW row;
  row.text = NameOf(selected);
  row.selectable = results_->GetSelectedFlag();
  row.id = results_->GetSelectedId();
  row.kind = results_->GetSelectedKind();
  row.number = kNoNumber;
  row.colour_class = results_->GetSelectedExtra();
  buddies_->AddUniqueRow(row);
}

void BuddyListEditor::RemoveBuddy() {
  const char* selected = buddies_->GetSelectedText();
  if (!selected) return;
  buddies_->RemoveRowByText(NameOf(selected).c_str());
  // The selected row has just been removed, so Remove waits for a new selection.
  buttons_[kRemove]->SetEnabled(false, true);
}

void BuddyListEditor::CopyBuddiesTo(const char* list_name, ChatPanel* panel) const {
  if (!panel) return;
  // Cleared first, because AddEntry refuses a name the list already has and would otherwise keep
  // the outdated entry. Status 0 also matters to the panel: IsKnownSender passes over entries with
  // status 128.
  panel->ClearList(list_name);
  auto add = [&](const UI_MemberList::ROW& row) {
    panel->AddEntry(list_name, row.text.c_str(), row.id, "", 0, false, 1, row.selectable, row.kind, row.colour_class);
  };
  for (int32_t i = 0; i < buddies_->GetCount(); ++i) add(buddies_->GetRow(i));
  for (const UI_MemberList::ROW& row : aside_) add(row);
}
