#include "korvan_client/objects/recycle_dialog.h"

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
#include "gui/list_widget.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/ui/movement_key_filter.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/objects/trade_dialog.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/avatar.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr int kRecycleDialogButtonEffect = 69;
constexpr POINT kPanelAnchor{128, 32};
constexpr RECT kPriceArea{314, 67, 27, 13};
// CLOSE's disabled picture in the buttons image, under its pressed one.
constexpr POINT kCloseDisabledLook{0, 216};
// The status line's place, as tall as two lines of its font: the newest message shows whole when it
// takes two ("Offer rejected.  Please re-submit transaction.").
constexpr POINT kStatusPlace{149, 297};
constexpr int32_t kStatusWidth = 150;
constexpr int32_t kStatusLines = 2;
// The shared background's see-through box, where the trade window shows the 3D view. The market
// under this dialog draws no 3D view: the box is an empty screen, not a cut strip of the market.
constexpr RECT kViewBox{8, 8, 430, 128};
constexpr uint32_t kEmptyScreen = 0x0C1C16;
constexpr uint32_t kPriceColour = 0x19AF19;
constexpr const char* kRecycleDialogGreen = "<font color=#00ff00>";

// Whether the object may be sold: the local player holds it himself, unbuilt and not installed.
bool Sellable(KV_JITTER* object) {
  return object && object->GetContainerId() == SIMULATION::local_player.GetId() && object->embedded_in == 0 &&
         !object->IsBuilt();
}

}  // namespace

int RecycleList::drop_log_counter = 0;

// ---- the list ----

RecycleList::RecycleList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : OfferList(owner, frame, listener, value, &drop_log_counter) {}

bool RecycleList::Takes(KV_JITTER* object) const { return Sellable(object); }

void RecycleList::Offer(KV_JITTER* object) {
  if (AddObject(object->GetId(), false, false, true)) return;
  SetOfferMark(object, true);
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->OfferInsert(KV_REFERENCE(object));
}

void RecycleList::Withdraw(const KV_REFERENCE& member) {
  KV_JITTER* object = Resolved(member);
  if (!object) return;
  SetOfferMark(object, false);
  if (KV_AVATAR* player = SIMULATION::LocalAvatar()) player->OfferRemove(member);
}

void RecycleList::ReturnSelected() {
  for (UI_ObjectPanel* panel : SelectedPanels()) {
    const std::vector<KV_REFERENCE> members(panel->GetMembers().begin(), panel->GetMembers().end());
    for (const KV_REFERENCE& member : members) Withdraw(member);
    RemovePanel(panel);
  }
  Relayout();
  InvalidateSelf();
}

void RecycleList::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code == kEventDSEL) {
    ClearSelection();
    return;
  }
  // The panels' notices stay with the list: nothing goes on to the dialog from here.
  if (event->code == kEventACTI || event->code == kEventADDJ || event->code == kEventDACT ||
      event->code == kEventRRRR)
    return;
  OfferList::DispatchEvent(event);
}

// ---- the dialog ----

