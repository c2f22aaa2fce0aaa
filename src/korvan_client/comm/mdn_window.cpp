/*
 * Runs the dialog in which a player searches for MDNs, creates, joins or leaves one, and manages
 * its members. A click reaches HandleEvent, which calls a request method; that checks the lists,
 * packs a message and hands it to the simulation's manager. The reply methods read a result byte
 * and report the outcome in the status line. The member list is the shared state: OwnRank finds
 * the local player's rank in it, and the button states and privilege checks rest on that rank. The
 * list is refilled from outside by Forward, then FillRow for each row.
 */
#include "korvan_client/comm/mdn_window.h"

#include <cctype>
#include <cstdio>

#include "gui/buttons.h"
#include "gui/font.h"
#include "gui/list_widget.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/comm/member_list.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_shared/avatar.h"
#include "shared_datatype/packet.h"

namespace {

using namespace comm_dialog;

constexpr RECT kMdnWindowCloseRect{5, 210, 38, 22};
constexpr RECT kMdnWindowSearchRect{140, 37, 38, 22};
constexpr RECT kMdnWindowPreviousRect{23, 126, 8, 6};
constexpr RECT kMdnWindowNextRect{76, 126, 8, 6};
constexpr RECT kMdnWindowSearchFieldRect{22, 38, 107, 14};
constexpr RECT kNewNameRect{22, 177, 107, 14};
constexpr RECT kMdnScrollRect{118, 54, 9, 71};
constexpr RECT kMdnListRect{24, 54, 92, 70};
constexpr RECT kMemberListRect{249, 36, 95, 147};
constexpr RECT kMemberScrollRect{345, 36, 9, 148};
// The status line: two lines of its letters, so that each message shows whole (the longest take
// two), above the bottom edge.
constexpr POINT kMdnWindowStatusPlace{57, 202};
constexpr int32_t kMdnWindowStatusWidth = 298;
// The MDN name label: one line of its letters, the whole line's height (its letters stand where a
// line in a box 10 high from y 20, showing the line's lower part, put them).
constexpr POINT kNameLabelPlace{251, 16};
constexpr int32_t kNameLabelWidth = 100;
constexpr int32_t kScrollRange = 147;
// Rows of the MDN list have no rank; this number lies above anything the byte-sized rank of
// FillRow can hold.
constexpr int32_t kNoNumber = 999;

// The command buttons whose four looks stand in a column.
struct COLUMN_BUTTON {
  intptr_t command;
  RECT frame;
  POINT base;
};
// A column is four looks of 22, so 88 high, which is why the second button of a pair starts at y
// 88. Close and Search are built apart because their looks do not follow this pattern.
constexpr COLUMN_BUTTON kColumnButtons[] = {
    {MdnWindow::kJoin, {140, 60, 38, 22}, {38, 0}},    {MdnWindow::kLeave, {196, 60, 38, 22}, {38, 88}},
    {MdnWindow::kAccept, {196, 94, 38, 22}, {76, 0}},  {MdnWindow::kReject, {196, 118, 38, 22}, {76, 88}},
    {MdnWindow::kPromote, {196, 154, 38, 22}, {0, 0}}, {MdnWindow::kEject, {196, 176, 38, 22}, {0, 88}},
    {MdnWindow::kCreate, {140, 176, 38, 22}, {0, 176}},
};

// Empty without a local avatar, which OwnRank, OwnExtra and RequestLeave test before they accept a
// row as the player's own.
std::string MdnWindowLocalName() {
  std::string name;
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->GetName(name);
  return name;
}

uint8_t MdnWindowLocalCorporation() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  return player ? player->_Corporation : 0;
}

// The id's word is cut to 16 bits for the message; the number follows it.
void MdnWindowPutId(PACKET& packet, const KV_OBJECT_ID& id) { packet.PutObjectId(static_cast<uint16_t>(id.word), id.number); }

