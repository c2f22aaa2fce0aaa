/*
 * Builds the in-game chat panel and turns what the player types or presses there into packets for
 * the region server or the manager. Commands from the menu, buttons and input line arrive in
 * OnListenerEvent, which passes each to its method; a plain line goes on to the current recipient
 * list. Lists are found by name, so the names act as shared keys between the tables, the packet
 * readers and the lookups. Draw shows either the player's own camp's transium or the shared
 * counter, depending on foreign_camp_. The hook class at the end lets the simulation reach the
 * panel through the game screen.
 */
#include "korvan_client/comm/chat_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/event_timer.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/list_widget.h"
#include "gui/pixel_map.h"
#include "gui/value_widget.h"
#include "gui/window.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/comm/buddy_list_editor.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/ui/panel_widgets.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"

namespace {

constexpr uint32_t kPanelBackground = 0x000000;
constexpr uint32_t kPanelText = 0x80b780;
constexpr uint32_t kStatusText = 0x00ff00;
constexpr uint32_t kInputText = 0xffffff;
// These names are also the keys that FindList compares letter by letter. A name changed here must
// change as well in kSlotNames, in each call that passes it as a literal, and in AddList's test
// for the MDN kind.
constexpr const char* kListNames[] = {"Entire Camp", "MDN Members", "Buddy List", "UN Support", "Recent List"};
// The list of each group code's slot, 200 + i; none for the camp profile editor's row.
constexpr const char* kSlotNames[] = {"Entire Camp", "MDN Members", "Buddy List",  "UN Support", "Recent List",
                                      nullptr,       "Entire Camp", "Entire Camp", "Buddy List"};
// Runs parallel to kMenuCodes: row i shows text i and carries code i. The codes do not follow the
// row order, since the blank sixth row carries 208 while "Edit Camp Profile..." below it carries
// 205.
constexpr const char* kMenuTexts[] = {"Entire Camp", "MDN Members",         "Buddy List",  "UN Support",        "Recent List",
                                      "",            "Edit Camp Profile...", "Edit MDN...", "Edit Buddy List..."};
constexpr int32_t kMenuCodes[] = {200, 201, 202, 203, 204, 208, 205, 206, 207};
// Indexed by the group code minus kFirstGroup. GetGroupLabel lets through codes up to kLastGroup,
// so a new group needs a label here too.
constexpr const char* kGroupLabels[] = {"|camp|", "|MDN|", "|Shout|", "|UN Support Service|", "|Recent Chatters|"};
constexpr RECT kDollarTextRect{144, 6, 180, 15};
constexpr POINT kHeaderArtSource{4, 2};
// How far the top of the open menu lies below the top of the panel; RebuildCampList applies it
// when it places the menu.
constexpr int32_t kMenuDrop = 41;
// What every chat and yell text carries at its end.
constexpr const char* kChatTail = "</i></b>";
// The colour byte of a player whose prototype is invincible.
constexpr uint8_t kInvincibleColour = 8;
constexpr int kButtonClick = 69;
// The emergency teleport works at the camp's perimeter: beyond 4000 units from the centre.
constexpr double kPerimeter = 4000.0;

GAME_SCREEN* Game() { return GameScreen(); }

void ChatPanelClick() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(kButtonClick);
}

std::string LocalName() {
  std::string name;
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->GetName(name);
  return name;
}

// Gives 0 without a local player, so the list builders can compare and store the result without a
// test of their own.
int32_t LocalCorporation() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  return player ? player->_Corporation : 0;
}

// The sender's colour byte: the corporation, or 8 for an invincible player.
uint8_t ColourByte() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (!player) return 0;
  const PROTOTYPE* prototype = player->GetPrototype();
  return prototype && prototype->invincible ? kInvincibleColour : player->_Corporation;
}

// Only the low 16 bits of the id's word are sent. COMM_SERVICES::IsMuted masks the word in the
// same way when it rebuilds an id.
void ChatPanelPutId(PACKET& packet, const KV_OBJECT_ID& id) {
  packet.PutObjectId(static_cast<uint16_t>(id.word), id.number);
}

// Closes the message and sends it, so every field must be in the packet before this call. The link
// is used unchecked: callers test it first.
void ChatPanelSend(REF_HANDLE<SECURE_CONNECTION>& link, REF_HANDLE<PACKET>& packet) {
  packet->FinishMessage();
  link->Send(packet);
}

void Print(const char* text, int colour) { PrintGameMessage(text, colour); }

}  // namespace

// The clock behind the once-a-second transium update and the alert interval, in whole seconds. As
// an assignable function it can be replaced by another time source.
std::function<int64_t()> ChatPanel::seconds_clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
ChatPanel* ChatPanel::current_ = nullptr;

// A bare panel with no children, art or refresh timer, which also does not become current_. It is
// the reason why the methods test their child pointers before using them.
ChatPanel::ChatPanel()
    : CONTAINER_WIDGET(nullptr, RECT{}, nullptr, 0),
      style_(kPanelText, kPanelText, kPanelBackground, 0),
      input_style_(kInputText, kInputText, kPanelBackground, 0) {}

