/*
 * Runs the simulation's Tcl commands through an interpreter and checks the return code, the result
 * text and the state that each script leaves behind. The fixture builds a fresh interpreter for
 * each test and resets the globals that the commands write, because these outlive a test. The
 * large table is one continuous session: its rows run in order, and many rely on what earlier rows
 * stored or left alone. Two smaller tests cover the log, including the absence of credentials from
 * it, and a server command given while no region link exists.
 */
#include "korvan_client/simulation/simtcl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/player_tuning.h"
#include "platform/socket.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/recording_link.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/tcl_interp.h"
#include "support/log_capture.h"

namespace {

using sim_test::RECORDING_LINK;

// Builds the bytes expected on the link: a four-byte length with the lowest byte last, then the
// body. A body of 9 bytes starts with 0, 0, 0, 9. Only the last length byte is filled in, so the
// helper fits bodies of at most 255 bytes.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{0, 0, 0, static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

class SimTclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = tcl::CreateInterp();
    RegisterSimTclCommands(interp_);
    // The reset comes last in the set-up, so a test starts from these values whatever an earlier
    // test or the registration left in the globals.
    ResetState();
  }
  void TearDown() override {
    ResetState();
    // The global handle outlives the test body that filled it. It has to be emptied here, because
    // the test of server_exec without a link expects to find none.
    SIMULATION::regionserver.Reset();
    tcl::DeleteInterp(interp_);
  }
  // The commands write to globals rather than to the interpreter, so deleting the interpreter
  // undoes nothing. A command that starts writing another global needs a matching line here, or
  // its value leaks into the next test.
  static void ResetState() {
    SIMULATION::user_name.clear();
    SIMULATION::password.clear();
    SIMULATION::manager_key = SIMULATION_KEY{};
    SIMULATION::region_key = SIMULATION_KEY{};
    SIMULATION::manager_addresses.clear();
    camp_mark_flag = 0;
    varnel_art_flag = 0;
    weapon_change_time = 0;
    jump_time = 0;
    max_movement_speed = 0;
    show_rover_lines_flag = 0;
    show_rover_stats_flag = 0;
    // A freshly built PLAYER_TUNING brings back the default values that the table counts on, such
    // as a run of 2000, a slide of 1000 and a turn of 1.57.
    player_tuning = PLAYER_TUNING{};
  }
  // Returns only the Tcl code. The result text stays in the interpreter until the next script
  // replaces it, so a caller must read it before calling Run again.
  int Run(const std::string& script) { return tcl::Eval(interp_, script.c_str()); }
  Tcl_Interp* interp_ = nullptr;
};

// Copies just the first length bytes, so whatever a longer, earlier key left behind them does not
// affect a comparison. The braces pick the constructor that takes a pair of iterators, since
// pointers cannot become uint8_t elements.
std::vector<uint8_t> KeyBytes(const SIMULATION_KEY& key) { return {key.bytes, key.bytes + key.length}; }

// Gives n different bytes that count up from 0x10, so a lost, doubled or swapped byte shows in a
// comparison. Ascending(19) runs from 0x10 to 0x22.
std::vector<uint8_t> Ascending(int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(0x10 + i));
  return v;
}

// Writes two lowercase digits for each byte, the high half first, so 0x1F becomes "1f". The inner
// += returns the string itself, which lets the second += append the low digit to it.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) (text += kDigits[b >> 4]) += kDigits[b & 15];
  return text;
}