// Takes a packet whose fields are all in place, since it finishes the message and sends it at
// once. Without a manager the packet is dropped.
void SendToManager(REF_HANDLE<PACKET>& packet) {
  if (!SIMULATION::manager) return;
  packet->FinishMessage();
  SIMULATION::manager->Send(packet);
}

}  // namespace

// The order of construction matters: the art is loaded before the buttons and fields that get raw
// pointers to it, the scroll bars exist before the lists that take them, and the name label exists
// before RefreshMdnName writes to it.
MdnWindow::MdnWindow(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                     intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name),
      status_style_(kFieldText, kFieldText, 0, 0),
      list_style_(kFieldText, kFieldText, 0, 0) {
  // Must come before GetPdaArt below, whose slider both scroll bars draw with; the destructor
  // gives the hold back.
  AcquirePdaArt();
  arrows_art_.reset(LoadInterfaceArt("art\\tradeUI\\arrows.bmp", true));
  buttons_art_.reset(LoadInterfaceArt("art\\mdnButtons.bmp", true));
  input_art_.reset(LoadInterfaceArt("art\\comm_input.bmp", false));
  PIXEL_MAP* buttons = buttons_art_.get();
  // Close has no disabled look of its own, so the normal one is passed for both.
  buttons_[kClose] = Button(this, kMdnWindowCloseRect, buttons, POINT{76, 176}, POINT{76, 198}, POINT{76, 220}, POINT{76, 176},
                            nullptr, this, kClose);
  buttons_[kSearch] = Button(this, kMdnWindowSearchRect, buttons, POINT{38, 198}, POINT{38, 220}, POINT{38, 242},
                             POINT{38, 186}, nullptr, this, kSearch);
  buttons_[kPrevious] = Arrow(this, kMdnWindowPreviousRect, arrows_art_.get(), 0, "Previous", this, kPrevious);
  buttons_[kNext] = Arrow(this, kMdnWindowNextRect, arrows_art_.get(), 7, "Next", this, kNext);
  // Each button is stored under its command number, which lets UpdateButtonStates and GetButton
  // index the array by command.
  for (const COLUMN_BUTTON& b : kColumnButtons)
    buttons_[b.command] = ColumnButton(this, b.frame, buttons, b.base, this, b.command);
  search_field_ = TextField(this, kMdnWindowSearchFieldRect, search_text_, kNameCharacters, input_art_.get(),
                            this, kSearchField);
  new_name_field_ =
      TextField(this, kNewNameRect, new_name_, kNameCharacters, input_art_.get(), this, kNewNameField);
  CRendererPixelMap* slider = GetPdaArt().slider;
  mdn_scroll_ = new UI_ScrollList(this, kMdnScrollRect, SCROLL_MARGINS{}, slider, kScrollListScheme, 1, this, kMdnScroll);
  member_scroll_ =
      new UI_ScrollList(this, kMemberScrollRect, SCROLL_MARGINS{}, slider, kScrollListScheme, 1, this, kMemberScroll);
  mdn_scroll_->SetScrollRange(0, kScrollRange, kScrollRange, false, false);
  member_scroll_->SetScrollRange(0, kScrollRange, kScrollRange, false, false);
  mdn_list_ = new UI_MemberList(this, kMdnListRect, mdn_scroll_, this, kMdnList);
  member_list_ = new UI_MemberList(this, kMemberListRect, member_scroll_, this, kMemberList);
  status_line_ = StatusLine(this, &list_style_,
                            RECT{kMdnWindowStatusPlace.x, kMdnWindowStatusPlace.y, kMdnWindowStatusWidth,
                                 StatusLinesHeight(2)});
  name_label_ = StatusLine(this, &list_style_,
                           RECT{kNameLabelPlace.x, kNameLabelPlace.y, kNameLabelWidth, StatusLinesHeight(1)});
  RefreshMdnName();
  InvalidateSelf();
  game_play_watch_.Announce();
}

