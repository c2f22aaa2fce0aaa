// The shell's commands in the main interpreter: run through a real Tcl interpreter with every
// command of the main interpreter registered.
#include "korvan_client/app/main_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "gui/key_map.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/app/main.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/prototype.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"
#include "korvan_client/message_window_probe.h"
#include "korvan_client/sim_world.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

// A manager link that keeps the bodies sent on it.
class MAIN_RECORDING_LINK : public SECURE_CONNECTION {
 public:
  int Send(REF_HANDLE<PACKET> packet) override {
    // The body is copied by its length, not as a C string, because messages hold zero bytes: a
    // trade request starts 4b 00 10 00.
    sent.emplace_back(reinterpret_cast<const char*>(packet->At(0)), static_cast<size_t>(packet->End()));
    return 0;
  }
  int OnMessage(REF_HANDLE<PACKET>&) override { return NETWORK_OK; }
  int OnEvent(int) override { return NETWORK_OK; }
  std::vector<std::string> sent;
};

// Gives each test a fresh interpreter with the main commands, a recording link in place of the
// manager and a probe on the message window. A test runs a script with Run, reads the
// interpreter's answer with Result, and then looks at the globals, the sent bodies or the shown
// text. The commands work on process-wide state, so SetUp and TearDown both put the flag and the
// two key maps back to a known start.
class MainCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives a single test, so the states are registered only when the first lookup
    // finds none. Game() relies on this having run.
    if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
    messages_ = std::make_unique<message_window_test::MessageWindowProbe>();
    Game()->trade_partner = KV_OBJECT_ID();
    interp_ = tcl::CreateInterp();
    KV_RegisterMainCommands(interp_);
    SIMULATION::last_teleport_request = {};
    browser_shutdown_on = false;
    DeleteKeyMap("custom");
    DeleteKeyMap("scratch");
    link_ = new MAIN_RECORDING_LINK;
    // Two handles share one link: the commands send through SIMULATION::manager, and the test
    // reads what was sent through link_.
    SIMULATION::manager = link_;
  }
  void TearDown() override {
    SIMULATION::manager.Reset();
    SIMULATION::current_region = nullptr;
    SIMULATION::local_player = nullptr;
    DeleteKeyMap("custom");
    DeleteKeyMap("scratch");
    browser_shutdown_on = false;
    tcl::DeleteInterp(interp_);
    messages_.reset();
  }
  static GamePlayState* Game() {
    return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  }
  int Run(const std::string& script) { return tcl::Eval(interp_, script.c_str()); }
  std::string Result() { return tcl::GetResult(interp_); }

  // The commands reach the game's screens, which keep the buddy list beside the working folder
  // ("../shoutlist.tcl") when they go: the test works in a folder of its own.
  test_support::TempWorkingFolder folder_;
  Tcl_Interp* interp_ = nullptr;
  REF_HANDLE<MAIN_RECORDING_LINK> link_;
  std::unique_ptr<message_window_test::MessageWindowProbe> messages_;
};

TEST_F(MainCommandsTest, TeleportAsksForTheRegionWithItsCorporation) {
  // A refused row expects zeros because the request is cleared before each script, so they show
  // that the command wrote nothing.
  struct Case {
    const char* script;
    int code;
    uint32_t region;
    uint8_t corporation;
  };
  // With no second word the corporation comes out as 5, while a given 3 is used as it is.
  // Corporations 0 and 6 are refused, and so are regions 0 and -3.
  const Case cases[] = {
      {"teleport 17", TCL_OK, 17, 5},
      {"teleport 17 3", TCL_OK, 17, 3},
      {"teleport 5000000", TCL_OK, 5000000, 5},
      {"teleport 0", TCL_ERROR, 0, 0},
      {"teleport -3", TCL_ERROR, 0, 0},
      {"teleport 17 6", TCL_ERROR, 0, 0},
      {"teleport 17 0", TCL_ERROR, 0, 0},
      {"teleport", TCL_ERROR, 0, 0},
      {"teleport 1 2 3", TCL_ERROR, 0, 0},
  };
  for (const Case& c : cases) {
    SIMULATION::last_teleport_request = {};
    EXPECT_EQ(Run(c.script), c.code) << c.script;
    EXPECT_EQ(SIMULATION::last_teleport_request.region, c.region) << c.script;
    EXPECT_EQ(SIMULATION::last_teleport_request.kind, c.corporation) << c.script;
    EXPECT_EQ(SIMULATION::last_teleport_request.emergency, 0) << c.script;
    // Searching with rfind from position 0 matches only at the very start, so the refusals may
    // differ in what follows the usage text.
    if (c.code == TCL_OK) EXPECT_EQ(Result(), "") << c.script;
    else EXPECT_EQ(Result().rfind("usage: @teleport regionnumber [corporation].", 0), 0u) << c.script << Result();
  }
  // For a wrong word count the ending is fixed too, so the whole text is compared.
  Run("teleport 1 2 3");
  EXPECT_EQ(Result(), "usage: @teleport regionnumber [corporation].  wrong # args");
}

