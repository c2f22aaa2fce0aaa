/*
 * Runs the local player's side of a trade: goods and money are offered, both sides lock, then
 * accept or decline. Own clicks and typing enter through HandleEvent and go to OnCommand or
 * OnTypedValue, which change the bid, lock or offer and send a packet to the region server. The
 * partner's steps arrive through calls such as TogglePartnerLock and SetPartnerBid. Locks,
 * acceptance, offers and bids live on the two avatars, so the lists, the drawing and CompleteTrade
 * read the same state. Changes of the own offer come back through an observer, which recounts the
 * projected load and releases the own lock.
 */
#include "korvan_client/objects/trade_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/event_routing.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/interface_fonts.h"
#include "gui/key_map.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/value_widget.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/ui/movement_key_filter.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/prototype.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr int kTradeDialogErrorPriority = 127;
constexpr int kTradeDialogButtonEffect = 69;
constexpr uint8_t kTradeDialogNoSpace = 5;
constexpr uint8_t kTradeDialogNoCash = 6;
constexpr uint8_t kNoTransium = 8;
// OnTICK counts up to 6 and ends the flash on the next tick; Draw shows the picture on the odd
// counts, so it blinks three times, at 1, 3 and 5.
constexpr int32_t kFlashEnd = 6;

// The areas are x, y, width and height in dialog coordinates. The viewport ends at row 135 (8 +
// 128 - 1) and kWholeArea starts at 136, so a full refresh of the trade part leaves the 3D view
// alone.
constexpr RECT kViewportArea{8, 8, 430, 128};
constexpr RECT kOwnLockArea{274, 154, 17, 11};
constexpr RECT kPartnerLockArea{23, 154, 9, 11};
constexpr RECT kWholeArea{0, 136, 480, 224};
constexpr RECT kOwnSideArea{236, 136, 244, 224};
constexpr RECT kCommandColumn{190, 136, 22, 224};
constexpr RECT kOwnListFrame{274, 170, 163, 152};
constexpr RECT kPartnerListFrame{23, 170, 163, 162};
constexpr uint32_t kHeaderColour = 0x516bd6;
constexpr uint32_t kBidColour = 0x19af19;

// The command buttons: frame, normal picture in the buttons image.
struct TRADE_DIALOG_BUTTON_PLACE {
  // The command is also the button's index in buttons_, so it must stay within 0 to 10, the range
  // Button() and HandleEvent search.
  intptr_t command;
  RECT frame;
  POINT normal;
  bool disabled_picture;
};
constexpr TRADE_DIALOG_BUTTON_PLACE kCommandButtons[] = {
    {TradeDialog::kLock, {190, 221, 22, 22}, {0, 0}, false},
    {TradeDialog::kRemove, {212, 221, 22, 22}, {22, 0}, false},
    {TradeDialog::kAccept, {234, 221, 36, 22}, {44, 0}, true},
    {TradeDialog::kDecline, {234, 243, 36, 22}, {44, 22}, true},
    {TradeDialog::kQuit, {190, 243, 42, 22}, {0, 22}, false},
};
struct ARROW_PLACE {
  intptr_t command;
  RECT frame;
  POINT normal;
  const char* hint;
};
constexpr ARROW_PLACE kArrows[] = {
    {TradeDialog::kTransiumUp, {261, 288, 8, 6}, {2, 0}, "Increment TUs"},
    {TradeDialog::kTransiumDown, {261, 295, 8, 6}, {2, 7}, "Decrement TUs"},
    {TradeDialog::kDollarUp, {261, 315, 8, 6}, {2, 0}, "Increment $V"},
    {TradeDialog::kDollarDown, {261, 322, 8, 6}, {2, 7}, "Decrement $V"},
};

void TradeDialogPlayEffect(int effect) { SimulationHooks().shell->PlayEffect(effect); }
void TradeDialogPlayError(int code) { SimulationHooks().shell->PlayErrorCode(static_cast<uint8_t>(code), kTradeDialogErrorPriority); }

// Gives null both for a reference that is not resolved and for an object that is no avatar, so
// callers need one test only.
KV_AVATAR* ResolvedAvatar(const KV_REFERENCE& reference) {
  if (reference.GetState() != KV_OBJECT_BASE::kResolved) return nullptr;
  return dynamic_cast<KV_AVATAR*>(reference.Get());
}

int32_t Capacity(KV_AVATAR* avatar) {
  PROTOTYPE* prototype = avatar ? avatar->GetPrototype() : nullptr;
  return prototype ? prototype->inventory_capacity : 0;
}

