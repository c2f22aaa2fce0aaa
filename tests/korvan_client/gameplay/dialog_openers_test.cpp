// The game-play state's dialog slots: each opener with its slot, frame and picture, refused when
// the slot is taken; the MDN window ending a trade; the market session's recycle dialog, refused
// in special regions, sliding in on its own timer and stopping its slide when it closes; the
// buddy editor's list going back to the comm panel; the promotion answer; the newbie warning's
// answers given with the real buttons; and the server's events for the open dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvan_client/gameplay_fixture.h"
#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "korvan_client/comm/buddy_list_editor.h"
#include "korvan_client/comm/camp_profile_editor.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_client/comm/member_list.h"
#include "korvan_client/gameplay/hud/newbie_warning_dialog.h"
#include "korvan_client/comm/promote_dialog.h"
#include "korvan_client/objects/recycle_dialog.h"
#include "shared_datatype/packet.h"

namespace {

using namespace gameplay_test;

// The only message the link may carry after the MDN window has ended a trade.
const Bytes kTradeQuitZero{0, 0, 0, 5, 72, 0, 0, 0, 0};

// A dialog that holds a slot as taken.
FramedDialog* Placeholder() { return new FramedDialog(nullptr, nullptr, RECT{0, 0, 10, 10}, nullptr, 0, nullptr); }

class DialogOpenersTest : public GamePlayTest {
 protected:
  // The region and the player must be in place before any dialog is opened, since the openers
  // refuse without them. The name, the signature and the extra text are what the camp profile
  // editor shows later. What the screen sent on entering is dropped at the end, so tests can
  // compare the whole of what was sent.
  void SetUp() override {
    GamePlayTest::SetUp();
    player_ = Player("me", 1, Region(300));
    player_->_Corporation = 2;
    region_ = sim_test::EnterRegion(Region(300));
    region_->name = "Haven";
    region_->signature = "Hold fast";
    player_->_extra_text = "me of Haven";
    Enter();
    Pass();
    link_->sent.clear();
  }
  // Moves the clock by microseconds and runs one pass, in which timers that have become due fire.
  // A single call with a long time is therefore not the same as several short ones.
  void Elapse(int64_t us) {
    now_ += us;
    Pass();
  }
  // Clicks at the GUI point: press and release through the toolkit's router, then the pass that
  // deletes what was closed.
  void Click(POINT point) {
    // The second argument is the button state: 1 presses and 0 releases. A button answers to the
    // pair, so both are sent at the same point.
    GuiRoutePointerEvent(point, 1, 0);
    GuiRoutePointerEvent(point, 0, 0);
    Pass();
  }