// The children go first (they draw from the window's art and the shared slider art), then the art.
MdnWindow::~MdnWindow() {
  while (WIDGET* child = FrontChild()) delete child;
  ReleasePdaArt();
}

BitmapButton* MdnWindow::GetButton(intptr_t command) const {
  return command >= 0 && command <= kCreate ? buttons_[command] : nullptr;
}

// The text is read as markup, so anything that came from a packet has to pass through
// AsMessageText first, as ShowReplyText does. A running copy of the texts is kept in
// status_texts_.
void MdnWindow::Status(const std::string& text) {
  status_texts_ += text;
  AppendStatus(status_line_, text);
}

// Handles two event codes and answers 0 for what it consumed; other codes, events without a source
// and unknown commands go on to FramedDialog.
int32_t MdnWindow::HandleEvent(WIDGET_EVENT* event) {
  if (!event || !event->source || (event->code != kEventVAL0 && event->code != kEventVCHG))
    return FramedDialog::HandleEvent(event);
  const intptr_t command = event->source->GetValue();
  // A change in the search field only redraws. The query goes out on kEventVAL0 from the field or
  // the Search button, so a change alone sends no packet.
  if (event->code == kEventVCHG) {
    if (command != kSearchField) return FramedDialog::HandleEvent(event);
    InvalidateSelf();
    return 0;
  }
  // The click sound goes by number range, so a new command that should click must be numbered
  // between kClose and kSearchField.
  if (command >= kClose && command <= kSearchField) Click();
  switch (command) {
    case kClose:
      // Nothing after this call touches the window's members, so this path does not depend on the
      // window outliving it. Keep it that way.
      if (GAME_SCREEN* game = GameScreen()) game->CloseMdnWindow();
      break;
    case kSearch:
    case kSearchField:
      page_ = 0;
      RequestMdnList(kFirstPage);
      break;
    case kPrevious:
      // page_ counts the steps forward since the last search and only governs this arrow; the
      // request finds its page by the listed names. After one Next, page_ is 1, and a click here
      // brings it to 0 and disables the arrow.
      if (--page_ <= 0) buttons_[kPrevious]->SetEnabled(false, true);
      RequestMdnList(kPreviousPage);
      break;
    case kNext:
      // Going forward means there is a page to return to, so Previous is enabled here; the state
      // of Next itself waits for the reply in OnMdnList.
      ++page_;
      buttons_[kPrevious]->SetEnabled(true, true);
      RequestMdnList(kNextPage);
      break;
    case kJoin: RequestJoin(); break;
    case kLeave: RequestLeave(); break;
    case kAccept: RequestAccept(); break;
    case kReject: RequestReject(); break;
    case kPromote: PromoteSelected(); break;
    case kEject: RequestEject(); break;
    case kCreate: RequestCreate(); break;
    // The bar's position is negated because scrolling down moves the rows up: a value of 30 sets
    // the top offset to -30.
    case kMdnScroll: mdn_list_->SetTopOffset(-static_cast<int32_t>(event->value)); break;
    case kMemberScroll: member_list_->SetTopOffset(-static_cast<int32_t>(event->value)); break;
    case kMdnList:
    case kMemberList: InvalidateSelf(); break;
    default: return FramedDialog::HandleEvent(event);
  }
  return 0;
}

// Returns 0 when no rank can be found. The found row's text is compared with the name again before
// it counts as a match. Without a match, a list of exactly one row is taken as the player's own
// entry: after a join request it holds just "Foxes [?]" with number 250, and 250 is returned.
int32_t MdnWindow::OwnRank() const {
  const std::string name = MdnWindowLocalName();
  UI_MemberList::ROW own = member_list_->FindRowByText(name.c_str());
  if (name.empty() || own.text != name) {
    if (member_list_->GetCount() != 1) return 0;
    own = member_list_->GetFirstRow();
  }
  return own.number;
}