// Bulk of one offered object: its prototype's bulk when built, 1 when not.
int32_t OfferedBulk(KV_JITTER* object) {
  if (!object) return 0;
  if (!object->IsBuilt()) return 1;
  PROTOTYPE* prototype = object->GetPrototype();
  return prototype ? prototype->bulk : 0;
}

// Takes over the packet: the handle holds it from the first line, so it is also released when
// there is no region server. In that case nothing is sent, but the callers' local changes still
// take place.
void SendToRegion(PACKET* packet) {
  REF_HANDLE<PACKET> owned(packet);
  if (!SIMULATION::regionserver) return;
  owned->FinishMessage();
  SIMULATION::regionserver->Send(owned);
}

void SendTypeOnly(uint8_t type) {
  auto* packet = new PACKET;
  packet->PutByte(type);
  SendToRegion(packet);
}

// The order is part of the message: the type byte, then the id's word as a short, then its number
// as a long.
void SendWithId(uint8_t type, const KV_OBJECT_ID& id) {
  auto* packet = new PACKET;
  packet->PutByte(type);
  packet->PutShort(id.word);
  packet->PutLong(id.number);
  SendToRegion(packet);
}

// Offers the object in the list: shown, marked, 76, into the offer set. Nothing when the list
// already shows it.
void OfferObject(UI_ObjectList* list, KV_JITTER* object) {
  if (!object || object->GetState() != KV_OBJECT_BASE::kResolved) return;
  // AddObject answers true for an object the list already shows. Leaving here keeps a second drop
  // of the same object from sending a second message or entering the offer set twice.
  if (list->AddObject(object->GetId(), false, false, true)) return;
  SetOfferMark(object, true);
  SendWithId(KORVAN_MESSAGE_TYPE_TRADE_ADD_OBJECT, object->GetId());
  // The insertion comes last because the dialog observes the offer set: OnOwnOfferChanged then
  // lays out a list that already holds the object.
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->OfferInsert(KV_REFERENCE(object));
}

// Whether the object may be offered: the local player's own, not installed in anything.
bool Offerable(KV_JITTER* object) {
  return object && object->GetContainerId() == SIMULATION::local_player.GetId() && object->embedded_in == 0;
}

std::string Number(uint32_t value) { return std::to_string(value); }

// A bid shown again in its field, whole, with the caret after it: the player goes on typing after
// the number, and BackSpace takes its last digit.
void ShowBid(VALUE_WIDGET* field, uint32_t bid) {
  const std::string text = Number(bid);
  field->SetText(text.c_str(), -1);
  const auto end = static_cast<int32_t>(text.size());
  field->SetCaret(end, end);
}

}  // namespace

int TradeOfferList::drop_log_counter = 0;

// These last seen values are shared by successive dialogs. They serve only to tell which part of
// the player changed in OnPlayerChanged; the constructor reads the current load by itself.
int32_t TradeDialog::seen_bulk = 0;
int32_t TradeDialog::seen_transium = 0;
uint32_t TradeDialog::seen_cash = 0;

// The counterpart of OfferObject without the list: the caller removes the row. A reference that no
// longer resolves is left in the offer set, and the dialog's destructor clears such leftovers with
// a single message.
void TradeRemoveObject(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!object) return;
  SetOfferMark(object, false);
  SendWithId(KORVAN_MESSAGE_TYPE_TRADE_REMOVE_OBJECT, object->GetId());
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->OfferRemove(reference);
}

// ---- the own offer list ----

TradeOfferList::TradeOfferList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : OfferList(owner, frame, listener, value, &drop_log_counter) {}

bool TradeOfferList::Takes(KV_JITTER* object) const { return Offerable(object); }

void TradeOfferList::Offer(KV_JITTER* object) { OfferObject(this, object); }

void TradeOfferList::Withdraw(const KV_REFERENCE& object) { TradeRemoveObject(object); }

void TradeOfferList::RemoveSelected() {
  for (UI_ObjectPanel* panel : SelectedPanels()) {
    // The members are copied first, so the loop does not depend on the panel's own container while
    // each withdrawal changes the offer and calls its observers. The panel goes only after all its
    // members are withdrawn.
    std::vector<KV_REFERENCE> members(panel->GetMembers().begin(), panel->GetMembers().end());
    for (const KV_REFERENCE& member : members) TradeRemoveObject(member);
    RemovePanel(panel);
  }
  Relayout();
  InvalidateSelf();
}

// ---- the dialog ----