ChatPanel::ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command)
    : CONTAINER_WIDGET(owner, frame, listener, command),
      style_(kPanelText, kPanelText, kPanelBackground, 0),
      input_style_(kInputText, kInputText, kPanelBackground, 0) {
  // The PDA art comes first because the message scroll bar takes its slider from it below. The
  // lists must also exist before RebuildCampList fills "Entire Camp", and the bitmaps before the
  // buttons that draw from them.
  AcquirePdaArt();
  for (const char* name : kListNames) AddList(name);
  current_group_ = kFirstGroup;
  ShowList(ListOfGroup(kFirstGroup));

  bottom_art_.reset(LoadInterfaceArt("art\\pda_bottom.bmp", false));
  header_art_.reset(LoadInterfaceArt("art\\camp_list_hl.bmp", false));
  button_art_.reset(LoadInterfaceArt("art\\tele_alert.bmp", true));
  input_art_.reset(LoadInterfaceArt("art\\pda_input_hl.bmp", false));
  indicator_art_.reset(LoadInterfaceArt("art\\hud_indicator.bmp", false));

  DRAW_PORT* canvas = GetCanvas();
  FONT* font = canvas ? canvas->GetFont() : nullptr;
  // The menu lies in the owner (the screen's window), above the panel.
  menu_ = new KorvanGuiList(owner, kMenuRect, &listener_face_, kMenuCommand);
  // Needs both the lists and menu_: it fills the camp list and gives the menu its rows and final
  // size.
  RebuildCampList();

  // The group header: the menu opens and closes with its press.
  header_ = new MenuHeaderButton(this, kHeaderRect, header_art_.get(), kHeaderArtSource, menu_);
  // The buttons' art strips: normal, hover, pressed and disabled side by side, so that Teleport
  // Back is seen to come alive with the teleport alert.
  auto button = [&](const RECT& rect, PIXEL_MAP* art, POINT normal, const char* hint, intptr_t value) {
    // Each state's picture lies one button width further right on the same row. For a button 40
    // wide whose normal picture is at (0, 20), hover is at (40, 20), pressed at (80, 20) and
    // disabled at (120, 20).
    const POINT hover{normal.x + rect.width, normal.y};
    const POINT pressed{normal.x + 2 * rect.width, normal.y};
    const POINT disabled{normal.x + 3 * rect.width, normal.y};
    return new BitmapButton(this, rect, art, normal, hover, pressed, pressed, disabled, hint, &listener_face_, value);
  };
  teleport_button_ = button(kTeleportRect, button_art_.get(), POINT{0, 0}, "Teleport Back", kTeleportCommand);
  // Stays disabled until ShowTeleportAlert(true). EmergencyTeleport reads this same enabled state
  // to decide whether it may act.
  teleport_button_->SetEnabled(false, false);
  alert_button_ = button(kAlertRect, button_art_.get(), POINT{0, 20}, "Alert MDN", kAlertCommand);
  enemy_button_ = button(kEnemyRect, indicator_art_.get(), POINT{0, 0}, "Display Enemy Units in HUD", kEnemyCommand);
  ally_button_ = button(kAllyRect, indicator_art_.get(), POINT{0, 18}, "Display Ally Units in HUD", kAllyCommand);

  message_scroll_ = new UI_ScrollList(this, kMessageScrollRect, SCROLL_MARGINS{}, GetPdaArt().slider,
                                      kScrollListScheme, 1, nullptr, 0);
  message_list_ = new ChatConsoleList(this, &style_, kMessageRect, message_scroll_, font, nullptr, 0);
  message_list_->SetCapacity(kMessageLines);
  message_list_->SetTransparent(true);
  input_ = new KorvanGuiTextBox(this, &input_style_, kInputRect, POINT{0, 0}, POINT{0, 0}, font, input_buffer_,
                                kInputCapacity + 2, input_art_.get(), &listener_face_, kInputCommand);
  input_->SetTransparent(true);
  gauge_ = new TransiumGauge(this, kGaugeRect, InputFace(), kGaugeCommand);
  gauge_->SetValue(0);
  player_list_ = new UI_PlayerObjectList(this, kPlayerListRect, InputFace(), 0);
  ShowLocalPlayer();

  // The newest fully built panel becomes the current one. The destructor clears the pointer only
  // if it still names the panel being destroyed, so a successor built earlier keeps its place.
  current_ = this;
  RequestMdnMemberList();
  OnRegionEntered();
  RefreshTick();
  // Shown as the MDN's name until OnMdnMemberList reads one from a packet.
  mdn_name_ = "No MDN";
}

// Repaints the refresh area and the header, then registers the timer again for the next tick. The
// constructor makes the first call and OnListenerEvent the later ones, when the timer's event
// reaches listener_face_. The timer object is created once and reused; without a dispatcher the
// repaint still happens but no tick follows.
void ChatPanel::RefreshTick() {
  InvalidateChildRect(kRefreshRect);
  if (header_) header_->InvalidateSelf();
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (!dispatcher) return;
  if (!refresh_timer_) refresh_timer_ = new EVENT_TIMER(kRefreshPeriodUs, &refresh_relay_, 0);
  dispatcher->Register(refresh_timer_.Get());
}

void ChatPanel::ShowLocalPlayer() {
  if (!player_list_ || !local_player) return;
  // The list's one panel is the player's own: built once, then pointed at the player again.
  if (player_list_->IsEmpty())
    player_list_->AddObject(local_player.GetId(), false, false, false);
  else
    player_list_->ReloadFirstPanel();
  player_list_->Relayout();
}

void ChatPanel::UpdatePlayerPanelButtons() {
  if (player_list_) player_list_->UpdateFirstPanelButtons();
}

// Takes the panel apart in a fixed order: first the region observer and the timer, which could
// still call into it, then the buddy list's file, then the menu and the children, and last the
// shared art.
ChatPanel::~ChatPanel() {
  if (current_ == this) current_ = nullptr;
  region_observer_.SetSubject(REF_HANDLE<OBSERVABLE>());
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher(); dispatcher && refresh_timer_)
    dispatcher->Unregister(refresh_timer_.Get());
  // Must run before the children are deleted, because the buddy list and its rows are among them.
  if (ChatRecipientList* buddies = FindList("Buddy List")) buddies->WriteShoutList(kShoutListPath);
  // The menu lies in the owner and goes with the panel, unless the owner, deleting its children,
  // took it first.
  if (CHILD_OWNER* owner = GetOwner(); owner && menu_)
    for (WIDGET* child = owner->FrontChild(); child; child = CHILD_OWNER::Behind(child))
      if (child == menu_) {
        // Up to here only the pointer values were compared, since menu_ may name a widget the
        // owner has already deleted. The loop has to end right after the deletion, because
        // stepping on from child would read freed memory.
        delete menu_;
        break;
      }
  // The children go first: they draw from the PDA art and the panel's bitmaps.
  if (!gauge_) return;
  while (WIDGET* child = FrontChild()) delete child;
  // Reached only when gauge_ is set, thus by a panel from the full constructor, the one that
  // acquired the art. Each acquisition is so matched by one release.
  ReleasePdaArt();
}