// Follows the same search as OwnRank but returns the row's colour class, where FillRow stores the
// corporation. RequestEject compares it with the avatar's corporation.
int32_t MdnWindow::OwnExtra() const {
  const std::string name = MdnWindowLocalName();
  const UI_MemberList::ROW own = member_list_->FindRowByText(name.c_str());
  if (!name.empty() && own.text == name) return own.colour_class;
  return member_list_->GetCount() == 1 ? member_list_->GetFirstRow().colour_class : 0;
}

// Ranks 1 to 3 may accept and reject, and only 1 and 2 may promote and eject. The member range
// reaches 251 because 250 marks a pending request and 251 a rejected one: a player at 250 can use
// Leave to withdraw, but neither Join nor Create. Pending rows do not count towards kMaxMembers.
void MdnWindow::UpdateButtonStates() {
  const int32_t rank = OwnRank();
  const bool member = rank >= 1 && rank <= 251;
  const bool leader = rank == 1 || rank == 2;
  const bool privileged = rank >= 1 && rank <= 3;
  auto set = [&](intptr_t command, bool on) { buttons_[command]->SetEnabled(on, true); };
  set(kSearch, true);
  set(kCreate, !member);
  set(kJoin, !member);
  set(kLeave, member);
  set(kAccept, privileged && member_list_->CountRowsBelow250() < kMaxMembers);
  set(kReject, privileged);
  set(kPromote, leader);
  set(kEject, leader);
}

// The button states are worked out again at each draw, so a change in the member list needs a
// redraw before the buttons follow it.
void MdnWindow::Draw(DRAW_PORT* port, RECT rect) {
  UpdateButtonStates();
  FramedDialog::Draw(port, rect);
}

// Empties the member list ahead of a refill. FillRow only adds, so without this step rows of
// departed members would stay.
void MdnWindow::Forward() { member_list_->Clear(); }

// Stores the rank as the row's number and the corporation as its colour class, the two fields
// OwnRank and OwnExtra read back. A null name becomes an empty text.
void MdnWindow::FillRow(const char* name, uint8_t rank, const KV_OBJECT_ID& id, uint8_t flag, int32_t corporation) {
  UI_MemberList::ROW row;
  row.text = name ? name : "";
  row.selectable = 1;
  row.id = id;
  row.kind = flag;
  row.number = rank;
  row.colour_class = corporation;
  member_list_->AddUniqueRow(row);
}

// --- requests ---

void MdnWindow::RequestMdnList(int32_t direction) {
  // The message carries the search text, the name to continue from, and a direction byte. With
  // "ab" in the field and rows "abc" to "abk" listed, Next sends "ab", "abk", 0 and Previous sends
  // "ab", "abc", 1. A fresh search sends "ab" twice.
  std::string first = search_text_, second = search_text_;
  uint8_t backwards = 0;
  if (direction == kNextPage) second = mdn_list_->GetLastRowText();
  if (direction == kPreviousPage) {
    second = mdn_list_->GetFirstRowText();
    backwards = 1;
  }
  // The first and last row names must be read before this, because they are the only record of the
  // page on show.
  mdn_list_->Clear();
  // The status line shows only its newest text, so a blank one wipes the previous message.
  Status("\n\n");
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_SEARCH).PutString(first).PutString(second).PutByte(backwards);
  SendToManager(packet);
}

void MdnWindow::RequestCreate() {
  std::string name;
  // Keeps ASCII letters and digits only, so "Red-Fox 7" is requested as "RedFox7". The cast is
  // needed because isalnum is undefined for negative char values, and the limit of 128 drops
  // letters a locale might add.
  for (const char* c = new_name_; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) && static_cast<unsigned char>(*c) < 128) name += *c;
  if (name.empty()) {
    Status("Must enter a MDN name!");
    return;
  }
  Status("Requested to create new MDN.\n");
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_CREATE);
  MdnWindowPutId(*packet, SIMULATION::LocalId());
  // Create names the player by SIMULATION::user_name, while the other requests send the avatar's
  // name.
  packet->PutString(SIMULATION::user_name).PutByte(MdnWindowLocalCorporation()).PutString(name);
  SendToManager(packet);
}