TradeDialog::TradeDialog(const KV_OBJECT_ID& partner, CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
                         EVENT_HANDLER* listener, intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name), partner_id_(partner) {
  // Held until the destructor releases it; Draw takes the frame of the load bar from this art.
  AcquirePdaArt();
  CRendererDrawPort* screen = USER_INTERFACE::GetScreenDrawPort();
  const bool archive_only = varnel_art_flag != 0;
  viewport_image_.reset(LoadAssetBitmap(screen, "art\\tradeUI\\trade_viewport.bmp", archive_only, false, 0));
  lock_icon_.reset(LoadAssetBitmap(screen, "art\\tradeUI\\trade_lock_icon.bmp", archive_only, false, 0));
  buttons_image_.reset(LoadAssetBitmap(screen, "art\\tradeUI\\trade_buttons.bmp", archive_only, false, 0));
  arrows_image_.reset(LoadAssetBitmap(screen, "art\\tradeUI\\arrows.bmp", archive_only, false, 0));

  for (const TRADE_DIALOG_BUTTON_PLACE& place : kCommandButtons) {
    const POINT n = place.normal;
    // The pictures fill two lines of 22 rows, so each further state lies 44 rows lower. DECLINE at
    // (44, 22) has its disabled picture at (44, 154); a button without one shows its normal
    // picture.
    const POINT disabled = place.disabled_picture ? POINT{n.x, n.y + 132} : n;
    auto* button = new BitmapButton(this, place.frame, buttons_image_.get(), n, POINT{n.x, n.y + 44},
                                    POINT{n.x, n.y + 88}, POINT{n.x, n.y + 88}, disabled, nullptr, this,
                                    place.command);
    buttons_[place.command] = button;
  }
  for (const ARROW_PLACE& place : kArrows) {
    const POINT n = place.normal;
    // An up and a down arrow of 6 rows share a block of 13, so the states lie 13 rows apart: the
    // down arrows use rows 7, 20 and 33. They have no disabled picture and repeat while held.
    auto* button = new BitmapButton(this, place.frame, arrows_image_.get(), n, POINT{n.x, n.y + 13},
                                    POINT{n.x, n.y + 26}, POINT{n.x, n.y + 26}, n, place.hint, this, place.command);
    button->SetAutoRepeat(true);
    buttons_[place.command] = button;
  }
  // Neither side is locked yet, so there is nothing to answer; EnableAnswerButtons opens the two
  // as the locks come in.
  buttons_[kAccept]->SetEnabled(false, false);
  buttons_[kDecline]->SetEnabled(false, false);
  FONT* font = InterfaceFonts().arial9;
  transium_field_ = new VALUE_WIDGET(this, GuiPlainGreenStyle(), RECT{230, 288, 31, 13}, font, transium_text_,
                                     sizeof transium_text_, this, kTransiumField);
  dollar_field_ = new VALUE_WIDGET(this, GuiPlainGreenStyle(), RECT{230, 315, 31, 13}, font, dollar_text_,
                                   sizeof dollar_text_, this, kDollarField);
  transium_field_->SetTransparent(true);
  dollar_field_->SetTransparent(true);
  // The list must exist before the offer is observed below, since OnOwnOfferChanged uses it
  // without a test.
  own_list_ = new TradeOfferList(this, kOwnListFrame, this, -1);

  own_offer_binding_.Bind(this, &TradeDialog::OnOwnOfferChanged);
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) {
    // Two subjects are watched: the avatar itself for load and money (OnPlayerChanged) and its
    // offer set (OnOwnOfferChanged). Locks and acceptances left on either avatar are cleared, so
    // the trade starts open.
    SetSubject(REF_HANDLE<OBSERVABLE>(dynamic_cast<OBSERVABLE*>(player)));
    own_offer_binding_.SetSubject(player->_offered_items.changes);
    player->_trade_locked = 0;
    player->_trade_accepted = 0;
  }
  // The partner may be unknown here. Partner() then answers null and HandleEvent lets only CANCEL
  // through.
  if (!partner_id_.IsEmpty()) partner_ = FindMessageObject(partner_id_, false);
  if (KV_AVATAR* other = ResolvedAvatar(partner_)) {
    other->_trade_locked = 0;
    other->_trade_accepted = 0;
  }
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) projected_bulk_ = player->GetBulk();
  // The former hook is kept for the destructor, which puts it back only while this filter is still
  // installed, so that a hook set later by someone else is not overwritten.
  saved_key_hook_ = GetGlobalKeyHook();
  SetGlobalKeyHook(&MovementKeyFilter);
  InvalidateSelf();
}

