// The game-play state's side of a trade between two players: asking and answering, the notices in
// the message window, the trade window's slide-in, the partner's messages and the end of the
// session; and the two hooks through which the manager's market data reach the market view.
#include <utility>

#include "gui/event_timer.h"
#include "gui/list_widget.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/objects/market_view.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/result_codes.h"
#include "korvan_client/simulation/proximity.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/objects/trade_dialog.h"
#include "korvan_shared/avatar.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr uint8_t kTradeOpen = 70;
constexpr uint8_t kTradeRequest = 75;
constexpr double kTradeRange = 20.0;
constexpr uint8_t kOutOfRange = 20;
constexpr int kTradeSessionErrorPriority = 127;

constexpr int64_t kRequestLifetimeUs = 300'000'000;
constexpr int64_t kSlideStepUs = 25'000;
constexpr int32_t kRequestTimerValue = 0;
constexpr int32_t kTradeSlideTimerValue = 1;
constexpr int kTradeSessionSlideSteps = 10;
constexpr RECT kTradeFrame = gameplay_layout::kFullView;

const char* const kNoticeColour = "<font color =#80b780>";

void TradeSessionPlayEffect(int effect) {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(effect);
}

// A ghost is another player's avatar as this client keeps it: toward the server, and when two ids
// are compared, it is that player.
KV_OBJECT_ID AsPlayerId(const KV_OBJECT_ID& id) {
  if (id.GetType() != OBJECT_TYPE_GHOST) return id;
  return KV_OBJECT_ID(OBJECT_TYPE_PLAYER, id.number, id.GetTag());
}

// The partner's object: the id as given, or, for another player's id, the ghost this client keeps
// for that player.
KV_REFERENCE FindPartner(const KV_OBJECT_ID& id) {
  if (id.IsEmpty()) return KV_REFERENCE();
  KV_REFERENCE found = FindMessageObject(id, false);
  if (!found && id.GetType() == OBJECT_TYPE_PLAYER && !(id == SIMULATION::local_player.GetId()))
    found = FindMessageObject(MakeGhostId(id), false);
  return found;
}

TradeDialog* OpenTradeWindow(const DialogSlots& slots) {
  return dynamic_cast<TradeDialog*>(slots.Get(GamePlayState::kTradeSlot));
}

}  // namespace

void GamePlayState::SendTradeMessage(const KV_OBJECT_ID& id, uint8_t type) {
  if (!SIMULATION::regionserver) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(type);
  WriteId(*packet, AsPlayerId(id));
  packet->FinishMessage();
  SIMULATION::regionserver->Send(packet);
}

void GamePlayState::RunTimer(REF_HANDLE<TIMER_HANDLER>& timer, int64_t period_us, int32_t value) {
  if (!timer) timer = REF_HANDLE<TIMER_HANDLER>(new EVENT_TIMER(period_us, this, value));
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Update(timer.Get());
}

void GamePlayState::StopSlide(REF_HANDLE<TIMER_HANDLER>& timer, int& step) {
  if (timer) {
    if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(timer.Get());
    timer.Reset();
  }
  step = 0;
}

void GamePlayState::ShowSliding(int slot, FramedDialog* dialog, REF_HANDLE<TIMER_HANDLER>& timer, int& step,
                                void (GamePlayState::*slide)()) {
  PutInSlot(slot, dialog);
  StopSlide(timer, step);
  (this->*slide)();
  dialog->SetVisible(true, true);
}

void GamePlayState::GrowSlide(FramedDialog* dialog, REF_HANDLE<TIMER_HANDLER>& timer, int& step, int32_t value) {
  constexpr RECT kFull = gameplay_layout::kFullView;
  const int step_height = kFull.height / kTradeSessionSlideSteps;
  const int k = ++step;
  dialog->SetFrame(RECT{kFull.x, kFull.y + kFull.height - k * step_height, kFull.width, k * step_height});
  RunTimer(timer, kSlideStepUs, value);
}

void GamePlayState::OnTradeRequest(const KV_OBJECT_ID& partner) {
  KV_REFERENCE target = FindMessageObject(partner, false);
  if (!target) return;
  if (!IsWithinRange(dynamic_cast<KV_JITTER*>(SIMULATION::local_player.Get()), dynamic_cast<KV_JITTER*>(target.Get()),
                     kTradeRange)) {
    if (GlobalSoundManager) ReportResultCode(*GlobalSoundManager, kOutOfRange, kTradeSessionErrorPriority);
    return;
  }
  if (trade_request_timer && AsPlayerId(trade_partner) == AsPlayerId(partner)) {
    // That player asked first and the request still stands: the trade opens.
    if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(trade_request_timer.Get());
    trade_request_timer.Reset();
    SendTradeMessage(partner, kTradeOpen);
    OpenTradeDialog(partner);
    return;
  }
  SendTradeMessage(partner, kTradeRequest);
}

void GamePlayState::OnTradeRequestReceived(const KV_OBJECT_ID& partner) {
  // A second request restarts the five minutes and replaces the requester.
  RunTimer(trade_request_timer, kRequestLifetimeUs, kRequestTimerValue);
  trade_partner = partner;
  WriteTradeNotice(nullptr, " seeks to trade with you.");
}