void MdnWindow::RequestJoin() {
  const char* selected = mdn_list_->GetSelectedText();
  if (!selected) return Status("You must select a MDN to join.\n");
  // Any row blocks a second request, including the "[?]" row that OnJoinResult adds for one still
  // pending.
  if (member_list_->GetCount() > 0) return Status("You belong to a MDN or have an outstanding request to join one.\n");
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_JOIN);
  MdnWindowPutId(*packet, SIMULATION::LocalId());
  packet->PutString(MdnWindowLocalName()).PutByte(MdnWindowLocalCorporation()).PutString(selected);
  SendToManager(packet);
  Status("Requested to join MDN.\n");
}

void MdnWindow::RequestLeave() {
  static const char* kNotAMember = "You can't leave an mdn you don't belong too!.\n";
  if (member_list_->GetCount() == 0) return Status(kNotAMember);
  const std::string name = MdnWindowLocalName();
  UI_MemberList::ROW own = member_list_->FindRowByText(name.c_str());
  // A full member is recognised by his own name on a row with a player id. Otherwise the first row
  // must be a pending (250) or rejected (251) entry, such as the "[?]" row, which bears the MDN's
  // name and not the player's.
  if (name.empty() || own.text != name || own.id.GetType() != OBJECT_TYPE_PLAYER) {
    own = member_list_->GetFirstRow();
    if (own.number != 250 && own.number != 251) return Status(kNotAMember);
  }
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_LEAVE);
  MdnWindowPutId(*packet, SIMULATION::LocalId());
  packet->PutString(name);
  SendToManager(packet);
  // The same message serves a member, a pending request and a rejected one; only the text shown
  // differs.
  if (own.number == 250) Status("Attempting to revoke request from MDN.\n");
  else if (own.number == 251) Status("Attempting to remove your reject status from MDN.\n");
  else Status("Requested to leave MDN.\n");
}

namespace {
// Accept and reject send the same fields under their own type.
void SendAnswer(uint8_t type, const UI_MemberList& members) {
  // The sender's id and name go first, then the selected player's. The caller must have made sure
  // that a row is selected, because the selected text is passed on unchecked and is null without
  // one.
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(type);
  MdnWindowPutId(*packet, SIMULATION::LocalId());
  packet->PutString(MdnWindowLocalName());
  MdnWindowPutId(*packet, members.GetSelectedId());
  packet->PutString(members.GetSelectedText());
  SendToManager(packet);
}
}  // namespace

// Checks the selection, the pending state and the rank itself, since the button's state is only as
// recent as the last draw. A full MDN is not tested here; OnAcceptResult reports it from result 3.
void MdnWindow::RequestAccept() {
  if (!member_list_->GetSelectedText()) return Status("You must select a player to accept.\n");
  if (member_list_->GetSelectedValue() != 250)
    return Status("That player is not currently requesting to join your MDN.\n");
  const int32_t rank = OwnRank();
  if (rank < 1 || rank > 3) return Status("You do not have enough privileges to accept a new player.\n");
  SendAnswer(KORVAN_MESSAGE_TYPE_MDN_ACCEPT, *member_list_);
  Status("Requesting to accept player into MDN.\n");
}

void MdnWindow::RequestReject() {
  if (!member_list_->GetSelectedText()) return Status("You must select a player to reject.\n");
  if (member_list_->GetSelectedValue() != 250)
    return Status("That player is not currently requesting to join your MDN.\n");
  const int32_t rank = OwnRank();
  if (rank < 1 || rank > 3) return Status("You do not have enough privileges to reject a new player.\n");
  SendAnswer(KORVAN_MESSAGE_TYPE_MDN_REJECT, *member_list_);
  Status("Requesting to reject player's attempt to join MDN.\n");
}