TEST_F(SimTclTest, EveryCommand) {
  // The checks in the table capture hooks and link by reference, so both are declared before the
  // table and live until its last row has run.
  sim_test::RECORDING_HOOKS hooks;
  REF_HANDLE<RECORDING_LINK> link(new RECORDING_LINK);
  const uint32_t kLoopback = 0x7F000001;
  // The 38 digits make a key of 19 bytes, the longest that is accepted. A later row appends "ff"
  // to reach 20 bytes and be refused.
  const std::string key19 = Hex(Ascending(19));

  // The state check is a function because the table is built before the first script runs. A plain
  // bool would record the state at that earlier moment.
  struct Case {
    std::string script;
    int code;
    std::string result;
    std::function<bool()> holds;  // the state afterwards; null when only the code and result count
  };
  // The order of the rows is part of the test. The first "team diriv" sets camp_mark_flag to 1,
  // "team DirIv" turns it back to 0, and the row with an extra word then shows that a refused
  // command leaves it at 0. Before moving, adding or removing a row, check which later rows read
  // the state it changes.
  const std::vector<Case> cases = {
      // audio
      {"audio", TCL_ERROR, "wrong # args", nullptr},
      {"audio on off", TCL_ERROR, "wrong # args", nullptr},
      {"audio loud", TCL_ERROR, "usage: audio {on,off}", [&] { return hooks.calls.empty(); }},
      {"audio On", TCL_ERROR, "usage: audio {on,off}", nullptr},
      // accepted and without effect
      {"audio on", TCL_OK, "", [&] { return hooks.calls.empty(); }},
      {"audio off", TCL_OK, "", [&] { return hooks.calls.empty(); }},
      // team
      {"team", TCL_ERROR, "wrong # args", nullptr},
      {"team diriv", TCL_OK, "", [] { return camp_mark_flag == 1; }},
      {"team DirIv", TCL_OK, "", [] { return camp_mark_flag == 0; }},
      {"team diriv x", TCL_ERROR, "wrong # args", [] { return camp_mark_flag == 0; }},
      // player_set_max_speed: only values above 0 replace the constants
      {"player_set_max_speed 1 2", TCL_ERROR, "Wrong # of args:\nplayer_set_rates <run> <turn> <slide>", nullptr},
      {"player_set_max_speed 1 x 3", TCL_ERROR, "bad <turn> parameter",
       [] { return player_tuning.run == 2000.0 && player_tuning.slide == 1000.0; }},
      {"player_set_max_speed 2500 -1 0", TCL_OK, "",
       [] { return player_tuning.run == 2500 && player_tuning.turn == 1.57 && player_tuning.slide == 1000; }},
      // player_set_max_time
      {"player_set_max_time 1 2 3 4 5", TCL_ERROR,
       "Wrong # of args:\nplayer_set_max_time <max forward time> and five more times", nullptr},
      {"player_set_max_time 1 2 3 4 5 x", TCL_ERROR, "bad <max forward time> parameter",
       [] { return player_tuning.motion_durations[0] == 3; }},
      {"player_set_max_time 9 0 8 -1 7 6", TCL_OK, "",
       [] {
         // Each word goes to the slot of its own position. The 0 and the -1 are skipped, so slots
         // 1 and 3 keep their defaults of 3 and 1 while the other four take 9, 8, 7 and 6. The row
         // before has a bad sixth word and still finds 3 in slot 0, so the words are all checked
         // before the first one is stored.
         const double* d = player_tuning.motion_durations;
         return d[0] == 9 && d[1] == 3 && d[2] == 8 && d[3] == 1 && d[4] == 7 && d[5] == 6;
       }},
      // player_set_camera_max
      {"player_set_camera_max 1", TCL_ERROR, "Wrong # of args:\nplayer_set_camera_max <pitch> <roll> <height>",
       nullptr},
      {"player_set_camera_max 1 2 y", TCL_ERROR, "bad <height> parameter",
       [] { return player_tuning.pitch == 0.7853981633974483; }},
      {"player_set_camera_max 0.5 0 2000", TCL_OK, "",
       [] {
         // The 0 given for roll leaves its default in place, while pitch and height take their new
         // values.
         return player_tuning.pitch == 0.5 && player_tuning.roll == 0.7853981633974483 &&
                player_tuning.height == 2000;
       }},
      // player_set_mass and player_set_model: checked, then no effect
      {"player_set_mass", TCL_ERROR, "Wrong # of args:\nplayer_set_mass <mass>", nullptr},
      {"player_set_mass heavy", TCL_ERROR, "bad <mass> parameter", nullptr},
      {"player_set_mass 12.5", TCL_OK, "", nullptr},
      {"player_set_model 1 2", TCL_ERROR, "Wrong # of args:\nplayer_set_model <model_number>", nullptr},
      {"player_set_model 1.5", TCL_ERROR, "bad <model_number> parameter", nullptr},
      {"player_set_model 42", TCL_OK, "", nullptr},
      // player_set_physics: a bad number stores nothing, not even the numbers before it
      {"player_set_physics 1 2 3 4", TCL_ERROR,
       "Wrong # of args:\nplayer_set_physics <air_friction> <terrain_friction_parallel> "
       "<terrain_friction_orthogonal> <ramp_friction> <slide_ratio>",
       nullptr},
      {"player_set_physics -2 -3 oops -5 0.5", TCL_ERROR, "bad <terrain_friction_orthogonal> parameter",
       [] { return player_tuning.air_friction == -1.0 && player_tuning.terrain_friction_parallel == -10.0; }},
      {"player_set_physics -2 -3 -4 -5 0", TCL_OK, "",
       [] {
         // Here negative numbers and 0 are real values and are stored, unlike in the speed, time
         // and camera commands, where they leave the old value alone.
         return player_tuning.air_friction == -2 && player_tuning.terrain_friction_parallel == -3 &&
                player_tuning.terrain_friction_orthogonal == -4 && player_tuning.ramp_friction == -5 &&
                player_tuning.slide_ratio == 0;
       }},
      // korvan_add_manager and add_manager: a port after ':', after '/' or as a second word
      {"korvan_add_manager a b c", TCL_ERROR, "wrong # args",
       [] { return SIMULATION::manager_addresses.empty(); }},
      {"korvan_add_manager 127.0.0.1:7000", TCL_OK, "", nullptr},
      {"add_manager 127.0.0.1/7000", TCL_OK, "", nullptr},
      {"add_manager 127.0.0.1 7000", TCL_OK, "",
       [&] {
         // One check covers the three accepted spellings. The first entry is compared with the
         // expected address and port, and the other two must equal it byte for byte, including
         // bytes of the structure that carry no address. The size of 3 also shows that the same
         // manager is kept each time it is named.
         const auto& a = SIMULATION::manager_addresses;
         return a.size() == 3 && platform::address_ipv4(a[0]) == kLoopback && platform::address_port(a[0]) == 7000 &&
                std::memcmp(&a[0], &a[1], sizeof a[0]) == 0 && std::memcmp(&a[0], &a[2], sizeof a[0]) == 0;
       }},
      {"add_manager 10.0.0.1:65535", TCL_OK, "",
       [] { return platform::address_port(SIMULATION::manager_addresses.back()) == 65535; }},
      // a port that no log-in could reach is refused with the line, and adds nothing: none at all,
      // an empty one, one that is no number or not wholly one, 0, or one beyond 16 bits
      {"add_manager 127.0.0.1", TCL_ERROR, "no port after the manager's address",
       [] { return SIMULATION::manager_addresses.size() == 4; }},
      {"korvan_add_manager 127.0.0.1:", TCL_ERROR, "bad port \"\": not a number from 1 to 65535", nullptr},
      {"korvan_add_manager 127.0.0.1/", TCL_ERROR, "bad port \"\": not a number from 1 to 65535", nullptr},
      {"korvan_add_manager 127.0.0.1 {}", TCL_ERROR, "bad port \"\": not a number from 1 to 65535", nullptr},
      {"korvan_add_manager 127.0.0.1 notaport", TCL_ERROR, "bad port \"notaport\": not a number from 1 to 65535",
       nullptr},
      {"korvan_add_manager 127.0.0.1 7000x", TCL_ERROR, "bad port \"7000x\": not a number from 1 to 65535", nullptr},
      {"korvan_add_manager 127.0.0.1 -7000", TCL_ERROR, "bad port \"-7000\": not a number from 1 to 65535", nullptr},
      {"korvan_add_manager 127.0.0.1 0", TCL_ERROR, "bad port \"0\": not a number from 1 to 65535", nullptr},
      {"korvan_add_manager 127.0.0.1 70000", TCL_ERROR, "bad port \"70000\": not a number from 1 to 65535", nullptr},
      {"add_manager 10.0.0.1:65536", TCL_ERROR, "bad port \"65536\": not a number from 1 to 65535",
       [] { return SIMULATION::manager_addresses.size() == 4; }},
      // a name that does not resolve, and 0.0.0.0, are no manager: the list stays as it was
      {"add_manager {manager.invalid:9}", TCL_OK, "",
       [] {
         const auto& a = SIMULATION::manager_addresses;
         return a.size() == 4 && platform::address_port(a.back()) == 65535;
       }},
      {"korvan_add_manager 0.0.0.0 9", TCL_OK, "", [] { return SIMULATION::manager_addresses.size() == 4; }},
      // set_onetime_key and player_set_key: both keys equal, at most 19 bytes
      {"set_onetime_key " + key19, TCL_OK, "",
       [] {
         // The rows after this one offer 20 bytes, an odd number of digits, and a letter that is
         // no hex digit. Each must fail with the 19 bytes still in place, so a key is checked in
         // full before it replaces the old one.
         return KeyBytes(SIMULATION::manager_key) == Ascending(19) &&
                KeyBytes(SIMULATION::region_key) == Ascending(19);
       }},
      {"set_onetime_key " + key19 + "ff", TCL_ERROR, "",
       [] { return KeyBytes(SIMULATION::manager_key) == Ascending(19) && SIMULATION::region_key.length == 19; }},
      {"player_set_key abc", TCL_ERROR, "", [] { return SIMULATION::manager_key.length == 19; }},
      {"player_set_key 0g", TCL_ERROR, "", [] { return SIMULATION::manager_key.length == 19; }},
      {"player_set_key", TCL_ERROR, "", nullptr},
      {"player_set_key a100Ff", TCL_OK, "",
       [] {
         // Six digits in mixed case give three bytes. The zero in the middle must survive, so the
         // key's end is known from its length and not from a zero byte. The length also has to
         // shrink from 19 to 3.
         const std::vector<uint8_t> want{0xA1, 0x00, 0xFF};
         return KeyBytes(SIMULATION::manager_key) == want && KeyBytes(SIMULATION::region_key) == want;
       }},
      {"set_onetime_key {}", TCL_OK, "",
       [] { return SIMULATION::manager_key.length == 0 && SIMULATION::region_key.length == 0; }},
      // set_varnel_on
      {"set_varnel_on", TCL_ERROR, "wrong # args", nullptr},
      {"set_varnel_on 1", TCL_OK, "", [] { return varnel_art_flag == 1; }},
      {"set_varnel_on 2", TCL_ERROR, "incorrect varnel setting", [] { return varnel_art_flag == 1; }},
      {"set_varnel_on 0", TCL_OK, "", [] { return varnel_art_flag == 0; }},
      // set_weapon_change_time: 0 to 60
      {"set_weapon_change_time 60", TCL_OK, "", [] { return weapon_change_time == 60.0f; }},
      {"set_weapon_change_time 60.5", TCL_ERROR, "incorrect weapon_change setting",
       [] { return weapon_change_time == 60.0f; }},
      {"set_weapon_change_time nan", TCL_ERROR, "incorrect weapon_change setting",
       [] { return weapon_change_time == 60.0f; }},
      {"set_weapon_change_time 1 2", TCL_ERROR, "wrong # args", nullptr},
      // set_max_movement_speed: any value; a word that is no number is 0
      {"set_max_movement_speed 900", TCL_OK, "", [] { return max_movement_speed == 900; }},
      {"set_max_movement_speed fast", TCL_OK, "", [] { return max_movement_speed == 0; }},
      {"set_max_movement_speed", TCL_ERROR, "wrong # args", nullptr},
      // set_jump_time: 0 to 30
      {"set_jump_time 30", TCL_OK, "", [] { return jump_time == 30.0f; }},
      {"set_jump_time -1", TCL_ERROR, "incorrect jump_time setting", [] { return jump_time == 30.0f; }},
      {"set_jump_time", TCL_ERROR, "wrong # args", nullptr},
      // the on/off switches
      {"windowed_software", TCL_ERROR, "wrong # args", nullptr},
      {"windowed_software yes", TCL_ERROR, "usage: windowed_software {on,off}", nullptr},
      {"windowed_software on", TCL_OK, "", [&] { return hooks.calls.back() == "SetWindowedSoftware 1"; }},
      {"show_rover_lines on", TCL_OK, "", [] { return show_rover_lines_flag == 1; }},
      {"show_rover_lines ON", TCL_ERROR, "usage: show_rover_lines {on,off}", [] { return show_rover_lines_flag == 1; }},
      {"show_rover_stats on", TCL_OK, "", [] { return show_rover_stats_flag == 1; }},
      {"show_rover_stats off", TCL_OK, "", [] { return show_rover_stats_flag == 0; }},
      {"show_rover_stats", TCL_ERROR, "wrong # args", nullptr},
      // credentials
      {"player_set_username", TCL_ERROR, "", nullptr},
      {"player_set_username ann", TCL_OK, "", [] { return SIMULATION::user_name == "ann"; }},
      {"player_set_password", TCL_ERROR, "", nullptr},
      {"player_set_password {s3cret word}", TCL_OK, "", [] { return SIMULATION::password == "s3cret word"; }},
      // interface settings
      {"mouse_sensitivity", TCL_ERROR, "Wrong # of args:\nmouse_sensitivity <level>", nullptr},
      {"mouse_sensitivity slow", TCL_ERROR, "bad <level> parameter",
       [] { return player_tuning.mouse_sensitivity == 14.0f; }},
      {"mouse_sensitivity 7.5", TCL_OK, "", [] { return player_tuning.mouse_sensitivity == 7.5f; }},
      {"edge_scroll 1 2", TCL_ERROR, "Wrong # of args:\nedge_scroll_CMD <level>", nullptr},
      {"edge_scroll 12", TCL_OK, "", [] { return player_tuning.camp_scroll_speed == 12.0f; }},
      {"edge_scroll fast", TCL_OK, "", [] { return player_tuning.camp_scroll_speed == 1.0f; }},
      {"edge_scroll 0", TCL_OK, "", [] { return player_tuning.camp_scroll_speed == 2.0f; }},
      {"inverse_mouse 1 2", TCL_ERROR, "Wrong # of args:\ninverse_mouse_CMD <level>", nullptr},
      {"inverse_mouse 0", TCL_OK, "", [] { return player_tuning.mouse_y_sign == 1; }},
      {"inverse_mouse x", TCL_OK, "", [] { return player_tuning.mouse_y_sign == -1; }},
      {"inverse_mouse -3", TCL_OK, "", [] { return player_tuning.mouse_y_sign == -1; }},
      {"inverse_mouse 2", TCL_OK, "", [] { return player_tuning.mouse_y_sign == 1; }},
      // server_exec: every word and a space, as message 164
      {"server_exec", TCL_OK, "", [&] { return link->sent.empty(); }},
      {"server_exec ab cd", TCL_OK, "",
       [&] {
         // After the message number come two bytes of text length, high byte first, and then the
         // text. "ab cd " has 6 characters, counting the space after the last word, and no closing
         // zero. A size of 1 also proves that the row before, which gave no words, sent nothing.
         return link->sent.size() == 1 &&
                link->sent[0] == Frame({164, 0, 6, 'a', 'b', ' ', 'c', 'd', ' '});
       }},
      // smsh
      {"smsh dir", TCL_ERROR, "", nullptr},
      {"smsh dir 65000", TCL_ERROR, "Prototype not found", nullptr},
  };

  // The global now refers to the same object as link, so what server_exec sends can be read back
  // through link->sent.
  SIMULATION::regionserver = link.Get();
  for (const Case& c : cases) {
    const int code = Run(c.script);
    EXPECT_EQ(code, c.code) << c.script;
    // The right side is a std::string, so the texts are compared and not the pointers. The result
    // is read straight after the script, before another one can replace it.
    EXPECT_EQ(tcl::GetResult(interp_), c.result) << c.script;
    // Calling an empty std::function throws, so rows without a state check are skipped here.
    if (c.holds) {
      EXPECT_TRUE(c.holds()) << c.script;
    }
  }
}

