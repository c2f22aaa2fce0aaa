// What the server's messages hand to the game-play screen: the operations the manager and region
// dispatchers reach through the game-play hooks, which pass each message on to the comm panel, to
// the dialog in the right slot or to the world map window, and do nothing when that receiver is
// not there; and the comm panel's recipient caption.
#include <string>

#include "korvan_client/comm/buddy_list_editor.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/objects/recycle_dialog.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr int kServerEventHooksMdnSlot = 1;
constexpr int kServerEventHooksBuddySlot = 2;

template <typename DIALOG>
DIALOG* InSlot(const DialogSlots& slots, int slot) {
  return slots.IsOpen(slot) ? dynamic_cast<DIALOG*>(slots.Get(slot)) : nullptr;
}

// Passes the reply to the MDN window while it is open; a reply that comes after it closed is
// dropped.
void ToMdnWindow(const DialogSlots& slots, PACKET& packet, void (MdnWindow::*read)(PACKET&)) {
  if (MdnWindow* window = InSlot<MdnWindow>(slots, kServerEventHooksMdnSlot)) (window->*read)(packet);
}

}  // namespace

void GamePlayState::AddChatPlayer(const char* list, const char* name, const KV_OBJECT_ID& id, uint8_t corporation,
                                  uint8_t same_corporation) {
  if (comm_panel) comm_panel->AddEntry(list, name, id, "", 0, false, 1, same_corporation, 1, corporation);
}

void GamePlayState::ShowChatToGroup(const char* list, const char* name, const KV_OBJECT_ID& id) {
  if (comm_panel && !comm_panel->IsKnownSender(id)) comm_panel->AddEntry(list, name, id, "", 0, false, 1, 0, 1, 0);
}

void GamePlayState::RemoveChatPlayer(const char* list, const char* name) {
  if (comm_panel) comm_panel->RemoveEntry(list, name);
}

uint32_t GamePlayState::SetTransiumDisplay(uint32_t amount) {
  return comm_panel ? comm_panel->SetTransiumCount(amount) : 0;
}

void GamePlayState::OnRegionConquered() {
  if (comm_panel) comm_panel->OnRegionOwnerChanged();
}

void GamePlayState::OnCorporateDefenseExpired(uint8_t value) {
  defenses_expired = true;
  defenses_expired_value = value;
}

void GamePlayState::ShowFoundCamp(uint32_t region) {
  if (world_view) world_view->ShowCamp(region);
}

void GamePlayState::ResetChatLists() {
  if (comm_panel) comm_panel->RebuildCampList();
}

void GamePlayState::OnMdnMemberList(PACKET& packet) {
  // Both readers start at the same field: the buddy editor reads a copy taken before the MDN
  // window read its own.
  MdnWindow* window = InSlot<MdnWindow>(dialog_slots, kServerEventHooksMdnSlot);
  BuddyListEditor* editor = InSlot<BuddyListEditor>(dialog_slots, kServerEventHooksBuddySlot);
  if (window && editor) {
    PACKET copy(packet);
    window->OnMdnList(packet);
    editor->ReadBuddyList(copy);
    return;
  }
  if (window) window->OnMdnList(packet);
  if (editor) editor->ReadBuddyList(packet);
}

void GamePlayState::OnMdnRoster(PACKET& packet) {
  if (comm_panel) comm_panel->OnMdnMemberList(packet, InSlot<MdnWindow>(dialog_slots, kServerEventHooksMdnSlot));
}

void GamePlayState::OnMdnCreateResult(PACKET& packet) { ToMdnWindow(dialog_slots, packet, &MdnWindow::OnCreateResult); }
void GamePlayState::OnMdnJoinResult(PACKET& packet) { ToMdnWindow(dialog_slots, packet, &MdnWindow::OnJoinResult); }
void GamePlayState::OnMdnAcceptResult(PACKET& packet) { ToMdnWindow(dialog_slots, packet, &MdnWindow::OnAcceptResult); }
void GamePlayState::OnMdnRejectResult(PACKET& packet) { ToMdnWindow(dialog_slots, packet, &MdnWindow::OnRejectResult); }
void GamePlayState::OnMdnEjectResult(PACKET& packet) { ToMdnWindow(dialog_slots, packet, &MdnWindow::OnEjectResult); }
void GamePlayState::OnMdnPromoteResult(PACKET& packet) {
  ToMdnWindow(dialog_slots, packet, &MdnWindow::OnPromoteResult);
}
void GamePlayState::OnMdnLeaveResult(PACKET& packet) { ToMdnWindow(dialog_slots, packet, &MdnWindow::OnLeaveResult); }

bool GamePlayState::OnRecyclePrice(uint32_t price) {
  if (!market_session_open) return false;
  RecycleDialog* dialog = InSlot<RecycleDialog>(dialog_slots, kRecycleSlot);
  return dialog && dialog->SetOffer(price);
}

bool GamePlayState::OnRecycleReply(uint32_t accepted) {
  if (!market_session_open) return false;
  RecycleDialog* dialog = InSlot<RecycleDialog>(dialog_slots, kRecycleSlot);
  return dialog && dialog->OnOfferReply(accepted != 0);
}

void GamePlayState::UpdateChatHeader() {
  if (!comm_panel) return;
  const std::string summary = comm_panel->GetRecipientSummary();
  if (summary == "multiple") comm_panel->SetCaption("To |Multiple|: ");
  else if (summary == "none") comm_panel->SetCaption("To " + comm_panel->GetGroupLabel() + ": ");
  else comm_panel->SetCaption("To " + summary + ": ");
}