  KV_PLAYER* player_ = nullptr;
  KV_REGION* region_ = nullptr;
};

// One row of the opener table: the call, the slot it must fill, and the frame and class of the
// dialog it must put there.
struct OPENER {
  const char* name;
  int slot;
  std::function<void(GamePlayState*)> open;
  RECT frame;
  std::function<bool(FramedDialog*)> is_its_window;
};

// Built once, on the first call. The order matters, because one test below takes the first three
// rows as the dialogs that watch the game-play state. Both newbie warnings share slot 5, so only
// one of them can be open at a time.
const std::vector<OPENER>& Openers() {
  static const std::vector<OPENER> openers{
      {"MDN window", 1, [](GamePlayState* g) { g->OpenMdnWindow(); }, RECT{50, 50, 375, 236},
       [](FramedDialog* d) { return dynamic_cast<MdnWindow*>(d) != nullptr; }},
      {"buddy list", 2, [](GamePlayState* g) { g->OpenBuddyList(); }, RECT{50, 50, 309, 235},
       [](FramedDialog* d) { return dynamic_cast<BuddyListEditor*>(d) != nullptr; }},
      {"camp profile", 3, [](GamePlayState* g) { g->OpenCampProfileEditor(); }, RECT{80, 50, 318, 243},
       [](FramedDialog* d) { return dynamic_cast<CampProfileEditor*>(d) != nullptr; }},
      {"teleport warning", 5, [](GamePlayState* g) { g->OpenNewbieTeleportWarning(900, 3, 0); },
       RECT{80, 50, 318, 243}, [](FramedDialog* d) { return dynamic_cast<NewbieWarningDialog*>(d) != nullptr; }},
      {"build warning", 5, [](GamePlayState* g) { g->OpenNewbieBuildWarning(); }, RECT{80, 50, 318, 243},
       [](FramedDialog* d) { return dynamic_cast<NewbieWarningDialog*>(d) != nullptr; }},
      {"promotion", 6, [](GamePlayState* g) { g->OpenPromoteDialog(MdnPromotion{2, "Ann", {}, "Wolves", 9}); },
       RECT{80, 50, 318, 243}, [](FramedDialog* d) { return dynamic_cast<PromoteDialog*>(d) != nullptr; }},
  };
  return openers;
}

TEST_F(DialogOpenersTest, EachOpenerFillsItsSlotWithItsFrameAndRefusesATakenSlot) {
  GamePlayState* game = Game();
  for (const OPENER& opener : Openers()) {
    SCOPED_TRACE(opener.name);
    game->dialog_slots.CloseAll();
    FramedDialog* taken = Placeholder();
    // The placeholder is of none of the dialog classes, so finding the same pointer in the slot
    // afterwards shows that the opener neither replaced nor closed it.
    game->dialog_slots.Set(opener.slot, taken);
    opener.open(game);
    EXPECT_EQ(game->dialog_slots.Get(opener.slot), taken) << "a taken slot is left alone";

    // Frees the slot again, so that the same opener now has to succeed.
    game->dialog_slots.CloseAll();
    opener.open(game);
    FramedDialog* dialog = game->dialog_slots.Get(opener.slot);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(opener.is_its_window(dialog));
    EXPECT_EQ(dialog->GetFrame(), opener.frame);
    EXPECT_EQ(dialog->GetListener(), game);
  }
  auto* editor = dynamic_cast<CampProfileEditor*>(game->dialog_slots.Get(3));
  game->dialog_slots.CloseAll();
  // Opens the editor afresh to read its fields. The camp name and the quote come from the region's
  // name and signature, while the editor's signature comes from the player's extra text.
  game->OpenCampProfileEditor();
  editor = dynamic_cast<CampProfileEditor*>(game->dialog_slots.Get(3));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->CampName(), "Haven");
  EXPECT_EQ(editor->Signature(), "me of Haven");
  EXPECT_EQ(editor->Quote(), "Hold fast");
  game->CloseCampProfileEditor();
  EXPECT_FALSE(game->dialog_slots.IsOpen(3));
}

// Each dialog acts for the player, most in the camp he stands in: none opens while the region or
// the player is missing or not yet resolved (a teleport from its lock to the arrival), the recycle
// dialog's market session included; once both are there again each opens.
TEST_F(DialogOpenersTest, NoDialogOpensWithoutTheRegionAndThePlayer) {
  GamePlayState* game = Game();
  game->control_panel->ShowToggle(6, false);
  // A copy, because the shared table is constant and must not gain the recycle row, which has
  // neither a frame nor a class check. This test looks only at slots, so those two fields are not
  // read.
  std::vector<OPENER> openers = Openers();
  openers.push_back({"recycle", 4, [](GamePlayState* g) { g->OpenRecycleDialog(); }, RECT{}, nullptr});
  // Keeps both references, because the worlds below set the global ones to null and they have to
  // be put back after each try.
  KV_REFERENCE region = SIMULATION::current_region, player = SIMULATION::local_player;
  struct WORLD {
    const char* name;
    std::function<void()> set;
  };
  const WORLD worlds[] = {
      {"no region", [&] { SIMULATION::current_region = nullptr; }},
      {"no player", [&] { SIMULATION::local_player = nullptr; }},
      {"neither", [&] { SIMULATION::current_region = SIMULATION::local_player = nullptr; }},
      {"region unresolved", [&] { region->SetState(KV_OBJECT_BASE::kUnresolved); }},
      {"player unresolved", [&] { player->SetState(KV_OBJECT_BASE::kUnresolved); }},
  };
  // Runs five worlds against seven openers. Each pair is tried twice: refused in the broken world,
  // then accepted in the restored one, which shows that the world was the reason for the refusal.
  for (const WORLD& world : worlds) {
    for (const OPENER& opener : openers) {
      SCOPED_TRACE(std::string(world.name) + ": " + opener.name);
      world.set();
      opener.open(game);
      EXPECT_FALSE(game->dialog_slots.IsOpen(opener.slot));
      EXPECT_FALSE(market_session_open);
      // Puts back everything that any of the worlds may have changed, whichever one was set, so
      // the next try starts from a whole world.
      SIMULATION::current_region = region;
      SIMULATION::local_player = player;
      region->SetState(KV_OBJECT_BASE::kResolved);
      player->SetState(KV_OBJECT_BASE::kResolved);
      opener.open(game);
      EXPECT_TRUE(game->dialog_slots.IsOpen(opener.slot));
      // Only the recycle dialog has a session to end, but the call is made for each opener. The
      // pass after it deletes the closed dialogs before the next round.
      game->CloseMarketSession();
      game->dialog_slots.CloseAll();
      Pass();
    }
  }
}