TradeDialog::~TradeDialog() {
  ReleasePdaArt();
  if (GetGlobalKeyHook() == &MovementKeyFilter) SetGlobalKeyHook(saved_key_hook_);
  // Both observers are detached before anything is withdrawn. Otherwise each withdrawal below
  // would run OnOwnOfferChanged on a dialog that is being taken down, and could send lock
  // messages.
  SetSubject(REF_HANDLE<OBSERVABLE>());
  // The own offer is withdrawn object by object (77 each).
  own_offer_binding_.SetSubject(REF_HANDLE<OBSERVABLE>());
  if (own_list_) {
    own_list_->SelectEveryRow();
    own_list_->RemoveSelected();
  }
  if (KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar()) {
    // Whatever the list did not show, or could not resolve, is still in the offer set and goes
    // with one message for all.
    if (!player->_offered_items.IsEmpty()) {
      SendWithId(KORVAN_MESSAGE_TYPE_TRADE_REMOVE_ALL, player->GetId());
      player->OfferClear();
    }
    player->_trade_transium_bid = player->_trade_dollar_bid = 0;
    player->_trade_accepted = player->_trade_locked = 0;
  }
  if (KV_AVATAR* other = ResolvedAvatar(partner_)) {
    other->_trade_transium_bid = other->_trade_dollar_bid = 0;
    other->_trade_accepted = other->_trade_locked = 0;
  }
  partner_ = KV_REFERENCE();
  // The children draw from the images: they go before the images do.
  while (WIDGET* child = FrontChild()) delete child;
}

KV_AVATAR* TradeDialog::Partner() const { return ResolvedAvatar(partner_); }

BitmapButton* TradeDialog::Button(intptr_t command) const {
  return command >= 0 && command < 11 ? buttons_[command] : nullptr;
}

WIDGET* TradeDialog::Control(intptr_t command) const {
  if (command == kTransiumField) return transium_field_;
  if (command == kDollarField) return dollar_field_;
  return Button(command);
}

void TradeDialog::Activate() {
  // The capture taken here is given back when the flash ends, by SetShown(false) or by the last
  // tick.
  SetCursorMode(4);
  flash_ = true;
  SetCapture(0);
}

void TradeDialog::SetShown(bool on) {
  // Repeating the present state does nothing, so a running flash is not started again from tick 0.
  if (on == flash_) return;
  if (on) {
    flash_ = true;
    flash_ticks_ = 0;
    InvalidateLocal(kViewportArea);
    return;
  }
  flash_ = false;
  if (GuiGetCaptureWidget() == this) ReleaseCapture();
  // The picture must go together with the flash: with flash_ off, Draw would show it steadily over
  // the 3D view.
  viewport_image_.reset();
  InvalidateLocal(kViewportArea);
}

void TradeDialog::OnTICK(WIDGET_EVENT*) {
  if (!flash_) return;
  if (flash_ticks_ == kFlashEnd) {
    if (GuiGetCaptureWidget() == this) ReleaseCapture();
    flash_ = false;
    viewport_image_.reset();
  } else {
    ++flash_ticks_;
  }
  InvalidateLocal(kViewportArea);
}

// The load the player would have after the trade. With 40 in use, 10 coming from the partner, 2
// for the own transium and 5 for the own objects it is 40 + 10 - 2 - 5 = 43. It must run again
// after a change of any of the four.
void TradeDialog::RecomputeBulk() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  const int32_t in_use = player ? player->GetBulk() : 0;
  projected_bulk_ = in_use + partner_offered_bulk_ - own_transium_bulk_ - own_offered_bulk_;
  InvalidateLocal(kBulkBar);
}

void TradeDialog::EnableAnswerButtons() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  KV_AVATAR* other = Partner();
  if (!other) return;
  // ACCEPT needs both locks, DECLINE only the partner's: the player can refuse an offer without
  // locking first. Without a partner the buttons stay as they are.
  const bool own_locked = player && player->_trade_locked;
  buttons_[kAccept]->SetEnabled(own_locked && other->_trade_locked, true);
  buttons_[kDecline]->SetEnabled(other->_trade_locked != 0, true);
}

// Both amounts go out whenever either changes, and the avatar gets the same values, because
// CompleteTrade settles from the avatar and not from the dialog's fields.
void TradeDialog::SendBid() {
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player) return;
  auto* packet = new PACKET;
  packet->PutByte(KORVAN_MESSAGE_TYPE_TRADE_BID);
  packet->PutLong(own_transium_bid_);
  packet->PutLong(own_dollar_bid_);
  SendToRegion(packet);
  player->_trade_transium_bid = own_transium_bid_;
  player->_trade_dollar_bid = own_dollar_bid_;
}