TEST_F(MainCommandsTest, BindChoosesItsFormByTheFirstLetterAndCountsWords) {
  const char* usage = "usage: bind add universe key action [arg]\n       bind delete universe key";
  ASSERT_EQ(Run("bind Add custom Control-a Jump"), TCL_OK);
  KEY_MAP* custom = FindKeyMap("custom");
  ASSERT_NE(custom, nullptr) << "the map is made when missing";
  // Control-a is looked up as 0x241, which is 0x200 for Control plus 0x41, the code of capital A.
  // The plain b below is 0x42, so a small letter is kept under its capital's code.
  ASSERT_NE(custom->LookupAction(0x241), nullptr);
  EXPECT_STREQ(custom->LookupAction(0x241), "Jump");
  EXPECT_EQ(custom->LookupBoundText(0x241), nullptr) << "no bound text";

  ASSERT_EQ(Run("bind a custom b Say hello"), TCL_OK);
  EXPECT_STREQ(custom->LookupBoundText(0x42), "hello") << "the sixth word is the bound text";

  // Only the binding goes: the map itself stays, and the pointer in custom is used again
  // afterwards.
  ASSERT_EQ(Run("bind d custom Control-a"), TCL_OK);
  EXPECT_EQ(custom->LookupAction(0x241), nullptr);
  ASSERT_EQ(Run("bind delete scratch b"), TCL_OK);
  EXPECT_NE(FindKeyMap("scratch"), nullptr) << "delete finds or makes the map as well";

  // Counting bind itself, add takes five or six words and delete exactly four. The list has add
  // with three, four and seven words, delete with five, an unknown form and the bare command.
  for (const char* wrong : {"bind add custom Control-a", "bind x custom Control-a Jump", "bind delete custom a Jump",
                            "bind add custom a b c d", "bind", "bind add custom"}) {
    EXPECT_EQ(Run(wrong), TCL_ERROR) << wrong;
    EXPECT_EQ(Result(), usage) << wrong;
  }
  // Code 0x41 is the plain key a, which two of the refused forms name.
  EXPECT_EQ(custom->LookupAction(0x41), nullptr) << "no failed form bound anything";
}

TEST_F(MainCommandsTest, BrowserShutdownTakesExactlyOnOrOff) {
  test_support::LogCapture log;
  EXPECT_EQ(Run("browser_shutdown on"), TCL_OK);
  EXPECT_TRUE(browser_shutdown_on);
  EXPECT_EQ(Run("browser_shutdown ON"), TCL_ERROR) << "the comparison is case-sensitive";
  EXPECT_EQ(Result(), "usage: browser_shutdown {on,off}");
  EXPECT_TRUE(browser_shutdown_on);
  EXPECT_EQ(Run("browser_shutdown off"), TCL_OK);
  EXPECT_FALSE(browser_shutdown_on);
  // The refused ON also failed, yet it left no such line; the wrong word count below does write
  // one.
  EXPECT_FALSE(log.Contains("browser_shutdown command FAILED"));
  EXPECT_EQ(Run("browser_shutdown on now"), TCL_ERROR);
  EXPECT_EQ(Result(), "wrong # args");
  EXPECT_TRUE(log.Contains("browser_shutdown command FAILED"));
  // The flag was off before this call, so a command that acted on its first word before counting
  // would have turned it on.
  EXPECT_FALSE(browser_shutdown_on);
}

TEST_F(MainCommandsTest, VersionPrintsTheBuildStampWhateverFollows) {
  for (const char* script : {"version", "version with extra words"}) {
    // Clearing for each script keeps the first print from satisfying the check on the second.
    messages_->Clear();
    EXPECT_EQ(Run(script), TCL_OK) << script;
    EXPECT_EQ(messages_->Shown(), messages_->Markup("<font color =#80b780> <b>KORVAN VERSION: 2869 02/17/2000 15:41:26</b>\n"))
        << script;
  }
}

// A rename that is not allowed is passed over silently with TCL_OK; only a wrong word count is an
// error. The tests therefore look at the name and the sent messages, not just the return code.
TEST_F(MainCommandsTest, RegionNameRenamesOnlyThePlayersOwnCamp) {
  const KV_OBJECT_ID player(OBJECT_TYPE_PLAYER, 42), someone(OBJECT_TYPE_PLAYER, 43);
  SIMULATION::local_player = sim_test::Make(player);
  KV_REGION* region = sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 17));
  ASSERT_NE(region, nullptr);

  region->owner_id = someone;
  EXPECT_EQ(Run("regionname Elsewhere"), TCL_OK) << "outside the camp: nothing done, still OK";
  EXPECT_EQ(region->name, "");
  EXPECT_TRUE(link_->sent.empty());

  region->owner_id = player;
  EXPECT_EQ(Run("regionname Homestead"), TCL_OK);
  EXPECT_EQ(region->name, "Homestead");
  ASSERT_EQ(link_->sent.size(), 1u);
  // The body is 57, then 00 09 for the nine letters, then the name: 3 + 9 = 12 bytes. The explicit
  // 12 keeps the string from ending at the zero byte.
  EXPECT_EQ(link_->sent[0], std::string("\x57\x00\x09Homestead", 12));

  // The player still owns the region here, so its state alone is what stops the rename.
  region->SetState(KV_OBJECT_BASE::kUnresolved);
  EXPECT_EQ(Run("regionname Later"), TCL_OK) << "an unresolved region is left alone";
  EXPECT_EQ(region->name, "Homestead");
  EXPECT_EQ(Run("regionname"), TCL_ERROR);
  EXPECT_EQ(Result(), "usage: %regionname name.  wrong # args");
}