// Decides whose camp this is by comparing the region's owner with the local id, and watches the
// region only if it is the player's own. While the current region is unresolved, foreign_camp_ and
// the observer stay as they were, but the list and the player's panel are still refreshed.
void ChatPanel::OnRegionEntered() {
  if (KV_REGION* region = SIMULATION::ResolvedCurrentRegion()) {
    foreign_camp_ = !(region->owner_id == SIMULATION::LocalId());
    if (foreign_camp_)
      region_observer_.SetSubject(REF_HANDLE<OBSERVABLE>());  // the camp left is not kept
    else if (SIMULATION::LocalAvatar())
      WatchOwnCamp(region);
  }
  if (current_list_) {
    current_list_->SetVisible(false, false);
    current_list_->SetVisible(true, false);
  }
  ShowLocalPlayer();
  InvalidateSelf();
}

// Handles only the change from a foreign camp to the player's own. It does not read owner_id
// itself, so it must be called only when the current region has passed to the local player.
void ChatPanel::OnRegionOwnerChanged() {
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  if (!foreign_camp_ || !region) return;
  foreign_camp_ = false;
  WatchOwnCamp(region);
  InvalidateSelf();
}

// The subject is set before the first reading, so the transium figure is filled at once and later
// changes come through OnRegionChanged.
void ChatPanel::WatchOwnCamp(OBSERVABLE* region) {
  region_observer_.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  OnRegionChanged();
}

void ChatPanel::OnRegionChanged() {
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  if (!region) return;
  const int64_t now = seconds_clock();
  // The stock is read at most once per clock second. With notifications at seconds 100, 100 and
  // 101, the first and the third update the figure and the second returns here.
  if (now == camp_transium_second_) return;
  camp_transium_second_ = now;
  camp_transium_ = region->stored_transium;
  InvalidateChildRect(kCampTransiumRect);
}

// Stores the counter in the simulation, not in the panel, so the value outlives it. A repaint is
// needed only in a foreign camp, because in his own camp the player sees camp_transium_ instead.
// An unchanged count costs nothing.
uint32_t ChatPanel::SetTransiumCount(uint32_t count) {
  uint32_t& shown = SIMULATION::comm_transium_units;
  if (count == shown) return shown;
  shown = count;
  if (foreign_camp_) InvalidateChildRect(kTransiumFigureRect);
  return shown;
}

uint32_t ChatPanel::GetTransiumCount() const { return SIMULATION::comm_transium_units; }

void ChatPanel::ClearPlayerPanel() {
  if (player_list_) player_list_->ClearFirstPanel();
}

// Paints the background, then the caption and the figures, and the children last so that they lie
// on top. Without a resolved region or a current list the texts are left out, but background and
// children are still drawn.
void ChatPanel::Draw(DRAW_PORT* port, RECT rect) {
  const RECT area = IntersectRect(GetFrame(), rect);
  if (area.IsEmpty()) return;
  if (bottom_art_) {
    port->SetTransferMode(kTransferCopy);
    port->CopyBits(bottom_art_.get(), 0, 0, frame_.x, frame_.y, frame_.width, frame_.height);
  } else {
    port->SetForeColor(kPanelBackground);
    port->FillRect(area.x, area.y, area.width, area.height);
  }
  if (KV_REGION* region = SIMULATION::ResolvedCurrentRegion(); region && current_list_) {
    DRAW_PORT* canvas = GetCanvas();
    if (canvas) port->SetFont(canvas->GetFont());
    port->SetForeColor(kStatusText);
    port->SetTransferMode(kTransferKeyed);
    auto text_at = [&](const RECT& place, const std::string& text, int32_t alignment) {
      port->DrawStringInRect(RECT{frame_.x + place.x, frame_.y + place.y, place.width, place.height}, alignment, 0,
                             0, text.c_str(), -1);
    };
    std::string caption;
    if (current_group_ == kFirstGroup) {
      caption = region->name;
    } else if (current_group_ == kFirstGroup + 1) {
      // An empty name, such as a packet may bring for a player without an MDN, is replaced for
      // good here, so the caption is not blank.
      if (mdn_name_.empty()) mdn_name_ = "No MDN";
      caption = mdn_name_;
    } else {
      caption = current_list_->GetName();
    }
    // From its first letter, within the header: a caption wider than the header loses its last
    // letters only, and nothing of it lies outside the header's repaint.
    const RECT clip = port->GetClip();
    port->SetClip(IntersectRect(clip, RECT{frame_.x + kHeaderRect.x, frame_.y + kHeaderRect.y, kHeaderRect.width,
                                           kHeaderRect.height}));
    // The cut to 17 characters comes before the clip to the header, so a caption of 20 characters
    // loses its last three even if they would fit.
    text_at(kHeaderRect, caption.substr(0, 17), kAlignLeft);
    port->SetClip(clip);
    if (KV_AVATAR* player = SIMULATION::LocalAvatar()) {
      // In a foreign camp the shared counter is shown, in the player's own camp the stock last
      // read by OnRegionChanged.
      const uint32_t transium = foreign_camp_ ? SIMULATION::comm_transium_units : camp_transium_;
      DrawTransiumFigure(port, "TU: " + std::to_string(static_cast<int32_t>(transium)));
      text_at(kDollarTextRect, "   V$: " + std::to_string(static_cast<int32_t>(player->_visitor_dollars)), 0);
    }
  }
  CONTAINER_WIDGET::Draw(port, rect);
}