// The MDN window, the buddy list and the camp profile editor each watch the game-play state while
// they are open, and stop watching when they close.
TEST_F(DialogOpenersTest, TheCommDialogsWatchTheGamePlayStateWhileTheyAreOpen) {
  GamePlayState* game = Game();
  ASSERT_NE(game->notifier.Get(), nullptr);
  // The indices 0 to 2 are the MDN window, the buddy list and the camp profile editor in the
  // opener table.
  for (int opener = 0; opener < 3; ++opener) {
    SCOPED_TRACE(Openers()[static_cast<size_t>(opener)].name);
    game->dialog_slots.CloseAll();
    // A closed dialog is deleted only in the next pass. Without this one, the dialog of the round
    // before could still be counted as an observer.
    Pass();
    const int before = game->notifier->ObserverCount();
    Openers()[static_cast<size_t>(opener)].open(game);
    ASSERT_NE(game->dialog_slots.Get(Openers()[static_cast<size_t>(opener)].slot), nullptr);
    EXPECT_EQ(game->notifier->ObserverCount(), before + 1);
    game->dialog_slots.CloseAll();
    // The same holds here: the count is read after the pass in which the closed dialog goes.
    Pass();
    EXPECT_EQ(game->notifier->ObserverCount(), before);
  }
}

// Two dialogs are open beforehand, the trade in slot 0 and the camp profile editor in slot 3.
// Opening the MDN window must close both, although neither of them holds its own slot 1.
TEST_F(DialogOpenersTest, OpeningTheMdnWindowEndsATradeAndClosesEveryOtherDialog) {
  GamePlayState* game = Game();
  game->OpenTradeDialog(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 5));
  ASSERT_TRUE(trade_session_open);
  game->OpenCampProfileEditor();
  // Gives the comm panel one member, which the MDN window has to pick up when it opens.
  game->comm_panel->AddEntry("MDN Members", "Old", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3), "", 0, false, 1, 1, 1, 2);

  game->OpenMdnWindow();
  // Compares the whole list, so the quit message must have been sent exactly once and nothing else
  // with it.
  EXPECT_EQ(link_->sent, std::vector<Bytes>{kTradeQuitZero});
  EXPECT_FALSE(trade_session_open);
  EXPECT_TRUE(game->trade_partner.IsEmpty());
  EXPECT_FALSE(game->dialog_slots.IsOpen(0));
  EXPECT_FALSE(game->dialog_slots.IsOpen(3));
  auto* window = dynamic_cast<MdnWindow*>(game->dialog_slots.Get(1));
  ASSERT_NE(window, nullptr);
  // The window shows a copy of the comm panel's MDN members.
  EXPECT_EQ(game->comm_panel->FindList("MDN Members")->Entries().size(), 1u);
  // The member is now in both places: the window took a copy and the panel kept its own entry.
  ASSERT_EQ(window->GetMemberList()->GetCount(), 1);
  EXPECT_EQ(window->GetMemberList()->GetRow(0).text, "Old");
  EXPECT_FALSE(game->trade_slide_timer) << "the trade window's slide stopped with it";

  game->CloseMdnWindow();
  EXPECT_FALSE(game->dialog_slots.IsOpen(1));
  Pass();
}