void TradeDialog::SetLocked(bool locked) {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  // A call that changes nothing ends here. The lock message carries no state, only its type, so it
  // may be sent only for a real change.
  if (!player || (player->_trade_locked != 0) == locked) return;
  player->_trade_locked = locked ? 1 : 0;
  buttons_[kLock]->SetSelected(locked, true);
  InvalidateLocal(kOwnLockArea);
  // An acceptance holds only for the locked offer, so unlocking takes it back as well.
  if (!locked && player->_trade_accepted) {
    player->_trade_accepted = 0;
    buttons_[kAccept]->SetSelected(false, true);
    buttons_[kDecline]->SetSelected(false, true);
  }
  SendTypeOnly(KORVAN_MESSAGE_TYPE_TRADE_LOCK);
  EnableAnswerButtons();
}

void TradeDialog::TogglePartnerLock() {
  KV_AVATAR* other = Partner();
  if (!other) return;
  // When the partner is the local player, both names mean one avatar whose lock SetLocked has
  // already changed; flipping it here would undo that.
  if (!(other->GetId() == SIMULATION::local_player.GetId())) other->_trade_locked = other->_trade_locked ? 0 : 1;
  InvalidateLocal(kPartnerLockArea);
  // The partner's goods are listed only while he is locked. The list and its bulk are built once
  // at the lock, from the offer set and bid as they stand then, so both must have arrived before
  // it.
  if (other->_trade_locked && !partner_list_) {
    partner_list_ = new UI_ObjectList(true, this, kPartnerListFrame, this, -1);
    partner_list_->SetScrollBarInsets(-3, 0, -2, 0);
    partner_offered_bulk_ = 0;
    std::vector<KV_REFERENCE> offered(other->_offered_items.begin(), other->_offered_items.end());
    for (const KV_REFERENCE& member : offered) {
      partner_list_->AddObject(member.GetId(), false, false, true);
      partner_offered_bulk_ += OfferedBulk(AsJitter(member));
    }
    // Rounded up: a started step takes a full unit of bulk. A bid of 0 gives 0, kBidStep gives 1
    // and kBidStep + 1 gives 2. The sum is made in 64 bits so that a bid near the 32-bit limit
    // does not wrap.
    const int32_t transium_bulk = static_cast<int32_t>((uint64_t{partner_transium_bid_} + kBidStep - 1) / kBidStep);
    partner_offered_bulk_ += transium_bulk;
    KERNEL_LOG("Added TU Bulk " << transium_bulk << " to total Bulk");
    partner_list_->Relayout();
  } else if (!other->_trade_locked) {
    if (partner_list_) {
      partner_list_->DeleteLater();
      // Cleared at once, since the null pointer is what lets the next lock build a fresh list.
      partner_list_ = nullptr;
    }
    partner_offered_bulk_ = 0;
  }
  EnableAnswerButtons();
  RecomputeBulk();
  InvalidateLocal(kWholeArea);
}

// Opens both sides again without telling the server. The own lock is cleared directly, not through
// SetLocked, so no lock message goes out; the decline command sends its own message afterwards.
void TradeDialog::ResetAcceptance() {
  if (KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar()) {
    player->_trade_accepted = 0;
    player->_trade_locked = 0;
    buttons_[kLock]->SetSelected(false, true);
    buttons_[kAccept]->SetSelected(false, true);
    buttons_[kAccept]->SetEnabled(false, true);
    buttons_[kDecline]->SetEnabled(false, true);
    InvalidateLocal(kOwnSideArea);
  }
  if (KV_AVATAR* other = Partner()) {
    other->_trade_locked = 0;
    other->_trade_accepted = 0;
    if (partner_list_) {
      partner_list_->DeleteLater();
      partner_list_ = nullptr;
    }
    partner_offered_bulk_ = 0;
    RecomputeBulk();
    InvalidateLocal(kWholeArea);
  }
}

// Only stores the bid, in the dialog for drawing and on the avatar for CompleteTrade. The
// projected load takes it up at the partner's next lock.
void TradeDialog::SetPartnerBid(uint32_t transium, uint32_t dollars) {
  partner_transium_bid_ = transium;
  partner_dollar_bid_ = dollars;
  if (KV_AVATAR* other = Partner()) {
    other->_trade_transium_bid = transium;
    other->_trade_dollar_bid = dollars;
  }
}

void TradeDialog::SetPartnerAccepted() {
  // While this is set, OnCommand no longer lets the player remove objects from his offer.
  if (KV_AVATAR* other = Partner()) other->_trade_accepted = 1;
}