// Draws the figure within its room whatever its width. Say the box starts at 100 and is 40 wide,
// and the room runs from 80 to 145. A figure 30 wide is centred at 105; one 60 wide would centre
// at 90 but is moved to 85 to end at the room's edge; one 80 wide starts at 80 and is clipped on
// the right. The caller's clip is restored afterwards, since the children are drawn with it.
void ChatPanel::DrawTransiumFigure(DRAW_PORT* port, const std::string& figure) {
  FONT* font = port->GetFont();
  if (!font) return;
  const RECT& box = kTransiumTextRect;
  const RECT& room = kTransiumFigureRect;
  const int32_t width = font->GetTextWidth(figure.c_str(), -1, port->GetTextStyle());
  // Centred on its box; a figure too wide for it grows leftward from the room's right edge.
  const int32_t x = std::max(room.x, std::min(box.x + (box.width - width) / 2, room.Right() - width));
  const RECT saved = port->GetClip();
  port->IntersectClip(room.Moved(frame_.x, frame_.y));
  port->DrawStringInRect(RECT{frame_.x + x, frame_.y + box.y, width, box.height}, kAlignLeft, 0, 0, figure.c_str(), -1);
  port->SetClip(saved);
}

// A null or already used name adds nothing, which keeps the names unique for FindList. The command
// value counts up with the list's place in lists_, so it has to be computed before the list is
// appended. The first list added becomes visible and current.
void ChatPanel::AddList(const char* name) {
  if (!name || FindList(name)) return;
  const uint8_t kind = std::string(name) == "MDN Members" ? 2 : 1;
  auto* list = new ChatRecipientList(this, kRecipientListRect, name, kind, InputFace(),
                                     kFirstListCommand + static_cast<intptr_t>(lists_.size()));
  list->SetVisible(lists_.empty(), false);
  lists_.push_back(list);
  if (!current_list_) current_list_ = list;
}

ChatRecipientList* ChatPanel::FindList(const char* list_name) const {
  if (!list_name) return nullptr;
  for (ChatRecipientList* list : lists_)
    if (list->GetName() == list_name) return list;
  return nullptr;
}

// The range check guards the table index, and a slot without a name gives null through FindList.
// Code 206, for example, reads slot 6 and gives "Entire Camp".
ChatRecipientList* ChatPanel::ListOfGroup(int32_t group) const {
  if (group < kFirstGroup || group >= kFirstGroup + kMenuItems) return nullptr;
  return FindList(kSlotNames[group - kFirstGroup]);
}

// Keeps one list visible at a time. Null is allowed: it hides the old list and leaves no current
// one, after which chat text is dropped and the recipient summary is "none".
void ChatPanel::ShowList(ChatRecipientList* list) {
  if (current_list_ && current_list_ != list) current_list_->SetVisible(false, true);
  current_list_ = list;
  if (current_list_) {
    current_list_->SetVisible(true, true);
    current_list_->Relayout();
  }
}

// Handles a menu choice in three ways: a group code switches the list and the header, an editor
// row opens its window and leaves the group alone, and any other code falls through to the slot
// table.
void ChatPanel::ChooseGroup(int32_t code) {
  if (header_) header_->SetSelected(false, true);
  if (code >= kFirstGroup && code <= kLastGroup) {
    // Choosing the group already shown changes nothing; the header was released above, so the menu
    // button does not stay pressed.
    if (code == current_group_) return;
    ShowList(ListOfGroup(code));
    current_group_ = code;
    if (GAME_SCREEN* game = Game()) game->UpdateChatHeader();
    return;
  }
  if (code == kCampProfileItem || code == kMdnItem || code == kBuddyItem) {
    GAME_SCREEN* game = Game();
    if (!game) return;
    if (code == kCampProfileItem) game->OpenCampProfileEditor();
    if (code == kMdnItem) game->OpenMdnWindow();
    if (code == kBuddyItem) game->OpenBuddyList();
    return;
  }
  // The blank row, or a code outside the menu: its slot's list (none outside the table); the
  // caption stays as it was.
  ChatRecipientList* list = ListOfGroup(code);
  // The blank row's code 208 leads to slot 8, "Buddy List". A code without a list keeps the
  // current list, unlike ShowList(nullptr), which would leave the panel without one.
  if (list && list != current_list_) ShowList(list);
  current_group_ = code;
  InvalidateSelf();
}

// Steps to the next group and wraps from kLastGroup to kFirstGroup. A code outside the groups, as
// the blank row leaves behind, also starts again at kFirstGroup, so the step cannot run off the
// table.
void ChatPanel::CycleChatGroup() {
  current_group_ = (current_group_ >= kFirstGroup && current_group_ < kLastGroup) ? current_group_ + 1 : kFirstGroup;
  ShowList(ListOfGroup(current_group_));
  if (header_) header_->InvalidateSelf();
  if (GAME_SCREEN* game = Game()) game->UpdateChatHeader();
}

std::string ChatPanel::GetGroupLabel() const {
  if (current_group_ < kFirstGroup || current_group_ > kLastGroup) return "none";
  return kGroupLabels[current_group_ - kFirstGroup];
}

std::string ChatPanel::GetRecipientSummary() const { return current_list_ ? current_list_->Summary() : "none"; }

// Replaces the whole input line with the new caption, so text typed but not yet sent is lost. The
// caption is kept even without an input line.
void ChatPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (input_) ResetInputLine();
}

// Requires input_, which both callers test. Start and end of the caret are the same position,
// behind the caption, so nothing is selected and the next key adds to the line instead of
// replacing the caption.
void ChatPanel::ResetInputLine() {
  input_->SetText(caption_.c_str());
  const int32_t end = input_->GetLength();
  input_->SetCaret(end, end);
  input_->Render();
  input_->InvalidateSelf();
}