TEST_F(DialogOpenersTest, TheRecycleDialogOpensOnlyInOrdinaryCamps) {
  struct CASE {
    uint32_t number;
    uint8_t tag;
    bool opens;
  };
  GamePlayState* game = Game();
  // The jitter list has rows: its toggle is enabled, so the dialog's session can open it.
  game->control_panel->ShowToggle(6, false);
  // The limit lies between 999999, which still opens, and 1000000, which does not. A tag of 1
  // refuses even number 300, which opens with tag 0.
  for (const CASE& c : {CASE{300, 0, true}, CASE{999999, 0, true}, CASE{1000000, 0, false}, CASE{1000001, 0, false},
                        CASE{300, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.number) + " tag " + std::to_string(c.tag));
    sim_test::EnterRegion(Region(c.number, c.tag));
    game->OpenRecycleDialog();
    EXPECT_EQ(market_session_open, c.opens);
    EXPECT_EQ(game->dialog_slots.IsOpen(4), c.opens);
    if (c.opens) {
      // The market session opens list 6 beside the dialog, the one whose toggle was enabled above.
      EXPECT_EQ(game->control_panel->GetOpenList(), 6);
      auto* dialog = dynamic_cast<RecycleDialog*>(game->dialog_slots.Get(4));
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->GetPlayer(), player_->GetId());
    }
    // Called for the refused cases as well, where there is no session and the call has to be
    // harmless.
    game->CloseMarketSession();
    EXPECT_FALSE(market_session_open);
    // The session's end slides the open list shut; arriving, the list closes.
    if (c.opens) {
      EXPECT_TRUE(game->control_panel->GetJitterManager()->IsSliding());
      // Ends the slide at once, without running the clock, so that the open list can be checked
      // right away.
      game->control_panel->GetJitterManager()->OnCaptureLost();
    }
    EXPECT_EQ(game->control_panel->GetOpenList(), -1);
  }
}