void TradeDialog::CompleteTrade() {
  KV_AVATAR* other = Partner();
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!other || !player) return;
  // Both offers are copied before anything moves, because the sets are cleared halfway through
  // while their members are still needed.
  const std::vector<KV_REFERENCE> theirs(other->_offered_items.begin(), other->_offered_items.end());
  const std::vector<KV_REFERENCE> mine(player->_offered_items.begin(), player->_offered_items.end());
  for (const KV_REFERENCE& member : theirs)
    if (KV_JITTER* object = Resolved(member)) {
      SetOfferMark(object, false);
      other->Uncontain(member);
    }
  // The player's goods leave before the partner's come in below, so his inventory does not hold
  // both loads at once.
  for (const KV_REFERENCE& member : mine)
    if (KV_JITTER* object = Resolved(member)) {
      SetOfferMark(object, false);
      player->Uncontain(member);
    }
  for (const KV_REFERENCE& member : theirs)
    if (Resolved(member)) player->ContainAndNotify(member);
  other->OfferClear();
  for (const KV_REFERENCE& member : mine)
    if (Resolved(member)) other->contain(member);
  player->OfferClear();
  // Only the difference is booked, and only on the player: with 300 bid against 500 he gains 200,
  // with 500 against 300 he pays 200. Visitor dollars follow the same rule.
  const uint32_t own_transium = player->_trade_transium_bid, their_transium = other->_trade_transium_bid;
  if (their_transium > own_transium)
    player->AddTransium(static_cast<int32_t>(their_transium - own_transium));
  else
    player->UseTransium(static_cast<int32_t>(own_transium - their_transium));
  const uint32_t own_cash = player->_trade_dollar_bid, their_cash = other->_trade_dollar_bid;
  if (own_cash < their_cash)
    player->AddVisitorDollars(their_cash - own_cash);
  else if (own_cash > their_cash)
    player->RemoveVisitorDollars(own_cash - their_cash);
}

void TradeDialog::OnOwnOfferChanged() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  // Counted afresh from the whole set instead of adjusted, so it stays right whichever way the set
  // was changed.
  own_offered_bulk_ = 0;
  if (player)
    for (const KV_REFERENCE& member : player->_offered_items) own_offered_bulk_ += OfferedBulk(AsJitter(member));
  RecomputeBulk();
  // A locked offer must not change: any change releases the lock, and SetLocked takes back the
  // acceptance and tells the server.
  if (player && player->_trade_locked) {
    SetLocked(false);
    InvalidateLocal(kCommandColumn);
  }
  own_list_->Relayout();
  own_list_->InvalidateSelf();
}

// Runs on any change of the avatar; comparing with the last seen values picks out the parts that
// matter here. A bid above the money now held is lowered to it: with 250 left, a bid of 300
// becomes 250.
void TradeDialog::OnPlayerChanged() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (!player) return;
  const int32_t bulk = player->GetBulk();
  if (bulk != seen_bulk) {
    seen_bulk = bulk;
    RecomputeBulk();
  }
  const int32_t transium = player->GetTransium();
  if (transium != seen_transium) {
    seen_transium = transium;
    if (static_cast<uint32_t>(transium) < own_transium_bid_) {
      own_transium_bid_ = static_cast<uint32_t>(transium);
      ShowBid(transium_field_, own_transium_bid_);
    }
  }
  const uint32_t cash = player->_visitor_dollars;
  if (cash != seen_cash) {
    seen_cash = cash;
    if (cash < own_dollar_bid_) {
      own_dollar_bid_ = cash;
      ShowBid(dollar_field_, own_dollar_bid_);
    }
  }
}

int32_t TradeDialog::HandleEvent(WIDGET_EVENT* event) {
  if (!event) return 0;
  // Only the dialog's own controls command it (the offer lists report with values of their own).
  intptr_t command = -1;
  for (intptr_t c = 0; c < 11; ++c)
    if (event->source && event->source == Control(c)) command = c;
  if (command < 0) return FramedDialog::HandleEvent(event);
  // Without a partner to trade with the controls do nothing, but CANCEL: it always ends the trade,
  // so that the window and the keys it holds back never outlive a partner who is not there.
  if (!Partner() && !(command == kQuit && event->code == kEventVAL0)) return 0;
  if (event->code == kEventVAL0) {
    TradeDialogPlayEffect(kTradeDialogButtonEffect);
    OnCommand(command);
    return 0;
  }
  if (event->code == kEventVCHG) {
    if (command == kTransiumField) OnTypedValue(transium_field_, true);
    if (command == kDollarField) OnTypedValue(dollar_field_, false);
    return 0;
  }
  return FramedDialog::HandleEvent(event);
}