void ChatPanel::ClearList(const char* list_name) {
  if (ChatRecipientList* list = FindList(list_name)) list->Clear();
}

// Finds the list by name and hands the row over unchanged. An unknown list name drops the row
// silently.
void ChatPanel::AddEntry(const char* list_name, const char* name, const KV_OBJECT_ID& id, const char* text2,
                         uint8_t status, bool muted, int32_t ignored, uint8_t same_corporation, uint8_t present,
                         int32_t corporation) {
  if (ChatRecipientList* list = FindList(list_name))
    list->AddEntry(name, id, text2, status, muted, ignored, same_corporation, present, corporation);
}

void ChatPanel::RemoveEntry(const char* list_name, const char* name) {
  ChatRecipientList* list = FindList(list_name);
  if (list && name) list->RemoveByName(name);
}

// True for an id found in the MDN or buddy list, unless its row has kMissingStatus. The camp and
// recent lists do not count: being present or having chatted does not make a sender known.
bool ChatPanel::IsKnownSender(const KV_OBJECT_ID& id) const {
  for (const char* list_name : {"MDN Members", "Buddy List"}) {
    const ChatRecipientList* list = FindList(list_name);
    if (!list) continue;
    for (const ChatRecipientEntry* entry : list->Entries())
      if (entry->GetId() == id && entry->GetStatus() != ChatRecipientList::kMissingStatus) return true;
  }
  return false;
}

// A mute holds for the player whatever id his row was made with: the camp's rows of the players
// present at arrival carry their ghost ids, the chat lines their player ids.
bool ChatPanel::IsMuted(const KV_OBJECT_ID& id) const {
  // The current list is looked at as well, which may repeat one of the four named lists; that
  // costs a second search but cannot change the result.
  const ChatRecipientList* lists[] = {FindList("MDN Members"), FindList("Buddy List"), FindList("Recent List"),
                                      FindList("Entire Camp"), current_list_};
  // Both sides are turned into the ghost id before comparing, so a row made with a ghost id still
  // matches a line that carries the player id. The first matching row settles its list, and a mute
  // in one list is enough.
  const KV_OBJECT_ID sender = GhostIdOfPlayer(id);
  for (const ChatRecipientList* list : lists) {
    if (!list) continue;
    for (const ChatRecipientEntry* entry : list->Entries()) {
      if (!(GhostIdOfPlayer(entry->GetId()) == sender)) continue;
      if (entry->IsMuted()) return true;
      break;
    }
  }
  return false;
}

void ChatPanel::CopyListTo(const char* list_name, BuddyListEditor* editor) const {
  const ChatRecipientList* list = FindList(list_name);
  if (!list || !editor) return;
  for (const ChatRecipientEntry* entry : list->Entries())
    editor->UpdateEntry(entry->GetName().c_str(), entry->GetSameCorporation(), entry->GetId(), entry->IsPresent(),
                        entry->GetCorporation());
}

void ChatPanel::CopyListToMdnWindow(const char* list_name, MdnWindow* window) const {
  const ChatRecipientList* list = FindList(list_name);
  if (list) list->CopyToMdnWindow(window, LocalCorporation());
}

// Brings the two buttons in line with the given settings. A press does not call this directly:
// OnListenerEvent only asks the game screen to switch.
void ChatPanel::SetUnitButtons(bool ally, bool enemy) {
  ally_units_ = ally;
  enemy_units_ = enemy;
  if (ally_button_) ally_button_->SetSelected(ally, true);
  if (enemy_button_) enemy_button_->SetSelected(enemy, true);
}

void ChatPanel::ShowTeleportAlert(bool shown) {
  teleport_alert_ = shown;
  if (teleport_button_) teleport_button_->SetEnabled(shown, true);
}

int32_t ChatPanel::OnListenerEvent(WIDGET_EVENT* event) {
  if (!event) return 0;
  if (event->code == kEventETEX) {
    // A timer event for another receiver is swallowed without a repaint or a new registration.
    if (event->receiver == &listener_face_) RefreshTick();
    return 0;
  }
  // Everything but the children's commands and the refresh tick goes the widget's way, to the game
  // screen: the keys that reach a button or the input line climb here, and among them is the
  // release of the mouse button that ends a button's press (it comes as a key through the game's
  // key map), so a panel that kept them would leave the button holding the pointer for good.
  if (event->code != kEventVAL0) return HandleEvent(event);
  if (!event->source) return 0;
  // The source's value is the command it was created with in the constructor. It tells which child
  // spoke, while event->value carries the child's own data, such as the chosen menu code.
  switch (event->source->GetValue()) {
    case kInputCommand:
      // Return has ended the editing (the line gave the pointer and the keys back); the line is
      // sent and the input is left with its prompt, ready for the next Return.
      SendChatLine();
      break;
    case kMenuCommand:
      ChooseGroup(static_cast<int32_t>(event->value));
      break;
    case kAlertCommand:
      OnAlertButton();
      break;
    case kTeleportCommand:
      ChatPanelClick();
      RunEmergencyTeleport(0);
      break;
    case kAllyCommand:
      if (GAME_SCREEN* game = Game()) {
        ChatPanelClick();
        game->SetShowAllyUnits(!game->ShowsAllyUnits());
      }
      break;
    case kEnemyCommand:
      if (GAME_SCREEN* game = Game()) {
        ChatPanelClick();
        game->SetShowEnemyUnits(!game->ShowsEnemyUnits());
      }
      break;
    default:
      break;
  }
  return 0;
}

// --- the typed line ---