TEST_F(SimTclTest, FailureLinesAndNoSecretInTheLog) {
  test_support::LogCapture log;
  // Each of these scripts has the wrong number of words. The log must hold one line of its own for
  // each, and the name in that line can differ from the command's: korvan_add_manager reports as
  // ADD_MANAGER_ADDRESS.
  const char* const failing[] = {"audio", "set_varnel_on", "set_weapon_change_time", "set_jump_time",
                                 "set_max_movement_speed", "korvan_add_manager 1 2 3"};
  for (const char* script : failing) EXPECT_EQ(Run(script), TCL_ERROR) << script;
  for (const char* line : {"AUDIO command FAILED", "SET_VARNEL_ON command FAILED",
                           "SET_WEAPON_CHANGE_TIME command FAILED", "SET_JUMP_TIME command FAILED",
                           "SET_MAX_MOVEMENT_SPEED command FAILED", "ADD_MANAGER_ADDRESS FAILED"})
    EXPECT_TRUE(log.Contains(line)) << line;

  // Tcl stops a script at its first error, so TCL_OK means that all three commands took their
  // values. The values are unusual words, which keeps them from turning up in the log by chance.
  ASSERT_EQ(Run("player_set_username zebulon; player_set_password hunter2; set_onetime_key 0badc0ffee"), TCL_OK);
  ASSERT_EQ(Run("add_manager 127.0.0.1:7000"), TCL_OK);
  EXPECT_TRUE(log.Contains("ADDED MANAGER ADDRESS: TCPIP ADDR: 127.0.0.1 PORT: 7000"));
  // A manager's name that does not resolve is named, counted as left out (a manager was named),
  // and never added as 0.0.0.0.
  const int left_out = SIMULATION::managers_left_out;
  // The .invalid domain is reserved and never resolves, so the outcome does not depend on the
  // network the test runs in.
  ASSERT_EQ(Run("korvan_add_manager manager.invalid 7000"), TCL_OK);
  EXPECT_TRUE(log.Contains("MANAGER ADDRESS NOT RESOLVED: manager.invalid PORT: 7000 (left out of the managers)"));
  EXPECT_EQ(SIMULATION::managers_left_out, left_out + 1);
  // ResetState does not touch this counter, so the test puts the old value back itself.
  SIMULATION::managers_left_out = left_out;
  // This has to follow the failed lookup, because a manager added without an address would be
  // logged as 0.0.0.0.
  EXPECT_FALSE(log.Contains("0.0.0.0"));
  // The search comes last so that it covers the log lines of the whole test. The key is looked for
  // as the hex text that was typed.
  for (const char* secret : {"zebulon", "hunter2", "0badc0ffee"}) EXPECT_FALSE(log.Contains(secret)) << secret;
}

// The command text is logged even though nothing can be sent, with the same space after the last
// word that the message would carry. The script fails with a result text, so a caller can tell
// this from a command that went out.
TEST_F(SimTclTest, ServerExecWithoutARegionLinkSendsNothingAndFails) {
  test_support::LogCapture log;
  EXPECT_EQ(Run("server_exec status"), TCL_ERROR);
  EXPECT_STREQ(tcl::GetResult(interp_), "no region server link");
  EXPECT_TRUE(log.Contains("Player sending remote region command : status "));
}

}  // namespace