// The dialog starts 36 high and grows by 36 with each tick of 25 milliseconds, so nine ticks bring
// it to 360. The loop runs eleven, and the last two show that it stays there.
TEST_F(DialogOpenersTest, TheRecycleDialogSlidesInAndAClosedSessionStopsItsSlide) {
  GamePlayState* game = Game();
  game->OpenRecycleDialog();
  std::vector<int> heights{game->dialog_slots.Get(4)->GetFrame().height};
  // The first strip lies at the lower end: 324 + 36 = 360.
  EXPECT_EQ(game->dialog_slots.Get(4)->GetFrame(), (RECT{0, 324, 640, 36}));
  for (int step = 0; step < 11; ++step) {
    Elapse(25'000);
    heights.push_back(game->dialog_slots.Get(4)->GetFrame().height);
  }
  EXPECT_EQ(heights, (std::vector<int>{36, 72, 108, 144, 180, 216, 252, 288, 324, 360, 360, 360}));
  // The timer goes and the step counter is back at 0 once the full height is reached, although the
  // session is still open.
  EXPECT_FALSE(game->market_session_timer);
  EXPECT_EQ(game->recycle_slide_step, 0);

  // Closed after three steps: the counter and the timer go with the session, so the next dialog
  // starts its slide from the bottom again.
  game->CloseMarketSession();
  game->OpenRecycleDialog();
  // The opening height and these two ticks make the three steps: 36, 72 and 108.
  Elapse(25'000);
  Elapse(25'000);
  game->CloseMarketSession();
  EXPECT_EQ(game->recycle_slide_step, 0);
  EXPECT_FALSE(game->market_session_timer);
  // A tick with no session open. A timer left behind would move the counter here, and the next
  // dialog would not start at 36.
  Elapse(25'000);
  game->OpenRecycleDialog();
  EXPECT_EQ(game->dialog_slots.Get(4)->GetFrame(), (RECT{0, 324, 640, 36}));
  // Switching the view mode ends the session too.
  game->SetMode(kViewCamp);
  EXPECT_FALSE(market_session_open);
  EXPECT_FALSE(game->market_session_timer);
}

TEST_F(DialogOpenersTest, ClosingTheBuddyEditorRewritesTheBuddyListWithItsEntries) {
  GamePlayState* game = Game();
  game->comm_panel->AddEntry("Buddy List", "Ann", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3), "", 0, false, 1, 1, 1, 2);
  game->comm_panel->AddEntry("Buddy List", "Bob", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4), "", 0, false, 1, 0, 0, 3);
  game->OpenBuddyList();
  auto* editor = dynamic_cast<BuddyListEditor*>(game->dialog_slots.Get(2));
  ASSERT_NE(editor, nullptr);
  // Opening copied both entries of the comm panel into the editor's own list. The changes below
  // touch only that copy until the editor closes.
  EXPECT_EQ(editor->GetList()->GetCount(), 2);
  editor->GetList()->RemoveRowByText("Ann");
  UI_MemberList::ROW carl;
  carl.text = "Carl";
  carl.id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 5);
  carl.selectable = 1;
  carl.kind = 1;
  carl.colour_class = 4;
  editor->GetList()->AddUniqueRow(carl);

  // Closing writes the editor's rows back over the panel's list. Ann must be gone and Carl must
  // follow Bob, so old entries are replaced and the order of the rows is kept.
  game->CloseBuddyList();
  EXPECT_FALSE(game->dialog_slots.IsOpen(2));
  const std::vector<ChatRecipientEntry*> buddies = game->comm_panel->FindList("Buddy List")->Entries();
  ASSERT_EQ(buddies.size(), 2u);
  EXPECT_EQ(buddies[0]->GetName(), "Bob");
  EXPECT_EQ(buddies[0]->GetId(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4));
  // Bob was not edited: his corporation 3 came through the copy into the editor and back
  // unchanged.
  EXPECT_EQ(buddies[0]->GetCorporation(), 3);
  EXPECT_EQ(buddies[1]->GetName(), "Carl");
  // The selectable byte comes back as the same-corporation mark, the kind as the presence and the
  // colour class as the corporation.
  EXPECT_EQ(buddies[1]->GetSameCorporation(), 1);
  EXPECT_EQ(buddies[1]->IsPresent(), 1);
  EXPECT_EQ(buddies[1]->GetCorporation(), 4);
  Pass();
}

// An MDN window that takes the promotion requests.
class PROMOTING_WINDOW : public MdnWindow {
 public:
  // Needs no window or pictures, since the test only puts it into slot 1 and never draws it.
  PROMOTING_WINDOW() : MdnWindow(nullptr, nullptr, RECT{0, 0, 10, 10}, nullptr, 0, nullptr) {}
  // Notes the name instead of sending a request, so the test sees which promotions reached the
  // window.
  void RequestPromote(const MdnPromotion& record) override { requested.push_back(record.target_name); }
  std::vector<std::string> requested;
};

TEST_F(DialogOpenersTest, AnAcceptedPromotionGoesToTheOpenMdnWindow) {
  GamePlayState* game = Game();
  auto* window = new PROMOTING_WINDOW;
  for (const bool accept : {false, true}) {
    // Each answer has its own name, Bob for no and Ann for yes, so the recorded names tell which
    // answer led to a request.
    game->OpenPromoteDialog(MdnPromotion{2, accept ? "Ann" : "Bob", {}, "Wolves", 9});
    auto* dialog = dynamic_cast<PromoteDialog*>(game->dialog_slots.Get(6));
    ASSERT_NE(dialog, nullptr);
    // Sets the answer directly and calls the handler below, so no button is involved here. The
    // dialog closes after either answer.
    dialog->answer = accept ? 1 : 0;
    game->dialog_slots.Set(1, window);
    game->OnPromoteAnswer();
    EXPECT_FALSE(game->dialog_slots.IsOpen(6));
  }
  EXPECT_EQ(window->requested, std::vector<std::string>{"Ann"});
  Pass();
}

TEST_F(DialogOpenersTest, TheNewbieWarningsAnswersThroughTheirButtons) {
  GamePlayState* game = Game();
  // The dialog at (80, 50): no at (150, 173), yes at (63, 173), 42 by 22.
  const POINT no{80 + 150 + 10, 50 + 173 + 10};
  // Both points lie 10 units inside the upper left corner of their button, in screen units: no at
  // (240, 233) and yes at (153, 233).
  const POINT yes{80 + 63 + 10, 50 + 173 + 10};

  // No: nothing changes.
  size_t before = Shown().size();
  game->OpenNewbieTeleportWarning(900, 3, 1);
  auto* dialog = dynamic_cast<NewbieWarningDialog*>(game->dialog_slots.Get(5));
  ASSERT_NE(dialog, nullptr);
  Click(no);
  EXPECT_FALSE(game->dialog_slots.IsOpen(5)) << "the answer closes the dialog";
  // After a no, neither flag moves: the player is still a newbie and no drop is planned for a
  // teleport.
  EXPECT_EQ(player_->_newbie, 1);
  EXPECT_EQ(player_->_drop_newbie_on_teleport, 0);
  EXPECT_EQ(TextsFrom(before), std::vector<std::string>{"Newbie status unchanged."});

  // Yes to the teleport: the newbie flag stays for the server; the teleport is asked for again,
  // and this time goes ahead (the waiver lets it past the warning).
  before = Shown().size();
  // Empties the record of the last request, so the values 900, 3 and 1 found after the click can
  // only come from that click.
  SIMULATION::last_teleport_request = SIMULATION::TELEPORT_REQUEST{};
  SIMULATION::teleport_countdown = -1.0f;  // no teleport under way
  game->OpenNewbieTeleportWarning(900, 3, 1);
  Click(yes);
  EXPECT_FALSE(game->dialog_slots.IsOpen(5));
  EXPECT_EQ(player_->_newbie, 1);
  EXPECT_EQ(player_->_drop_newbie_on_teleport, 1);
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 900u);
  EXPECT_EQ(SIMULATION::last_teleport_request.kind, 3);
  EXPECT_EQ(SIMULATION::last_teleport_request.emergency, 1);
  const std::vector<std::string> texts = TextsFrom(before);
  ASSERT_GE(texts.size(), 4u);
  // The notice arrives as two texts, which are joined for the comparison. The request's own text
  // follows at index 3, hence the check for at least four.
  EXPECT_EQ(texts[0] + texts[1], "Newbie status disabled if teleport successful. Continuing with teleport.");
  EXPECT_EQ(texts[3], "Requesting emergency teleport channel. Please ");

  // Yes to the building warning: the newbie flag goes at once.
  player_->_drop_newbie_on_teleport = 0;
  game->OpenNewbieBuildWarning();
  dialog = dynamic_cast<NewbieWarningDialog*>(game->dialog_slots.Get(5));
  // The build warning has no teleport behind it, so all three target values are zero.
  EXPECT_EQ(dialog->Camp(), 0u);
  EXPECT_EQ(dialog->Kind(), 0);
  EXPECT_EQ(dialog->Emergency(), 0);
  before = Shown().size();
  Click(yes);
  // Unlike the teleport answer, this one clears the newbie flag itself and sets the drop flag as
  // well.
  EXPECT_EQ(player_->_newbie, 0);
  EXPECT_EQ(player_->_drop_newbie_on_teleport, 1);
  EXPECT_EQ(TextsFrom(before), std::vector<std::string>{"Newbie status disabled. You must build the NC again."});
}