void ChatPanel::SendChatLine() {
  if (!input_) return;
  const std::string whole = input_->GetText() ? input_->GetText() : "";
  // The prompt is cut from the front of the text. The smaller of the two lengths is used because
  // substr throws if it starts beyond the end, as it would with a text shorter than the prompt.
  const size_t prompt = std::min(input_->GetPrompt().size(), whole.size());
  const std::string line = whole.substr(prompt);
  if (!line.empty() && line[0] == '@') {
    // A script typed by the player runs in the main interpreter; nothing of it is shown.
    if (::interp) tcl::RecordAndEval(::interp, line.substr(1).c_str());
  } else if (!line.empty() && line[0] == '%') {
    const size_t yell = line.find("%yell");
    if (yell == std::string::npos) {
      KERNEL_LOG("Chat error.1.");
    } else {
      // Skips "%yell" and the space after it. For "%yell Bob hello" the name starts at 6, the next
      // space is at 9, so the name is "Bob" and the text "hello". "%yell Bob" has no second space
      // and is only logged; a bare "%yell" puts the start at 6, beyond its length of 5, and ends
      // the same way.
      const size_t name_start = yell + 6;
      const size_t space = name_start <= line.size() ? line.find(' ', name_start) : std::string::npos;
      if (space == std::string::npos) {
        KERNEL_LOG("Chat error.2.");
      } else if (SIMULATION::manager) {
        REF_HANDLE<PACKET> packet(new PACKET);
        packet->PutByte(KORVAN_MESSAGE_TYPE_YELL).PutString(SIMULATION::user_name);
        ChatPanelPutId(*packet, SIMULATION::LocalId());
        packet->PutByte(ColourByte())
            .PutString(line.substr(name_start, space - name_start))
            .PutString(line.substr(space + 1) + kChatTail);
        ChatPanelSend(SIMULATION::manager, packet);
      }
    }
  } else {
    SendChatText(line);
  }
  // Runs after every kind of line, including a malformed yell, so the input never keeps old text.
  ResetInputLine();
}

// Hands the text to the current list together with the group code. Empty text sends nothing.
void ChatPanel::SendChatText(const std::string& text) {
  if (!text.empty() && current_list_) current_list_->SendLine(text, current_group_);
}

// Returns the reason why a text cannot be a chat line, or an empty string if it can. The length is
// checked first, and otherwise the first refused character is named: a byte of 7 is reported as
// U+0007.
std::string ChatPanel::RefusedChatText(const std::string& text) {
  if (text.size() > static_cast<size_t>(kInputCapacity))
    return "it is " + std::to_string(text.size()) + " characters long, and the chat line holds " +
           std::to_string(kInputCapacity);
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative; the cast makes it 233 for the
    // test and for the printed code.
    const auto code = static_cast<unsigned char>(c);
    if (VALUE_WIDGET::TakesCharacter(code)) continue;
    char named[80];
    std::snprintf(named, sizeof named, "it holds the character U+%04X, which the chat line does not take", code);
    return named;
  }
  return std::string();
}

namespace {

// The common head of both parts of a chat line, then the ids of the part.
REF_HANDLE<PACKET> ChatMessage(const std::vector<KV_OBJECT_ID>& ids, const std::string& text, uint8_t chosen,
                               bool remote) {
  // The id count goes in before the ids as a single byte, so the callers must pass between 1 and
  // 255 of them.
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_CHAT).PutByte(static_cast<uint8_t>(ids.size())).PutString(SIMULATION::user_name);
  ChatPanelPutId(*packet, SIMULATION::LocalId());
  packet->PutByte(ColourByte()).PutByte(chosen).PutString(text + kChatTail);
  // Only the manager's form has this extra zero byte between text and ids. A reader expecting the
  // other form would take every id from the wrong place.
  if (remote) packet->PutByte(0);
  for (const KV_OBJECT_ID& id : ids) ChatPanelPutId(*packet, id);
  return packet;
}

}  // namespace

// Sends the part of the recipients that stand in the "Entire Camp" list. SendToManagerRecipients
// applies the opposite test, so given the same set each recipient falls into exactly one of the
// two parts. Without a camp list nobody is picked here.
void ChatPanel::SendToCampRecipients(const CHAT_RECIPIENTS& recipients, const std::string& text, uint8_t chosen) {
  if (!SIMULATION::regionserver) return;
  const ChatRecipientList* camp = FindList("Entire Camp");
  std::vector<KV_OBJECT_ID> ids;
  for (const KV_OBJECT_ID& id : recipients)
    if (camp && camp->Contains(id)) ids.push_back(id);
  // The count travels in one byte.
  if (ids.empty() || ids.size() > 255) return;
  REF_HANDLE<PACKET> packet = ChatMessage(ids, text, chosen, false);
  ChatPanelSend(SIMULATION::regionserver, packet);
}

// The counterpart for recipients outside the camp; without a camp list it takes them all. An empty
// part, or one of more than 255 ids, is not sent.
void ChatPanel::SendToManagerRecipients(const CHAT_RECIPIENTS& recipients, const std::string& text, uint8_t chosen) {
  if (!SIMULATION::manager) return;
  const ChatRecipientList* camp = FindList("Entire Camp");
  std::vector<KV_OBJECT_ID> ids;
  for (const KV_OBJECT_ID& id : recipients)
    if (!camp || !camp->Contains(id)) ids.push_back(id);
  if (ids.empty() || ids.size() > 255) return;
  REF_HANDLE<PACKET> packet = ChatMessage(ids, text, chosen, true);
  ChatPanelSend(SIMULATION::manager, packet);
}

// --- the MDN side ---

void ChatPanel::OnAlertButton() {
  // A press within kAlertInterval seconds of the last accepted one only prints the standby notice.
  // An accepted press starts the interval anew, whether or not MdnAlert then found the player in
  // an MDN.
  const int64_t now = seconds_clock();
  if (now - last_alert_ >= kAlertInterval) {
    ChatPanelClick();
    MdnAlert();
    last_alert_ = now;
  } else {
    PrintGameMessageText(KERNEL_DEBUG_STREAM() << "MDN already alerted, please standby.\n");
  }
}