// A lower number is a higher position. Rank 1 may promote members from rank 3 down, since 2 would
// move into his own place. Ranks 2 and 3 may promote only from rank 5 down, since a member at 4
// would enter the privileged 1 to 3. The order of the checks decides which message is shown.
void MdnWindow::PromoteSelected() {
  const char* selected = member_list_->GetSelectedText();
  if (!selected) return Status("You must select a player to promote.\n");
  const int32_t r = OwnRank();
  const int32_t t = member_list_->GetSelectedValue();
  if (r < 1 || r > 3) return Status("You do not have enough privileges to promote a player.\n");
  if (t >= 1 && t <= 3 && r != 1) return Status("You can not promote an already privileged player!\n");
  if (r == 1 && t == 2) return Status("You can not promote someone to your #1 position!\n");
  if (r != 1 && t <= 4) return Status("You can not promote someone to a privileged position!\n");
  if (r == 1 && t == 1) return Status("Um, master, you are already number one, no higher positions :)\n");
  if (t >= kFirstNonMember) return Status("You can not promote a non-member!\n");
  const auto step = static_cast<int32_t>(game_parameters.promotion_cost);
  const int32_t members = member_list_->CountRowsBelow250();
  // The price rises with the position: with 10 members and a step of 100, promoting rank 10 costs
  // (10 + 1 - 10) * 100 = 100 and promoting rank 5 costs 600. The product is taken unsigned
  // because signed overflow would be undefined.
  const auto cost = static_cast<int32_t>(static_cast<uint32_t>(members + 1 - t) * static_cast<uint32_t>(step));
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  // Without an avatar the funds count as 0, so any cost above 0 is refused.
  const uint32_t dollars = player ? player->_visitor_dollars : 0;
  if (static_cast<uint32_t>(cost) > dollars) {
    char text[128];
    std::snprintf(text, sizeof text, "You do not have %i visitor dollars required to promote this player!\n", cost);
    return Status(text);
  }
  GAME_SCREEN* game = GameScreen();
  if (!game) return;
  // Nothing is sent yet. The dialog gets the cost and the player's rank as they stand now, and the
  // message itself is left to RequestPromote.
  game->OpenPromoteDialog(
      MdnPromotion{static_cast<uint32_t>(cost), selected, SIMULATION::LocalId(), MdnWindowLocalName(),
                   static_cast<uint8_t>(r)});
}

// Sends the values held in the promotion without looking them up or repeating the checks of
// PromoteSelected. No money is taken here; that waits for a successful reply in OnPromoteResult.
void MdnWindow::RequestPromote(const MdnPromotion& promotion) {
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_PROMOTE);
  MdnWindowPutId(*packet, promotion.own_id);
  packet->PutString(promotion.own_name)
      .PutByte(promotion.own_rank)
      .PutString(promotion.target_name)
      .PutLong(promotion.cost);
  SendToManager(packet);
  Status("Request made to promote player within MDN.\n");
}

void MdnWindow::RequestEject() {
  const char* selected = member_list_->GetSelectedText();
  if (!selected) return Status("You must select a player to dismiss.\n");
  // The corporation on the player's member row must match the avatar's present one.
  if (OwnExtra() != MdnWindowLocalCorporation()) return Status("Invalid transaction. Corporation mismatch!\n");
  const int32_t r = OwnRank();
  const int32_t t = member_list_->GetSelectedValue();
  if (r < 1 || r > 2) return Status("You do not have enough privileges to eject a player.\n");
  // Rank 1 may eject anyone from 2 to 249, rank 2 only from 4 to 249. A rank 2 player who selects
  // himself is stopped here, so the next check is reached with equal ranks only by rank 1.
  if (t >= 1 && t <= 3 && r != 1) return Status("You can not eject a privileged player!\n");
  if (t == r) return Status("You can not eject yourself!\n");
  if (t >= kFirstNonMember) return Status("You can not eject a non-member!\n");
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_EJECT);
  MdnWindowPutId(*packet, SIMULATION::LocalId());
  packet->PutString(MdnWindowLocalName()).PutByte(static_cast<uint8_t>(r)).PutString(selected);
  SendToManager(packet);
  Status("Requesting to eject player from MDN....\n");
}