TEST_F(DialogOpenersTest, WithoutAGamePlayStateTheWarningsButtonsDoNothing) {
  NewbieWarningDialog dialog(nullptr, nullptr, RECT{80, 50, 318, 243}, nullptr, 0, "art\\newbie2.bmp");
  dialog.SetTeleportTarget(7, 1, 0);
  // Button frames are relative to the dialog, which is why the click points in the test above add
  // its corner (80, 50).
  EXPECT_EQ(dialog.NoButton()->GetFrame(), (RECT{150, 173, 42, 22}));
  EXPECT_EQ(dialog.YesButton()->GetFrame(), (RECT{63, 173, 42, 22}));
  // Holds the registered state while its entry is empty. It has to be put back at the end, because
  // the registry is shared and later tests look the state up by name.
  REF_HANDLE<REF_COUNTED> registered = NAMED_OBJECT_REGISTRY::Find("GamePlayState");
  NAMED_OBJECT_REGISTRY::Register("GamePlayState", REF_HANDLE<REF_COUNTED>());
  // A press of yes made by hand, as there is no window to route a click through. The answer and
  // the target must both stay as they were.
  WIDGET_EVENT event;
  event.code = kEventVAL0;
  event.source = dialog.YesButton();
  dialog.HandleEvent(&event);
  EXPECT_FALSE(dialog.answer);
  EXPECT_EQ(dialog.Camp(), 7u);
  NAMED_OBJECT_REGISTRY::Register("GamePlayState", registered);
}

// Readers of the manager's member lists: each notes the first byte it reads.
class READING_MDN_WINDOW : public MdnWindow {
 public:
  READING_MDN_WINDOW() : MdnWindow(nullptr, nullptr, RECT{0, 0, 10, 10}, nullptr, 0, nullptr) {}
  void OnMdnList(PACKET& packet) override { Read(packet, "members"); }
  void OnCreateResult(PACKET& packet) override { Read(packet, "create"); }
  void OnLeaveResult(PACKET& packet) override { Read(packet, "leave"); }
  // Notes two bytes rather than one, so a reader that starts too late shows up in the recorded
  // text. From the first field on, MemberList gives 12.
  void Read(PACKET& packet, const std::string& what) {
    uint8_t first = 0, second = 0;
    packet.GetByte(first);
    packet.GetByte(second);
    read.push_back(what + " " + std::to_string(first) + std::to_string(second));
  }
  std::vector<std::string> read;
};
class READING_BUDDY_EDITOR : public BuddyListEditor {
 public:
  READING_BUDDY_EDITOR() : BuddyListEditor(nullptr, nullptr, RECT{0, 0, 10, 10}, nullptr, 0, nullptr) {}
  // Reads in the same way as the window above, so the two records can be compared when both get
  // the same packet.
  void ReadBuddyList(PACKET& packet) override {
    uint8_t first = 0, second = 0;
    packet.GetByte(first);
    packet.GetByte(second);
    read.push_back(std::to_string(first) + std::to_string(second));
  }
  std::vector<std::string> read;
};