// Alerts only if the player's own row is in the member list with a status below kFirstNonMember,
// so it depends on a member list having been received. The sound and the closing message do not
// wait for an answer; OnMdnAlertReply reports a failure later.
void ChatPanel::MdnAlert() {
  const KV_OBJECT_ID self = SIMULATION::LocalId();
  const ChatRecipientList* members = FindList("MDN Members");
  if (!members || !members->Contains(self) || members->GetStatus(self) >= ChatRecipientList::kFirstNonMember) {
    Print("You don't belong to a MDN!\n\n", 0);
    return;
  }
  // Without a current region the number of a default id is sent and printed.
  const uint32_t region = SIMULATION::current_region ? SIMULATION::current_region.GetId().number : KV_OBJECT_ID().number;
  if (SIMULATION::manager) {
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_ALERT).PutString(LocalName());
    ChatPanelPutId(*packet, self);
    packet->PutLong(region);
    ChatPanelSend(SIMULATION::manager, packet);
  }
  if (GlobalSoundManager) GlobalSoundManager->PlayVoiceOver("comp_32", 3);
  char text[64];
  std::snprintf(text, sizeof text, "Defense network alerted for camp(%u).\n", region);
  Print(text, 1);
}

// Result 1 prints nothing, since MdnAlert has already announced the alert. 0 is reported as a
// failure, any other value as no response, and an empty packet is ignored.
void ChatPanel::OnMdnAlertReply(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  if (result == 0) Print("Alert MDN failed!.\n\n", 0);
  else if (result != 1) Print("No Response.\n\n", 0);
}

void ChatPanel::RequestMdnMemberList() {
  if (!SIMULATION::manager) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MDN_LIST);
  ChatPanelPutId(*packet, SIMULATION::LocalId());
  ChatPanelSend(SIMULATION::manager, packet);
}

// Rebuilds the MDN list from the packet. The count and the form byte are read before anything is
// cleared, so a packet too short for them leaves the old rows in place. The name is read into a
// copy, and a failed read keeps the old one.
void ChatPanel::OnMdnMemberList(PACKET& packet, MdnWindow* window) {
  uint8_t count = 0, full = 0;
  if (!PacketReadByte(packet, count) || !PacketReadByte(packet, full)) return;
  std::string name = mdn_name_;
  if (PacketReadString(packet, name)) mdn_name_ = name;
  ClearList("MDN Members");
  if (window) window->Forward();
  const int32_t corporation = LocalCorporation();
  // The short form: whatever the count says, a single name and status are read. No id comes with
  // it, so the row gets a default one.
  if (count > 0 && full == 0) {
    std::string member;
    uint8_t status = 0;
    if (PacketReadString(packet, member) && PacketReadByte(packet, status)) {
      if (status == ChatRecipientList::kFirstNonMember) member += " [?]";
      if (status == ChatRecipientList::kFirstNonMember + 1) member += " [X]";
      AddEntry("MDN Members", member.c_str(), KV_OBJECT_ID(), "", status, false, 0, 0, 0, corporation);
    }
  } else if (count > 0) {
    // Records are gathered first because the online members are listed before the offline ones
    // while the packet mixes them. If A is offline, B online and C online, the rows become B, C,
    // A.
    struct RECORD {
      KV_OBJECT_ID id;
      std::string name;
      uint8_t status = 0;
    };
    std::vector<RECORD> online, offline;
    // A record that cannot be read completely ends the loop, and those read before it are still
    // listed.
    for (int i = 0; i < count; ++i) {
      RECORD record;
      uint8_t present = 0;
      if (!PacketReadShortId(packet, record.id) || !PacketReadString(packet, record.name) ||
          !PacketReadByte(packet, record.status) || !PacketReadByte(packet, present))
        break;
      // Left out of the full form, while the short form shows this status as " [X]". The whole
      // record has been read by now, so the next one starts at the right place.
      if (record.status == ChatRecipientList::kFirstNonMember + 1) continue;
      if (record.status == ChatRecipientList::kFirstNonMember) record.name += " [?]";
      (present ? online : offline).push_back(record);
    }
    for (const RECORD& record : online)
      AddEntry("MDN Members", record.name.c_str(), record.id, "", record.status, false, 0, 1, 1, corporation);
    for (const RECORD& record : offline)
      AddEntry("MDN Members", record.name.c_str(), record.id, "", record.status, false, 0, 1, 0, corporation);
  }
  if (ChatRecipientList* list = FindList("MDN Members")) list->Relayout();
  if (window) CopyListToMdnWindow("MDN Members", window);
  InvalidateSelf();
}

// Marks the member's presence, then rebuilds the list, because its row order comes from
// SnapshotByPresence.
void ChatPanel::OnMdnMemberStatus(PACKET& packet) {
  KV_OBJECT_ID id;
  uint8_t online = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadByte(packet, online)) return;
  if (ChatRecipientList* list = FindList("MDN Members")) list->SetPresent(id, online != 0);
  ResortMdnList(nullptr);
}

void ChatPanel::ResortMdnList(MdnWindow* window) {
  ChatRecipientList* list = FindList("MDN Members");
  if (!list) return;
  // The rows are copied before Clear, which would otherwise take the data they are rebuilt from.
  const std::vector<ChatRecipientList::SNAPSHOT> rows = list->SnapshotByPresence();
  list->Clear();
  if (window) window->Forward();
  if (SIMULATION::local_player) {
    const int32_t corporation = LocalCorporation();
    for (const ChatRecipientList::SNAPSHOT& row : rows)
      list->AddEntry(row.name.c_str(), row.id, "", row.status, false, 0, 1, row.present, corporation);
  }
  list->Relayout();
  if (window) CopyListToMdnWindow("MDN Members", window);
}