void TradeDialog::OnCommand(intptr_t command) {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  // May be null for CANCEL only; HandleEvent stops every other command without a partner, so the
  // cases below use it untested.
  KV_AVATAR* other = Partner();
  switch (command) {
    case kLock:
      SetLocked(!(player && player->_trade_locked));
      return;
    case kRemove:
      if (player && !player->_trade_accepted && !other->_trade_accepted) own_list_->RemoveSelected();
      return;
    case kAccept: {
      BitmapButton* accept = buttons_[kAccept];
      if (player && player->_trade_locked && other->_trade_locked) {
        if (player->_trade_accepted) return;
        // The projected load must stay below the capacity: of 100, 99 is accepted and 100 is
        // refused with the error sound. A second press after accepting does nothing; only
        // unlocking or declining takes an acceptance back.
        if (projected_bulk_ < Capacity(player)) {
          player->_trade_accepted = 1;
          SendTypeOnly(KORVAN_MESSAGE_TYPE_TRADE_ACCEPT);
          accept->SetSelected(true, true);
        } else {
          TradeDialogPlayError(kTradeDialogNoSpace);
          accept->SetSelected(false, true);
        }
      } else if (accept->IsSelected()) {
        accept->SetSelected(false, true);
      }
      return;
    }
    case kDecline:
      ResetAcceptance();
      SendTypeOnly(KORVAN_MESSAGE_TYPE_TRADE_DECLINE);
      return;
    case kQuit: {
      SendTypeOnly(KORVAN_MESSAGE_TYPE_TRADE_QUIT);
      GAME_SCREEN* game = GameScreen();
      // Ending the session comes last, after the message, and nothing of the dialog is used after
      // it.
      if (game) game->EndTradeSession();
      return;
    }
    case kTransiumField:
      OnTypedValue(transium_field_, true);
      return;
    case kDollarField:
      OnTypedValue(dollar_field_, false);
      return;
    case kTransiumUp:
    case kTransiumDown:
      StepBid(true, command == kTransiumUp);
      return;
    case kDollarUp:
    case kDollarDown:
      StepBid(false, command == kDollarUp);
      return;
    default:
      return;
  }
}

void TradeDialog::StepBid(bool transium, bool up) {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (!player || player->_trade_locked) return;
  uint32_t& bid = transium ? own_transium_bid_ : own_dollar_bid_;
  const uint32_t have = transium ? static_cast<uint32_t>(player->GetTransium()) : player->_visitor_dollars;
  const uint8_t error = transium ? kNoTransium : kTradeDialogNoCash;
  if (up) {
    // Added in 64 bits, so a bid close to the 32-bit limit cannot wrap to a small number and pass
    // the test. With money for two and a half steps, the third press upwards is refused and the
    // bid stays.
    const uint64_t next = uint64_t{bid} + kBidStep;
    if (next > have) return TradeDialogPlayError(error);
    bid = static_cast<uint32_t>(next);
  } else {
    if (bid < kBidStep) return TradeDialogPlayError(error);
    bid -= kBidStep;
  }
  ShowBid(transium ? transium_field_ : dollar_field_, bid);
  if (transium) {
    own_transium_bulk_ = static_cast<int32_t>(bid / kBidStep);
    RecomputeBulk();
  }
  SendBid();
}