// Makes a finished message of type 138 with the fields 1 to 4, then rewinds and reads the type
// byte. The packet is handed over with its cursor on the first field and four bytes remaining, as
// the hook is given it in the test below.
PACKET MemberList() {
  PACKET packet;
  packet.PutByte(138).PutByte(1).PutByte(2).PutByte(3).PutByte(4);
  packet.FinishMessage();
  packet.SetCursor(0);
  uint8_t type = 0;
  packet.GetByte(type);
  return packet;
}

TEST_F(DialogOpenersTest, TheManagersMdnRepliesReachTheOpenDialogsEachReaderFromTheFirstField) {
  GamePlayState* game = Game();
  GAMEPLAY_HOOKS* hooks = SimulationHooks().gameplay;
  // Nothing open: dropped.
  PACKET unread = MemberList();
  hooks->OnMdnReply(GAMEPLAY_HOOKS::MDN_MEMBERS, unread);
  // All four bytes are still there, so no one has read from the packet.
  EXPECT_EQ(unread.Remaining(), 4);

  auto* window = new READING_MDN_WINDOW;
  auto* editor = new READING_BUDDY_EDITOR;
  game->dialog_slots.Set(1, window);
  game->dialog_slots.Set(2, editor);
  // One packet for two readers. If they shared a cursor, the second would record 34 and not 12.
  PACKET both = MemberList();
  hooks->OnMdnReply(GAMEPLAY_HOOKS::MDN_MEMBERS, both);
  EXPECT_EQ(window->read, std::vector<std::string>{"members 12"});
  EXPECT_EQ(editor->read, std::vector<std::string>{"12"}) << "the editor reads from the first field too";

  PACKET create = MemberList();
  hooks->OnMdnReply(GAMEPLAY_HOOKS::MDN_CREATE, create);
  PACKET leave = MemberList();
  hooks->OnMdnReply(GAMEPLAY_HOOKS::MDN_LEAVE, leave);
  EXPECT_EQ(window->read, (std::vector<std::string>{"members 12", "create 12", "leave 12"}));

  // After the MDN window closed, its replies are dropped; the editor alone still reads.
  game->CloseMdnWindow();
  PACKET late = MemberList();
  hooks->OnMdnReply(GAMEPLAY_HOOKS::MDN_CREATE, late);
  // A create reply is meant for the MDN window alone: the buddy editor is still open, yet it does
  // not touch the packet.
  EXPECT_EQ(late.Remaining(), 4);
  PACKET members = MemberList();
  hooks->OnMdnReply(GAMEPLAY_HOOKS::MDN_MEMBERS, members);
  EXPECT_EQ(editor->read, (std::vector<std::string>{"12", "12"}));
  Pass();
}

TEST_F(DialogOpenersTest, TheRecycleAnswersNeedAMarketSession) {
  GamePlayState* game = Game();
  // Both answers report false without a session, when there is no dialog to take them.
  EXPECT_FALSE(game->OnRecyclePrice(50));
  EXPECT_FALSE(game->OnRecycleReply(1));
  game->OpenRecycleDialog();
  auto* dialog = dynamic_cast<RecycleDialog*>(game->dialog_slots.Get(4));
  // Goes through the simulation's hooks, the way the server's answers come in, and not straight to
  // the state.
  SimulationHooks().gameplay->OnRecyclePrice(75);
  SimulationHooks().gameplay->OnRecycleReply(1);
  // The accepted reply has already closed the dialog. The pointer can still be read because closed
  // dialogs are deleted in a pass and none has run since, so adding one before this line would
  // break the test.
  EXPECT_EQ(dialog->GetPrice(), 75u);
  EXPECT_FALSE(market_session_open) << "an accepted sale ends the session";
  EXPECT_FALSE(game->OnRecyclePrice(50));
}

}  // namespace