TEST_F(MainCommandsTest, TradeAsksTheGamePlayScreenForTheFirstGhostOfThatExactName) {
  KV_REGION* region = sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 18));
  ASSERT_NE(region, nullptr);
  // The global dictionary is swapped for the test world's own. TearDown does not restore it, so
  // the old pointer is kept for the end of the test.
  OBJECT_DICTIONARY* previous_dictionary = object_dictionary;
  object_dictionary = &sim_test::TheWorld().dictionary;
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1));
  // The player and the ghosts are all given this region as their container, which places them
  // together.
  dynamic_cast<KV_JITTER*>(SIMULATION::local_player.Get())->SetContainerId(region->GetId());
  SIMULATION::regionserver = link_;
  // The test world needs a creator for ghosts, so that Make returns a KV_GHOST; the cast in the
  // loop checks this.
  sim_test::TheWorld().factory.Register(OBJECT_TYPE_GHOST, []() -> KV_OBJECT_BASE* { return new KV_GHOST; });
  // Two ghosts are called Annie: number 4 is unresolved and number 6 is resolved, so the number in
  // the message shows which was picked.
  const KV_OBJECT_ID ann(OBJECT_TYPE_GHOST, 5), annie(OBJECT_TYPE_GHOST, 6), hidden(OBJECT_TYPE_GHOST, 4);
  for (const auto& [id, name, resolved] : {std::tuple{ann, "Ann", true}, std::tuple{annie, "Annie", true},
                                           std::tuple{hidden, "Annie", false}}) {
    KV_REFERENCE ghost = sim_test::Make(id, resolved);
    ASSERT_NE(dynamic_cast<KV_GHOST*>(ghost.Get()), nullptr);
    dynamic_cast<KV_GHOST*>(ghost.Get())->_name = name;
    dynamic_cast<KV_GHOST*>(ghost.Get())->SetContainerId(region->GetId());
    region->objects.Insert(ghost);
  }
  // Each asks the player behind the ghost for a trade (message 75 with the player's id).
  EXPECT_EQ(Run("trade Annie"), TCL_OK);
  // A name that fits nobody still returns TCL_OK and sends nothing.
  EXPECT_EQ(Run("trade Anni"), TCL_OK);
  EXPECT_EQ(Run("trade Ann"), TCL_OK);
  // 4b is 75, and the last four bytes are the ghost's own number, highest byte first: 6 for Annie,
  // then 5 for Ann. Three trades leave two messages because Anni sent none.
  EXPECT_EQ(link_->sent, (std::vector<std::string>{std::string("\x4b\x00\x10\x00\x00\x00\x06", 7),
                                                   std::string("\x4b\x00\x10\x00\x00\x00\x05", 7)}))
      << "the unresolved Annie is passed over, and there is no partial match";
  EXPECT_EQ(Run("trade"), TCL_ERROR);
  EXPECT_EQ(Result(), "usage: @trade avatarname.  wrong # args");
  // TearDown resets neither the region's objects, the region server nor the dictionary, so this
  // test undoes them itself.
  region->objects.Empty();
  SIMULATION::regionserver.Reset();
  object_dictionary = previous_dictionary;
}

TEST_F(MainCommandsTest, InventoryPathBrowseAndTheRegisteredNeighbours) {
  EXPECT_EQ(inventory_url_path, "file://html/inventory");
  EXPECT_EQ(Run("inventoryURLPath http://example.test/inv"), TCL_OK);
  EXPECT_EQ(inventory_url_path, "http://example.test/inv");
  EXPECT_EQ(Run("inventoryURLPath"), TCL_ERROR);
  EXPECT_EQ(Result(), "usage: wrong # args");
  // The path is a global outside the fixture's care, and this test's first check expects the
  // starting value.
  inventory_url_path = "file://html/inventory";

  EXPECT_EQ(Run("browse file://html/help.html"), TCL_OK);
  auto* help = dynamic_cast<NC_HelpView*>(NAMED_OBJECT_REGISTRY::Find("NC_HelpView").Get());
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->page, "file://html/help.html");
  EXPECT_EQ(Run("browse"), TCL_ERROR);
  EXPECT_EQ(Result(), "usage: wrong # args");

  // The prototype and property-set commands and the debug commands live in the same interpreter.
  for (const char* command : {"kv_add_prototype", "kv_add_property_set", "dsource", "player_set_username"}) {
    // Tcl's info commands returns TCL_OK even for an unknown name, with an empty result, so the
    // comparison of the result is the real check.
    EXPECT_EQ(Run(std::string("info commands ") + command), TCL_OK);
    EXPECT_EQ(Result(), command);
  }
}

}  // namespace