void TradeDialog::OnTypedValue(VALUE_WIDGET* field, bool transium) {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  uint32_t& bid = transium ? own_transium_bid_ : own_dollar_bid_;
  // A locked bid cannot be edited: the field is set back to the bid and nothing is sent.
  if (player && player->_trade_locked) {
    ShowBid(field, bid);
    return;
  }
  const char* text = field->GetText();
  for (int32_t i = 0; text[i]; ++i) {
    if (text[i] >= '0' && text[i] <= '9') continue;
    // One character goes; the deletion is a change of its own, which scans the text again.
    field->SetCaret(i + 1, i);
    field->ReplaceSelection("", 0);
    OnTypedValue(field, transium);
    return;
  }
  // Digits only: the value as a 32-bit number (an empty text gives 0).
  unsigned long long value = 0;
  for (int32_t i = 0; text[i]; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  const uint32_t typed = static_cast<uint32_t>(value);
  const uint32_t have = player ? (transium ? static_cast<uint32_t>(player->GetTransium()) : player->_visitor_dollars) : 0;
  // The second test catches what the cast hides: 4294967297 becomes 1 and would pass as
  // affordable. A refused number leaves the bid unchanged and the field shows the old one again.
  // Without a player only 0 is accepted.
  if (typed > have || value > UINT32_MAX) {
    TradeDialogPlayError(transium ? kNoTransium : kTradeDialogNoCash);
    ShowBid(field, bid);
  } else {
    bid = typed;
  }
  if (transium) {
    own_transium_bulk_ = static_cast<int32_t>(own_transium_bid_ / kBidStep);
    RecomputeBulk();
  }
  SendBid();
}

void TradeDialog::DrawHeader(DRAW_PORT* port, KV_AVATAR* avatar, int32_t x) {
  std::string name;
  avatar->GetName(name);
  const std::string text = name + " Offers";
  // A name wider than the header is cut at its end: the partner's would run over the command
  // buttons and the player's own header.
  const RECT header{x, 154, 163, 16};
  // Keeps the narrowed clip within this method; otherwise all that Draw paints afterwards would be
  // cut to the header.
  CANVAS_STATE saved(port);
  port->IntersectClip(header);
  port->SetFont(InterfaceFonts().arial10);
  port->SetForeColor(kHeaderColour);
  port->DrawStringInRect(header, kAlignLeft, 9, 0, text.c_str(), -1);
}

void TradeDialog::Draw(DRAW_PORT* port, RECT rect) {
  // The rectangle is in the same space as frame_, while the drawing below uses coordinates within
  // the dialog.
  if (!port || port != GetCanvas() || IntersectRect(rect, frame_).IsEmpty()) return;
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferKeyed);
  port->SetKeyColor(0);
  // The box of the 3D view is left in the key colour, so the view shows through it: nothing drawn
  // there before (the slide-in's picture) stays.
  port->SetForeColor(0);
  port->FillRect(kViewportArea.x, kViewportArea.y, kViewportArea.width, kViewportArea.height);
  if (PIXEL_MAP* background = GetBackground())
    port->CopyBits(background, 0, 0, 0, 0, frame_.width, frame_.height);
  // During the flash the picture appears on odd ticks only; without a flash it is steady for as
  // long as it is loaded.
  if (viewport_image_ && (!flash_ || (flash_ticks_ & 1)))
    port->CopyBits(viewport_image_.get(), 0, 0, kViewportArea.x, kViewportArea.y, kViewportArea.width,
                   kViewportArea.height);
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (player) DrawHeader(port, player, 274);
  if (player && player->_trade_locked && lock_icon_) port->CopyBits(lock_icon_.get(), 0, 0, 277, 156, 9, 11);
  if (KV_AVATAR* other = Partner()) {
    DrawHeader(port, other, 23);
    if (other->_trade_locked && lock_icon_) port->CopyBits(lock_icon_.get(), 0, 0, 26, 156, 9, 11);
    port->SetFont(InterfaceFonts().arial9);
    port->SetForeColor(kBidColour);
    port->DrawStringInRect(RECT{194, 170, 35, 13}, kAlignLeft, 0, 0, Number(partner_transium_bid_).c_str(), -1);
    port->DrawStringInRect(RECT{194, 197, 35, 13}, kAlignLeft, 0, 0, Number(partner_dollar_bid_).c_str(), -1);
  }
  if (PIXEL_MAP* record = GetPdaArt().record)
    port->CopyBits(record, 1, 39, kBulkBar.x, kBulkBar.y, kBulkBar.width, kBulkBar.height);
  if (KV_AVATAR* resolved = SIMULATION::ResolvedLocalAvatar()) {
    const int32_t capacity = Capacity(resolved);
    // The projection can fall below 0 and the bar takes 16 bits, so it is held within 0 and 65535;
    // uncapped, 70000 would wrap to 4464 and look nearly empty.
    const int32_t shown = projected_bulk_ < 0 ? 0 : projected_bulk_;
    KV_ScaleBar(static_cast<uint16_t>(shown > 0xFFFF ? 0xFFFF : shown), static_cast<uint16_t>(capacity),
                RECT{277, 325, 74, 4}, false, true, false, port);
  }
  const POINT origin = port->GetOrigin();
  // The children are placed in the space of frame_, so the origin is moved back by it before they
  // draw with the unchanged rectangle.
  port->SetOrigin(origin.x - frame_.x, origin.y - frame_.y);
  DrawChildren(port, rect);
}

void TradeDialog::OnHINT(WIDGET_EVENT* event) {
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player) return;
  // Brings the pointer into dialog coordinates to test it against the load bar's strip. The hint
  // gives the projected load as it is, so it can show numbers that the bar has capped.
  const int32_t x = event->x - frame_.x, y = event->y - frame_.y;
  if (x < 274 || x > 353 || y < 324 || y > 329) return;
  char text[64];
  std::snprintf(text, sizeof text, "Inventory Capacity: %d/%d", projected_bulk_, Capacity(player));
  GuiShowHint(this, text);
}

void TradeDialog::SetFrame(const RECT& rect) {
  FramedDialog::SetFrame(rect);
  InvalidateSelf();
}