RecycleDialog::RecycleDialog(const KV_OBJECT_ID& player, CHILD_OWNER* owner, DRAW_PORT* draw_port,
                             const RECT& frame, EVENT_HANDLER* listener, intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name), player_(player) {
  offer_binding_.Bind(this, &RecycleDialog::OnOfferSetChanged);
  AcquirePdaArt();
  CRendererDrawPort* screen = USER_INTERFACE::GetScreenDrawPort();
  panel_image_.reset(LoadAssetBitmap(screen, "art\\jittergui.bmp", varnel_art_flag != 0, false, 0));
  buttons_image_.reset(LoadAssetBitmap(screen, "art\\jitter_calc.bmp", varnel_art_flag != 0, true, 0));
  PIXEL_MAP* art = buttons_image_.get();
  FONT* font = InterfaceFonts().arial9;
  list_ = new RecycleList(this, RECT{145, 56, 161, 227}, this, kList);
  price_area_ = new LIST_WIDGET(this, GuiPlainGreenStyle(), kPriceArea, nullptr, font, nullptr, 0);
  price_area_->AppendMarkup(kRecycleDialogGreen, -1, true);
  // See-through: the sale value the dialog draws under it shows.
  price_area_->SetTransparent(true);
  const int32_t line_height = font ? font->GetAscent() + font->GetDescent() : 13;
  status_ = new LIST_WIDGET(this, GuiPlainGreenStyle(),
                            RECT{kStatusPlace.x, kStatusPlace.y, kStatusWidth, kStatusLines * line_height}, nullptr, font,
                            nullptr, 0);
  status_->AppendMarkup(kRecycleDialogGreen, -1, true);
  status_->SetTransparent(true);
  AppendStatus("Sell Jitters Now!");
  accept_ = new BitmapButton(this, RECT{323, 116, 37, 22}, art, POINT{0, 64}, POINT{0, 86}, POINT{0, 108},
                             POINT{0, 108}, POINT{0, 130}, nullptr, this, kAccept);
  accept_->SetEnabled(false, true);
  // CLOSE takes no click while a sale awaits its answer, and shows it with the picture under its
  // pressed one; art without that picture shows its normal one.
  const bool close_has_disabled_look = art && art->NominalHeight() >= kCloseDisabledLook.y + 22;
  close_ = new BitmapButton(this, RECT{323, 293, 37, 22}, art, POINT{0, 150}, POINT{0, 172}, POINT{0, 172},
                            POINT{0, 194}, close_has_disabled_look ? kCloseDisabledLook : POINT{0, 150}, nullptr, this,
                            kClose);
  if (KV_AVATAR* avatar = SIMULATION::LocalAvatar()) {
    SetSubject(REF_HANDLE<OBSERVABLE>(dynamic_cast<OBSERVABLE*>(avatar)));
    offer_binding_.SetSubject(avatar->_offered_items.changes);
    avatar->_trade_locked = 0;
    avatar->_trade_accepted = 0;
  }
  saved_key_hook_ = GetGlobalKeyHook();
  SetGlobalKeyHook(&MovementKeyFilter);
  if (SIMULATION::regionserver) {
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutByte(KORVAN_MESSAGE_TYPE_RECYCLE_PRICE);
    const KV_OBJECT_ID id = SIMULATION::local_player.GetId();
    packet->PutShort(id.word);
    packet->PutLong(id.number);
    packet->FinishMessage();
    SIMULATION::regionserver->Send(packet);
  }
  InvalidateSelf();
}

RecycleDialog::~RecycleDialog() {
  ReleasePdaArt();
  if (GetGlobalKeyHook() == &MovementKeyFilter) SetGlobalKeyHook(saved_key_hook_);
  SetSubject(REF_HANDLE<OBSERVABLE>());
  offer_binding_.SetSubject(REF_HANDLE<OBSERVABLE>());
  list_->SelectEveryRow();
  list_->ReturnSelected();
  KV_AVATAR* avatar = SIMULATION::LocalAvatar();
  if (avatar && SIMULATION::local_player.GetState() == KV_OBJECT_BASE::kResolved) {
    if (!avatar->_offered_items.IsEmpty()) avatar->OfferClear();
    avatar->_trade_transium_bid = avatar->_trade_dollar_bid = 0;
    avatar->_trade_accepted = avatar->_trade_locked = 0;
  }
  // The buttons draw from the images: they go before the images do.
  while (WIDGET* child = FrontChild()) delete child;
}

void RecycleDialog::AppendStatus(const char* text) {
  last_status_ = text;
  status_->AppendMarkup(text, -1, true);
}

uint32_t RecycleDialog::SaleValue() const {
  KV_AVATAR* avatar = SIMULATION::LocalAvatar();
  const uint64_t count = avatar ? avatar->_offered_items.Size() : 0;
  const uint64_t value = count * offer_;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool RecycleDialog::SetOffer(uint32_t price) {
  offer_ = price;
  InvalidateSelf();
  return true;
}

void RecycleDialog::OnPlayerChanged() {
  if (!submitted_) {
    AppendStatus("\n\n");
    KV_AVATAR* avatar = SIMULATION::LocalAvatar();
    if (avatar && !avatar->_offered_items.IsEmpty()) {
      AppendStatus("Press Accept to sell Jitters.");
      accept_->SetEnabled(true, true);
    } else {
      AppendStatus("Sell Jitters Now!");
    }
  }
  InvalidateSelf();
}

void RecycleDialog::CloseSession() {
  if (GAME_SCREEN* game = GameScreen()) game->CloseMarketSession();
}

void RecycleDialog::SubmitSale() {
  KV_AVATAR* avatar = SIMULATION::LocalAvatar();
  if (!avatar) return;
  if (avatar->_offered_items.IsEmpty()) {
    avatar->OfferClear();
    return;
  }
  std::vector<KV_OBJECT_ID> ids;
  for (const KV_REFERENCE& member : avatar->_offered_items)
    if (Resolved(member)) ids.push_back(member.GetId());
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_JITTER_RECYCLE);
  packet->PutShort(static_cast<uint16_t>(ids.size()));
  for (const KV_OBJECT_ID& id : ids) {
    packet->PutShort(id.word);
    packet->PutLong(id.number);
  }
  packet->FinishMessage();
  if (SIMULATION::manager) SIMULATION::manager->Send(packet);
  // The objects stay with the player until the sale is confirmed: a rejected sale leaves them
  // in the backpack and in the offer.
}