void GamePlayState::WriteTradeNotice(const char* lead, const char* text) {
  KV_REFERENCE partner = FindPartner(trade_partner);
  auto* jitter = dynamic_cast<KV_JITTER*>(partner.Get());
  LIST_WIDGET* window = GetMessageWindow();
  if (!jitter || partner.GetState() != KV_RESOLVABLE::kResolved || !window) return;
  std::string name;
  jitter->GetName(name);
  auto append = [window](const std::string& piece) { window->AppendMarkup(piece.c_str(), -1, true); };
  // The request notice opens with the colour; the others open with the arrow.
  if (!lead) {
    append(kNoticeColour);
    TradeSessionPlayEffect(72);
    append(" <b> ==> ");
  } else {
    append(lead);
    append(kNoticeColour);
    TradeSessionPlayEffect(72);
  }
  append(AsMessageText(name));
  append(text);
  append("</b> ");
  append("\n");
}

void GamePlayState::WriteTradeFailedNotice() {
  KV_REFERENCE partner = FindPartner(trade_partner);
  LIST_WIDGET* window = GetMessageWindow();
  if (!partner || partner.GetState() != KV_RESOLVABLE::kResolved || !window) return;
  window->AppendMarkup(kNoticeColour, -1, true);
  TradeSessionPlayEffect(72);
  window->AppendMarkup("<b>Unable to complete this trade.</b>\n", -1, true);
}

void GamePlayState::OpenTradeDialog(const KV_OBJECT_ID& partner) {
  if (trade_session_open) return;
  if (!hud_window || !SIMULATION::IsInWorld()) {
    // A trade opens only in the world: during a teleport, from its lock to the arrival, there is
    // no region and no player to trade for, and the window would stand over the teleport's screen
    // with a partner it cannot find. The server, which opened the trade, hears it end as CANCEL
    // ends it, so that neither player is left in a trade that never shows.
    KERNEL_LOG("TRADE: a trade opened out of the world ends at once");
    SendToRegion(kTradeQuit, 0);
    return;
  }
  // The trade takes the screen: the options window, which would take every click over it, closes
  // (before the trade window holds the movement keys back), and so does every dialog, a sale in
  // the recycle dialog ending with it.
  if (options_window && options_window->IsOpen()) options_window->Exit();
  CloseAllDialogs();
  SetFreePointer(true);
  if (auto* avatar = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get())) avatar->ResetMotion();
  TradeSessionPlayEffect(1);
  trade_session_open = true;
  trade_partner = partner;
  ShowSliding(kTradeSlot,
              new TradeDialog(partner, hud_window, nullptr, RECT{0, 0, 1, 1}, this, 0, "art\\tradeUI\\trade_bg.bmp"),
              trade_slide_timer, trade_slide_step, &GamePlayState::SlideTradeDialog);
}

void GamePlayState::SlideTradeDialog() {
  TradeDialog* window = OpenTradeWindow(dialog_slots);
  if (!window) {
    // The window closed during the slide: nothing is left to move.
    StopSlide(trade_slide_timer, trade_slide_step);
    return;
  }
  if (trade_slide_step == kTradeSessionSlideSteps) {
    window->Activate();
    window->SetFrame(kTradeFrame);
    Set3DViewRect(gameplay_layout::kTradeLayout);
    const bool had_timer = static_cast<bool>(trade_slide_timer);
    StopSlide(trade_slide_timer, trade_slide_step);
    if (had_timer) window->SetShown(false);
    return;
  }
  GrowSlide(window, trade_slide_timer, trade_slide_step, kTradeSlideTimerValue);
}

void GamePlayState::EndTradeSession() {
  if (trade_session_open) CloseTradeSession();
}

void GamePlayState::OnTradeUpdate() {
  if (!trade_session_open) return;
  if (TradeDialog* window = OpenTradeWindow(dialog_slots)) window->TogglePartnerLock();
}

void GamePlayState::OnTradeDecline() {
  if (!trade_session_open) return;
  if (TradeDialog* window = OpenTradeWindow(dialog_slots)) window->ResetAcceptance();
  WriteTradeNotice(" <b> ==> ", " has declined the offer.");
}

void GamePlayState::OnTradeBid(uint32_t units, uint32_t dollars) {
  if (!trade_session_open) return;
  if (TradeDialog* window = OpenTradeWindow(dialog_slots)) window->SetPartnerBid(units, dollars);
}

void GamePlayState::OnTradeAccept() {
  if (!trade_session_open) return;
  WriteTradeNotice(" <b> ==> ", " has accepted your offer.");
  if (TradeDialog* window = OpenTradeWindow(dialog_slots)) window->SetPartnerAccepted();
}

void GamePlayState::OnTradeQuit() {
  if (!trade_session_open) return;
  WriteTradeNotice(" <b> ==> ", " has ended the trading session");
  if (trade_session_open) CloseTradeSession();
}

void GamePlayState::OnTradeClosed() {
  if (!trade_session_open) return;
  if (TradeDialog* window = OpenTradeWindow(dialog_slots)) window->CompleteTrade();
  if (trade_session_open) CloseTradeSession();
}

void GamePlayState::OnTradeFailed() {
  if (!trade_session_open) return;
  WriteTradeFailedNotice();
  if (trade_session_open) CloseTradeSession();
}

void GamePlayState::ForwardPackStatus(bool in_progress, bool failed) {
  STATE* current = view_manager_->GetCurrent().Get();
  auto* market = dynamic_cast<NC_MarketView*>(NAMED_OBJECT_REGISTRY::Find("NC_MarketView").Get());
  if (!market || current != market) return;
  if (MarketView* window = market->GetMarketWindow()) window->OnPackStatus(in_progress, failed);
}

void GamePlayState::OnMarketData(std::map<uint64_t, MARKET_RECORD> escrow_packs) {
  STATE* current = view_manager_->GetCurrent().Get();
  auto* market = dynamic_cast<NC_MarketView*>(NAMED_OBJECT_REGISTRY::Find("NC_MarketView").Get());
  if (market && current == market) market->SetEscrowPacks(escrow_packs);
}