// The panel's copy is the one that lasts: RefreshMdnName reads the name back from the panel, so
// this has to run before it.
void MdnWindow::SetMdnNameEverywhere(const std::string& name) {
  mdn_name_ = name;
  if (ChatPanel* panel = CommPanel()) panel->SetMdnName(name);
}

// Takes the name from the comm panel, replacing the window's own copy, and falls back to "No MDN"
// when there is no panel or the name is empty.
void MdnWindow::RefreshMdnName() {
  ChatPanel* panel = CommPanel();
  mdn_name_ = panel ? panel->GetMdnName() : "";
  if (mdn_name_.empty()) mdn_name_ = "No MDN";
  label_text_.clear();
  const auto length = static_cast<int32_t>(mdn_name_.size());
  // Centres the name by character count in 26 places: a name of 10 letters gets (26 - 10) / 2 = 8
  // spaces before it. Names of 25 letters or more get none.
  if (length < 26) label_text_.assign(static_cast<size_t>((26 - length) / 2), ' ');
  // The name is the server's text: shown as text.
  label_text_ += mdn_name_;
  if (label_text_.size() < 24) label_text_.resize(24, ' ');
  // The label shows its newest text from its start, on its one line. The padding after the name
  // is not shown, and the padding before it only when the name fits the label with it: a name
  // wider than the label shows from its first letter, cut at the label's end (the spaces would
  // be the label's first line, and the name's letters below it, out of view).
  std::string shown = label_text_.substr(0, label_text_.find_last_not_of(' ') + 1);
  FONT* font = GuiFont();
  // Without a font the width cannot be measured, and the padded text is used as it is.
  if (font && font->GetTextWidth(shown.c_str(), static_cast<int32_t>(shown.size()), 0) > kNameLabelWidth)
    shown = mdn_name_;
  AppendStatus(name_label_, "\n\n" + AsMessageText(shown));
}

// --- replies ---

void MdnWindow::ShowReplyText(PACKET& packet) {
  // The reply's text is not written as markup, so it is converted before the status line reads it.
  std::string text;
  PacketReadString(packet, text);
  Status(AsMessageText(text));
}

void MdnWindow::OnMdnList(PACKET& packet) {
  uint8_t more = 0, count = 0;
  if (!PacketReadByte(packet, more) || !PacketReadByte(packet, count)) return;
  // The reply's first byte tells whether more names follow this page, and it alone decides whether
  // Next can be used.
  buttons_[kNext]->SetEnabled(more != 0, true);
  const uint8_t corporation = MdnWindowLocalCorporation();
  for (int i = 0; i < count; ++i) {
    UI_MemberList::ROW row;
    uint8_t mdn_corporation = 0;
    // A message that ends early stops the loop, and the rows read so far stay in the list.
    if (!PacketReadString(packet, row.text) || !PacketReadByte(packet, mdn_corporation)) break;
    // MDNs of another corporation are listed but marked as not selectable, as a join needs the
    // same corporation.
    row.selectable = mdn_corporation == corporation ? 1 : 0;
    row.kind = 1;
    row.number = kNoNumber;
    row.colour_class = mdn_corporation;
    mdn_list_->AddUniqueRow(row);
  }
}

void MdnWindow::OnCreateResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  std::string name = mdn_name_;
  PacketReadString(packet, name);
  // The name is read and set for each result, failures included, before the result is looked at.
  SetMdnNameEverywhere(name);
  if (result == 0) {
    Status("MDN creation Failed!!\n");
  } else if (result == 1) {
    Status("MDN created successfully.\n");
    // The old rows no longer apply. With the list empty, OwnRank gives 0 until FillRow brings the
    // new members.
    member_list_->Clear();
  } else if (result == 5) {
    Status("Illegal MDN name!!\n");
  } else {
    Status(std::to_string(result));
  }
  RefreshMdnName();
}

