// The game-play state's modal windows in their dialog slots: how each is opened (not at all when
// its slot is taken), with which frame and picture, how it is closed, the market session of the
// recycle dialog with its slide-in, and the answers of the promotion and newbie warning dialogs.
// Every close goes through the slots, whose deletion is deferred, so a dialog may be answered and
// closed from inside its own button's notification. Outside Enter and Leave (no HUD window) the
// openers open nothing, and neither do they while the player is out of the world (during a
// teleport, from its lock to the arrival, there is no region and no local player): each of these
// dialogs acts for the player, most of them in the camp he stands in.
#include "gui/event_timer.h"
#include "gui/list_widget.h"
#include "korvan_client/comm/buddy_list_editor.h"
#include "korvan_client/comm/camp_profile_editor.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/gameplay/hud/newbie_warning_dialog.h"
#include "korvan_client/comm/promote_dialog.h"
#include "korvan_client/objects/recycle_dialog.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/region.h"

namespace {

constexpr int kMdnSlot = 1;
constexpr int kBuddySlot = 2;
constexpr int kCampProfileSlot = 3;
constexpr int kNewbieSlot = 5;
constexpr int kPromoteSlot = 6;

constexpr RECT kMdnFrame{50, 50, 375, 236};
constexpr RECT kBuddyFrame{50, 50, 309, 235};
constexpr RECT kCampProfileFrame{80, 50, 318, 243};
constexpr RECT kNewbieFrame{80, 50, 318, 243};
constexpr RECT kPromoteFrame{80, 50, 318, 243};
constexpr RECT kRecycleFrame = gameplay_layout::kFullView;

constexpr int32_t kRecycleSlideTimerValue = 2;
constexpr int kSlideSteps = 10;
constexpr uint64_t kFirstSpecialRegion = 1'000'000;

void Click() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(1);
}

// The HUD is up and the local player and the current region are both there: a dialog opened
// without them would show an empty camp and send its steps for nobody (an empty signature).
bool MayOpen(const GamePlayState& game) { return game.hud_window && SIMULATION::IsInWorld(); }

// An ordinary camp: the current region's tag is 0 and its number below 1,000,000.
bool InOrdinaryCamp() {
  const KV_OBJECT_ID region = SIMULATION::current_region.GetId();
  return !region.IsEmpty() && region.GetTag() == 0 && region.number < kFirstSpecialRegion;
}

// The common close of a slot: the click and the slot's window closed (what it covered repaints).
void CloseSlot(GamePlayState& game, int slot) {
  if (!game.dialog_slots.IsOpen(slot)) return;
  Click();
  game.dialog_slots.Close(slot);
}

// A line of the answers, as plain text in the message window.
void PrintPlain(const GamePlayState& game, const char* text) {
  if (LIST_WIDGET* window = game.GetMessageWindow()) window->AppendMarkup(text, -1, true);
}

}  // namespace

void GamePlayState::OpenMdnWindow() {
  if (!MayOpen(*this)) return;
  if (dialog_slots.IsOpen(kMdnSlot)) return;
  CloseAllDialogs();
  Click();
  PutInSlot(kMdnSlot, new MdnWindow(hud_window, nullptr, kMdnFrame, this, 0, "art\\comm_bg.bmp"));
  auto* window = dynamic_cast<MdnWindow*>(dialog_slots.Get(kMdnSlot));
  if (comm_panel && window) comm_panel->CopyListToMdnWindow("MDN Members", window);
}

void GamePlayState::CloseMdnWindow() { CloseSlot(*this, kMdnSlot); }

void GamePlayState::OpenBuddyList() {
  if (!MayOpen(*this)) return;
  if (dialog_slots.IsOpen(kBuddySlot)) return;
  Click();
  auto* editor = new BuddyListEditor(hud_window, nullptr, kBuddyFrame, this, 0, "art\\shout_bg.bmp");
  if (comm_panel) comm_panel->CopyListTo("Buddy List", editor);
  PutInSlot(kBuddySlot, editor);
}

void GamePlayState::CloseBuddyList() {
  auto* editor = dynamic_cast<BuddyListEditor*>(dialog_slots.Get(kBuddySlot));
  if (!editor) return;
  if (comm_panel) {
    comm_panel->ClearList("Buddy List");
    editor->CopyBuddiesTo("Buddy List", comm_panel);
  }
  CloseSlot(*this, kBuddySlot);
}

void GamePlayState::OpenCampProfileEditor() {
  if (!MayOpen(*this)) return;
  if (dialog_slots.IsOpen(kCampProfileSlot)) return;
  Click();
  auto* editor = new CampProfileEditor(hud_window, nullptr, kCampProfileFrame, this, 0, "art\\campedit.bmp");
  PutInSlot(kCampProfileSlot, editor);
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  editor->SetTexts(region ? region->name.c_str() : nullptr, player ? player->_extra_text.c_str() : nullptr,
                   region ? region->signature.c_str() : nullptr);
}