// Refills the "Entire Camp" list from the region's objects and the nerve centre set, then lays out
// the menu. The two parts are independent: the menu is set up even without a camp list, and the
// list is filled even without a menu.
void ChatPanel::RebuildCampList() {
  if (ChatRecipientList* camp = FindList("Entire Camp")) {
    camp->Clear();
    const int32_t corporation = LocalCorporation();
    auto add = [&](const KV_REFERENCE& object) {
      // The type is read from the id, so other objects are passed over without being fetched. An
      // object that is not there, or is no KV_JITTER, is skipped after the cast.
      const uint32_t type = object.GetId().GetType();
      if (type != OBJECT_TYPE_PLAYER && type != OBJECT_TYPE_GHOST) return;
      auto* jitter = dynamic_cast<KV_JITTER*>(object.Get());
      if (!jitter) return;
      std::string name;
      jitter->GetName(name);
      AddEntry("Entire Camp", name.c_str(), object.GetId(), "", 0, false, 1, jitter->_Corporation == corporation,
               1, jitter->_Corporation);
    };
    if (KV_REGION* region = SIMULATION::ResolvedCurrentRegion())
      for (const KV_REFERENCE& object : region->objects) add(object);
    for (const KV_REFERENCE& object : SIMULATION::nerve_center_set) add(object);
    camp->Relayout();
  }
  if (!menu_) return;
  DRAW_PORT* canvas = GetCanvas();
  FONT* font = canvas ? canvas->GetFont() : nullptr;
  const int32_t before = menu_->GetFrame().height;
  menu_->SetItems(kMenuTexts, kMenuCodes, kMenuItems, font);
  RECT place = menu_->GetFrame();
  // The menu widens to its longest entry ("Edit Camp Profile..."), which the panel's font makes
  // wider than the menu's 94 units: the entries start 4 units in and keep 4 clear of the bevel.
  int32_t width = kMenuRect.width;
  for (const char* text : kMenuTexts)
    if (font) width = std::max(width, font->GetTextWidth(text, -1, 0) + 8);
  // With neither height nor width changed the menu keeps its place. The height is compared with
  // the one before SetItems, which may alter the frame.
  if (place.height == before && place.width == width) return;
  place.width = width;
  place.y = frame_.y + kMenuDrop;
  // Moves the menu up when it would reach below the window. With a window 600 high, a menu 120
  // high placed at 500 would end at 620, so it is put at 480.
  if (WIDGET* window = dynamic_cast<WIDGET*>(GetWindow()); window && place.y + place.height > window->GetFrame().height)
    place.y = window->GetFrame().height - place.height;
  menu_->SetFrame(place);
}

// --- the emergency teleport ---

void ChatPanel::EmergencyTeleport() {
  // For callers other than the button itself: the teleport runs only while the alert has the
  // button enabled.
  if (teleport_button_ && teleport_button_->IsEnabled()) RunEmergencyTeleport(0);
}

// Checks in order that the player is in the world, that his camp does not offer its own teleport,
// and that he stands at the perimeter. The flag goes with the request and is raised to 1 in his
// own camp or home region; elsewhere the caller's value is kept.
void ChatPanel::RunEmergencyTeleport(uint8_t flag) {
  if (!SIMULATION::IsInWorld()) return;
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (!player) return;
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  const KV_OBJECT_ID here = SIMULATION::current_region.GetId();
  // In his own camp the player is refused only if both the nerve centre and the transport matrix
  // are resolved. With one of them missing the emergency teleport is still open to him.
  if (region && region->owner_id == player->GetId()) {
    const bool linked = region->nerve_center.GetState() == KV_RESOLVABLE::kResolved;
    const bool matrix = region->transport_matrix.GetState() == KV_RESOLVABLE::kResolved;
    if (linked && matrix) {
      Print("Corporate emergency teleport is disabled.  Use your nerve center for teleport.", 0);
      return;
    }
    flag = 1;
  } else if (player->_home_region.number == here.number && player->_home_region.GetTag() == here.GetTag()) {
    flag = 1;
  }
  // The limit is given as a margin from the playfield's edge: half size minus 4000 leaves 4000
  // units around the centre. A position that had to be limited is outside that and may teleport.
  const LIMITED_POSITION limited = LimitPosition(player->position, PLAYFIELD_HALF_SIZE - kPerimeter);
  if (limited.limitCode != LIMITED_POSITION::kInside)
    SIMULATION::RequestTeleportChannel(player->_home_region.number, player->_Corporation, flag);
  else
    Print("Corporate emergency teleport system can only be activated at region perimeter.", 0);
}

namespace {

// The comm hooks reach the game-play state's panel, and do nothing without it.
class COMM_SERVICES : public COMM_HOOKS {
 public:
  bool ChatPanelExists() override { return Panel() != nullptr; }
  bool IsMuted(uint64_t sender) override {
    KV_OBJECT_ID id;
    // The sender packs the id's word in the upper 32 bits and its number in the lower.
    // 0x0000000500000012 gives word 5 and number 0x12.
    id.word = static_cast<uint32_t>(sender >> 32) & 0xFFFF;
    id.number = static_cast<uint32_t>(sender);
    ChatPanel* panel = Panel();
    return panel && panel->IsMuted(id);
  }
  void OnMdnAlertReply(PACKET& packet) override {
    if (ChatPanel* panel = Panel()) panel->OnMdnAlertReply(packet);
  }
  void OnMdnMemberStatus(PACKET& packet) override {
    if (ChatPanel* panel = Panel()) panel->OnMdnMemberStatus(packet);
  }

 private:
  // Looked up at each call instead of being stored, so the hooks hold no pointer to a panel that
  // has since been deleted.
  static ChatPanel* Panel() {
    GAME_SCREEN* game = Game();
    return game ? game->CommPanel() : nullptr;
  }
};

}  // namespace

// The hooks keep a bare pointer, so the object is static and lives on after this function returns.
// Calling it again stores the same address.
void KV_InstallCommHooks() {
  static COMM_SERVICES services;
  SimulationHooks().comm = &services;
}