void MdnWindow::OnJoinResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  switch (result) {
    case 0: return Status("Request to join a MDN failed!!\n");
    case 1: {
      std::string name = mdn_name_;
      PacketReadString(packet, name);
      Status("Join request successful.\n");
      SetMdnNameEverywhere(name);
      UI_MemberList::ROW row;
      // This row stands for the pending request. Joining "Foxes" adds "Foxes [?]" with number 250,
      // which makes OwnRank return 250: Join and Create go off, Leave comes on, and RequestLeave
      // can withdraw the request.
      row.text = name + " [?]";
      row.selectable = 1;
      row.number = 250;
      member_list_->AddUniqueRow(row);
      RefreshMdnName();
      return;
    }
    case 2: return Status("You do not belong to the same corporation as selected MDN!\n");
    case 3: return Status("MDN is FULL!\n");
    case 6: return Status("You already belong to a MDN or have an outstanding request!\n");
    default: return ShowReplyText(packet);
  }
}

void MdnWindow::OnLeaveResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  if (result == 0) return Status("There was an error trying to leave MDN.\n");
  if (result != 1) return ShowReplyText(packet);
  Status("You have left the MDN  successfully.\n");
  member_list_->Clear();
  // Must come before RefreshMdnName, which would otherwise read the old name back from the panel.
  SetMdnNameEverywhere("No MDN");
  RefreshMdnName();
}

void MdnWindow::OnAcceptResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  if (result == 1) {
    Status("Player accepted.\n");
    // The selected text is copied first because it belongs to the list, and the row that holds it
    // is about to be removed.
    if (const char* selected = member_list_->GetSelectedText()) member_list_->RemoveRowByText(std::string(selected).c_str());
  } else if (result == 3) {
    Status("MDN is FULL!\n");
  } else if (result == 4) {
    Status("You do not have enough privileges to accept a player.\n");
  } else {
    Status("Attempt to accept player in MDN Failed!.\n");
  }
}

void MdnWindow::OnRejectResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  if (result == 0) return Status("Attempt to reject player's request to join MDN Failed!.\n");
  if (result == 4) return Status("You do not have enough privileges to reject a player.\n");
  if (result != 1) return ShowReplyText(packet);
  Status("Player rejected.\n");
  // The name is copied before the removal for the same reason as in OnAcceptResult.
  if (const char* selected = member_list_->GetSelectedText()) member_list_->RemoveRowByText(std::string(selected).c_str());
}

void MdnWindow::OnPromoteResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  switch (result) {
    case 0: return Status("Attempt to promote player within MDN Failed!.\n");
    case 1: {
      uint32_t amount = 0;
      // The sum to take comes from the reply, not from the cost worked out before the request. If
      // it cannot be read, nothing is deducted and no message appears.
      if (!PacketReadLong(packet, amount)) return;
      if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->RemoveVisitorDollars(amount);
      return Status("Player promoted.\n");
    }
    case 4: return Status("You do not have enough privileges to promote a player.\n");
    case 5: return Status("Can't promote someone to a privileged position!\n");
    case 7: return Status("Can't promote someone who is already privileged!\n");
    case 8: return Status("Can't promote a non-member!\n");
    case 9: return Status("Promotion denied, insufficient funds!\n");
    // A result without a case of its own is expected to carry its message as text.
    default: return ShowReplyText(packet);
  }
}

void MdnWindow::OnEjectResult(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  switch (result) {
    case 0: return Status("Attempt to eject player from MDN Failed!.\n");
    // The member list is left as it is; the row goes with the next Forward and refill.
    case 1: return Status("Player ejected.\n");
    case 4: return Status("You do not have enough privileges to eject a player.\n");
    case 5: return Status("Can't eject someone from a privileged position!\n");
    case 8: return Status("Can't eject a non-member!\n");
    default: return ShowReplyText(packet);
  }
}