bool RecycleDialog::OnOfferReply(bool accepted) {
  if (accepted) {
    // The sold objects leave the player before the session ends and the list returns the rest.
    if (KV_AVATAR* avatar = SIMULATION::LocalAvatar()) {
      const std::vector<KV_REFERENCE> sold(avatar->_offered_items.begin(), avatar->_offered_items.end());
      for (const KV_REFERENCE& member : sold) {
        KV_JITTER* object = Resolved(member);
        if (!object) continue;
        SetOfferMark(object, false);
        avatar->Uncontain(member);
      }
      avatar->OfferClear();
    }
    CloseSession();
    return true;
  }
  // On a line of its own, as every other status: only the newest shows.
  AppendStatus("\n\n");
  AppendStatus("Offer rejected.  Please re-submit transaction.");
  accept_->SetEnabled(true, true);
  close_->SetEnabled(true, true);
  submitted_ = false;
  InvalidateSelf();
  return true;
}

int32_t RecycleDialog::HandleEvent(WIDGET_EVENT* event) {
  if (!event || event->code != kEventVAL0 || !event->source) return FramedDialog::HandleEvent(event);
  switch (event->source->GetValue()) {
    case kList:
      if (event->source != list_) break;
      SimulationHooks().shell->PlayEffect(kRecycleDialogButtonEffect);
      list_->ReturnSelected();
      return 0;
    case kAccept: {
      if (event->source != accept_) break;
      if (submitted_) return 0;
      accept_->SetSelected(true, true);
      accept_->SetEnabled(false, false);
      SimulationHooks().shell->PlayEffect(kRecycleDialogButtonEffect);
      KV_AVATAR* avatar = SIMULATION::LocalAvatar();
      if (avatar) avatar->_trade_accepted = 1;
      close_->SetEnabled(false, false);
      SubmitSale();
      AppendStatus("\n\n");
      AppendStatus("Transaction submitted... Please Wait...");
      submitted_ = true;
      if (!avatar || avatar->_offered_items.IsEmpty()) CloseSession();
      return 0;
    }
    case kClose:
      if (event->source != close_) break;
      SimulationHooks().shell->PlayEffect(kRecycleDialogButtonEffect);
      CloseSession();
      return 0;
    default:
      break;
  }
  return FramedDialog::HandleEvent(event);
}

void RecycleDialog::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || port != GetCanvas() || IntersectRect(rect, frame_).IsEmpty()) return;
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferKeyed);
  port->SetKeyColor(0);
  // The area is drawn afresh from the key colour up: the see-through text areas over it show the
  // newest text alone, never over what was drawn there before.
  port->SetForeColor(0);
  port->FillRect(0, 0, frame_.width, frame_.height);
  if (PIXEL_MAP* background = GetBackground()) port->CopyBits(background, 0, 0, 0, 0, frame_.width, frame_.height);
  port->SetForeColor(kEmptyScreen);
  port->FillRect(kViewBox.x, kViewBox.y, kViewBox.width, kViewBox.height);
  if (PIXEL_MAP* panel = panel_image_.get())
    port->CopyBits(panel, 0, 0, kPanelAnchor.x, kPanelAnchor.y, panel->NominalWidth(), panel->NominalHeight());
  const std::string value = std::to_string(SaleValue());
  port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(kPriceColour);
  port->DrawStringInRect(kPriceArea, kAlignLeft, 0, 0, value.c_str(), -1);
  const POINT origin = port->GetOrigin();
  port->SetOrigin(origin.x - frame_.x, origin.y - frame_.y);
  DrawChildren(port, rect);
}