void GamePlayState::CloseCampProfileEditor() { CloseSlot(*this, kCampProfileSlot); }

void GamePlayState::OpenRecycleDialog() {
  if (!MayOpen(*this)) return;
  if (market_session_open || !InOrdinaryCamp()) return;
  CloseAllDialogs();
  Click();
  if (control_panel) control_panel->ToggleList(6, 0);
  market_session_open = true;
  ShowSliding(kRecycleSlot,
              new RecycleDialog(SIMULATION::local_player.GetId(), hud_window, nullptr, RECT{0, 0, 1, 1}, this, 0,
                                "art\\tradeUI\\trade_bg.bmp"),
              market_session_timer, recycle_slide_step, &GamePlayState::SlideRecycleDialog);
}

void GamePlayState::SlideRecycleDialog() {
  FramedDialog* dialog = dialog_slots.Get(kRecycleSlot);
  if (!dialog) {
    // The dialog closed during the slide: nothing is left to move, and the next dialog starts
    // its own slide from the first step.
    StopSlide(market_session_timer, recycle_slide_step);
    return;
  }
  if (recycle_slide_step == kSlideSteps) {
    dialog->SetFrame(kRecycleFrame);
    StopSlide(market_session_timer, recycle_slide_step);
    return;
  }
  GrowSlide(dialog, market_session_timer, recycle_slide_step, kRecycleSlideTimerValue);
}

void GamePlayState::CloseMarketSession() {
  if (!market_session_open) return;
  Click();
  dialog_slots.Close(kRecycleSlot);
  market_session_open = false;
  // A slide still running ends with the session.
  StopSlide(market_session_timer, recycle_slide_step);
  LayOutCurrentView();
  CloseItemLists();
}

void GamePlayState::CloseItemLists() {
  if (control_panel) control_panel->CloseList(ControlPanel::kPreviousList);
}

void GamePlayState::OpenPromoteDialog(MdnPromotion record) {
  if (!MayOpen(*this)) return;
  if (dialog_slots.IsOpen(kPromoteSlot)) return;
  Click();
  auto* dialog = new PromoteDialog(hud_window, nullptr, kPromoteFrame, this, 0, "art\\promote1.bmp");
  PutInSlot(kPromoteSlot, dialog);
  dialog->SetInfo(record);
}

void GamePlayState::OnPromoteAnswer() {
  auto* dialog = dynamic_cast<PromoteDialog*>(dialog_slots.Get(kPromoteSlot));
  if (!dialog) return;
  Click();
  if (dialog->answer == 1)
    if (auto* window = dynamic_cast<MdnWindow*>(dialog_slots.Get(kMdnSlot))) window->RequestPromote(dialog->GetRecord());
  CloseSlot(*this, kPromoteSlot);
}

void GamePlayState::OpenNewbieTeleportWarning(uint32_t camp, uint8_t kind, uint8_t emergency) {
  if (!MayOpen(*this)) return;
  if (dialog_slots.IsOpen(kNewbieSlot)) return;
  Click();
  auto* dialog = new NewbieWarningDialog(hud_window, nullptr, kNewbieFrame, this, 0, "art\\newbie1.bmp");
  PutInSlot(kNewbieSlot, dialog);
  dialog->SetTeleportTarget(camp, kind, emergency);
}

void GamePlayState::OpenNewbieBuildWarning() {
  if (!MayOpen(*this)) return;
  if (dialog_slots.IsOpen(kNewbieSlot)) return;
  Click();
  PutInSlot(kNewbieSlot, new NewbieWarningDialog(hud_window, nullptr, kNewbieFrame, this, 0, "art\\newbie2.bmp"));
}

void GamePlayState::OnNewbieWarningAnswer() {
  auto* dialog = dynamic_cast<NewbieWarningDialog*>(dialog_slots.Get(kNewbieSlot));
  if (!dialog) return;
  Click();
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (!dialog->answer) {
    PrintPlain(*this, "Newbie status unchanged.\n");
  } else if (dialog->Camp() != 0) {
    if (player) player->_drop_newbie_on_teleport = 1;
    PrintPlain(*this, "Newbie status disabled if teleport successful. Continuing with teleport.\n");
    SIMULATION::RequestTeleportChannel(dialog->Camp(), dialog->Kind(), dialog->Emergency());
  } else {
    if (player) {
      player->_drop_newbie_on_teleport = 1;
      player->_newbie = 0;
    }
    PrintPlain(*this, "Newbie status disabled. You must build the NC again.\n");
  }
  CloseSlot(*this, kNewbieSlot);
}
