/*
 * Exercises the client's Tcl side: bindings saved to files and read back, reserved names, console
 * commands, and the parsing of interface command arguments. The script tests share one global
 * interpreter, which the fixture makes and deletes around each of them, and a key map named
 * "custom", which is reached by name and not through the interpreter. The file tests step into a
 * "game" folder inside a temporary one, because the client reads and writes its binding files one
 * level above its working directory. A round trip there is bind, write, drop the binding, read
 * again and compare.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/key_chord.h"
#include "korvan_client/gameplay/interface_commands.h"
#include "korvan_client/app/main.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/comm/gui_console.h"
#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/tcl_interp.h"
#include "korvan_client/shell_fixture.h"
#include "support/temp_folder.h"

namespace {

using shell_test::ShellTest;

// Returns the file's lines without their CR LF. The file is opened in binary so that the line ends
// arrive untranslated. A file that cannot be opened gives an empty list and no failure here, so
// callers must check the count or the contents.
std::vector<std::string> BindingFileLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> lines;
  std::string all = s.str(), line;
  size_t at = 0, end;
  // For "a\r\nb\r\n" the finds land on 1 and 4, "a" and "b" are kept, and the position ends at 6,
  // the size of the text. A tail without CR LF would leave it short of the size and be missing
  // from the list.
  while ((end = all.find("\r\n", at)) != std::string::npos) {
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(at, all.size()) << "every line ends with CR LF";
  return lines;
}

// The main interpreter with the client's own commands, as start-up makes it.
class ScriptTest : public ShellTest {
 protected:
  // The shell comes up before the interpreter and goes down after it, so the commands registered
  // here have it around them for their whole life.
  void SetUp() override {
    ShellTest::SetUp();
    interp = tcl::CreateInterp();
    KV_RegisterMainCommands(interp);
  }
  void TearDown() override {
    // Key maps outlive the interpreter, so the map is dropped by name here; otherwise one test's
    // bindings would turn up in the next, and the test that needs no "custom" map would find one.
    DeleteKeyMap("custom");
    tcl::DeleteInterp(interp);
    interp = nullptr;
    ShellTest::TearDown();
  }
  // Runs a script at global level and returns its result as a copy, which later scripts cannot
  // change. An unexpected return code is recorded as a failure but does not stop the test; error
  // cases pass TCL_ERROR.
  std::string Eval(const std::string& script, int expected = TCL_OK) {
    EXPECT_EQ(tcl::GlobalEval(interp, script.c_str()), expected) << script << ": " << tcl::GetResult(interp);
    return tcl::GetResult(interp);
  }
};

TEST_F(ScriptTest, ReservedNamesArePrefixPatternsOrWholeNamesWithoutCase) {
  // The trailing star makes this a prefix pattern: "administrator" matches, while "Adm" is shorter
  // than the prefix and does not. "Guide" has no star, so "Guides" is free.
  Eval("add_reserved_name Admin*");
  Eval("add_reserved_name Guide");
  const std::pair<const char*, const char*> cases[] = {
      {"administrator", "1"}, {"Adm", "0"}, {"ADMIN*", "1"}, {"GUIDE", "1"}, {"Guides", "0"}, {"Player", "0"}};
  for (const auto& [name, answer] : cases) EXPECT_EQ(Eval(std::string("is_reserved_name ") + name), answer) << name;
  // A wrong number of arguments is an error with an empty result, not a message.
  EXPECT_EQ(Eval("is_reserved_name", TCL_ERROR), "");
  EXPECT_EQ(Eval("add_reserved_name a b", TCL_ERROR), "");
}

TEST_F(ScriptTest, TheMessageBindingFileHoldsEachBoundTextAndReadsBackUnchanged) {
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  // The braces are equal in number but not in order: after "a{b}" the later "}" closes one that
  // was never opened, so simply wrapping the text in braces would end the word early. The
  // bracketed command sets ::ran if the text is ever evaluated.
  const std::string tricky = "a{b} [set ::ran 1] \\ $x }{";
  KEY_MAP* custom = CreateKeyMap("custom");
  custom->Bind(ParseKeyChord("F5"), "SendBoundMessage", "hello there");
  custom->Bind(ParseKeyChord("F6"), "SendBoundMessage", nullptr);  // no text: not written
  custom->Bind(ParseKeyChord("Control-["), "SendBoundMessage", tricky.c_str());
  custom->Bind(ParseKeyChord("G"), "Attack", "not a message");
  WriteScriptBindings();
  const std::vector<std::string> lines = BindingFileLines(folder.Path("scriptbind.tcl"));
  // The header, F5 and Control-[ make three: F6 has no text and G is bound to another action.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "#### These are the User's Message Bindings ####");
  EXPECT_EQ(lines[1], "bind add custom F5 SendBoundMessage {hello there}");

  // Sourced into a fresh set, the same keys carry the same texts, and nothing in them ran.
  DeleteKeyMap("custom");
  // ::ran is set first so that a change to 1 would show the bracketed command had run. The map was
  // just deleted, so the one found afterwards was made by the sourced "bind add" lines.
  Eval("set ::ran 0; source ../scriptbind.tcl");
  custom = FindKeyMap("custom");
  ASSERT_NE(custom, nullptr);
  EXPECT_STREQ(custom->LookupBoundText(ParseKeyChord("F5")), "hello there");
  EXPECT_STREQ(custom->LookupBoundText(ParseKeyChord("Control-[")), tricky.c_str());
  EXPECT_EQ(custom->LookupAction(ParseKeyChord("F6")), nullptr);
  EXPECT_EQ(Eval("set ::ran"), "0");
}

// A chat text of ISO 8859-1 letters (the client's bytes) is written in printable ASCII, each
// letter as Tcl's escape of it, and read back by the client's reader as the same bytes whatever
// encoding the system reads files with (UTF-8, or ISO 8859-1 under LANG=C): the file written
// again holds the same bytes, however many runs read and write it.
TEST_F(ScriptTest, ABoundTextOfAccentedLettersKeepsItsBytesInTheFileInEveryEncoding) {
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  // The literal is split after \xDF because a hex escape takes in all the hex digits that follow,
  // and the "e" would become part of it.
  const std::string text = "Gr\xFC\xDF" "e \xE0\xE9 {a}";
  CreateKeyMap("custom")->Bind(ParseKeyChord("Control-K"), "SendBoundMessage", text.c_str());
  WriteScriptBindings();
  const std::vector<std::string> written = BindingFileLines(folder.Path("scriptbind.tcl"));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], "bind add custom Control-K SendBoundMessage Gr\\u00FC\\u00DFe\\ \\u00E0\\u00E9\\ \\{a\\}");
  // The system encoding belongs to the whole process, so its name is copied now and put back at
  // the end.
  const std::string system = Tcl_GetEncodingName(nullptr);
  // UTF-8 comes round a second time so that a file written under ISO 8859-1 is also read under
  // UTF-8.
  for (const char* encoding : {"utf-8", "iso8859-1", "utf-8"}) {
    SCOPED_TRACE(encoding);
    ASSERT_EQ(Tcl_SetSystemEncoding(interp, encoding), TCL_OK);
    // Unbinding first means the text found after the read can only have come from the file.
    FindKeyMap("custom")->Unbind(ParseKeyChord("Control-K"));
    ReadScriptBindings(interp);
    EXPECT_STREQ(FindKeyMap("custom")->LookupBoundText(ParseKeyChord("Control-K")), text.c_str());
    WriteScriptBindings();
    EXPECT_EQ(BindingFileLines(folder.Path("scriptbind.tcl")), written);
  }
  Tcl_SetSystemEncoding(interp, system.c_str());
}

// The key file and the message-binding file with a folder each in its place (which stops root from
// reading as well): the keys in force stay those the client started with, the player is told of
// each once, and OK's saves leave both as they are. Without them (a first run) the saves write them.
std::vector<std::string> notices;
TEST_F(ScriptTest, KeyFilesThatCannotBeReadAreToldOnceAndNotWrittenOver) {
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  notices.clear();
  // The hook captures nothing, so it collects into the namespace-level list, which is emptied
  // beforehand; the previous hook goes back at the end.
  const PLAYER_NOTICE_HOOK previous = SetPlayerNoticeHook([](const std::string& text) { notices.push_back(text); });
  for (const char* file : {"keysuser.tcl", "scriptbind.tcl"}) {
    std::filesystem::create_directory(folder.Path(file));
    std::ofstream(folder.Path(file) / "kept") << "the player's";
  }
  // These bindings exist before the failed reads, so finding them afterwards shows that a failed
  // read clears nothing.
  KEY_MAP* custom = CreateKeyMap("custom");
  custom->Bind(ParseKeyChord("F5"), "SendBoundMessage", "hello there");
  custom->Bind(ParseKeyChord("Up"), "MoveForward", nullptr);
  KV_ReadUserKeyBindings(interp);
  ReadScriptBindings(interp);
  EXPECT_STREQ(custom->LookupAction(ParseKeyChord("Up")), "MoveForward");
  EXPECT_STREQ(custom->LookupBoundText(ParseKeyChord("F5")), "hello there");
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "../keysuser.tcl cannot be read (Is a directory):\nit is left as it is, and what changes in "
                         "it in this run is not kept.",
                         "../scriptbind.tcl cannot be read (Is a directory):\nit is left as it is, and what changes "
                         "in it in this run is not kept."}));
  KV_SaveUserKeyBindings(nullptr);
  WriteScriptBindings();
  for (const char* file : {"keysuser.tcl", "scriptbind.tcl"}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path(file))) << file;
    // "the player's" is 12 bytes long, so the size shows the file inside the folder was left
    // alone.
    EXPECT_EQ(std::filesystem::file_size(folder.Path(file) / "kept"), 12u) << file;
    std::filesystem::remove_all(folder.Path(file));
  }
  EXPECT_EQ(notices.size(), 2u) << "the saves left out are not told again";

  // With the folders gone this is a first run: the reads find no file, which adds no notice, and
  // the saves after them write. F5 is still bound in memory and so reaches the new file.
  KV_ReadUserKeyBindings(interp);
  ReadScriptBindings(interp);
  KV_SaveUserKeyBindings(nullptr);
  WriteScriptBindings();
  EXPECT_EQ(BindingFileLines(folder.Path("scriptbind.tcl")),
            (std::vector<std::string>{"#### These are the User's Message Bindings ####",
                                      "bind add custom F5 SendBoundMessage {hello there}"}));
  EXPECT_EQ(BindingFileLines(folder.Path("keysuser.tcl")).front(), "#### These are the User's Key Bindings ####");
  EXPECT_EQ(notices.size(), 2u);
  SetPlayerNoticeHook(previous);
}

// A key name that names no key (a letter neither the layout nor a US keyboard types) binds
// nothing: two actions so named keep their own keys rather than falling on one.
TEST_F(ScriptTest, ANameOfNoKeyBindsNothing) {
  KEY_MAP* custom = CreateKeyMap("custom");
  custom->Bind(ParseKeyChord("F"), "Attack", nullptr);
  custom->Bind(ParseKeyChord("G"), "Defend", nullptr);
  // Tcl turns the escape into the letter before the command sees it. The command still succeeds,
  // as Eval expects TCL_OK, though nothing is bound.
  Eval("bind add custom \\u00D6 Attack");
  Eval("bind add custom Shift-\\u00C4 Defend");
  EXPECT_EQ(ParseKeyChord("\xD6"), 0);
  EXPECT_STREQ(custom->LookupAction(ParseKeyChord("F")), "Attack");
  EXPECT_STREQ(custom->LookupAction(ParseKeyChord("G")), "Defend");
  // Chord 0 is what an unknown name parses to, so an action stored under it would be shared by all
  // such names.
  EXPECT_EQ(custom->LookupAction(0), nullptr);
}

TEST_F(ScriptTest, WithoutMessageBindingsTheFileHoldsOnlyItsHeader) {
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  WriteScriptBindings();  // no "custom" map at all
  EXPECT_EQ(BindingFileLines(folder.Path("scriptbind.tcl")), std::vector<std::string>{"#### These are the User's Message Bindings ####"});
}

TEST_F(ScriptTest, TheConsoleCommandGoesToTheScriptsCcGui) {
  Eval("proc cc {args} { set ::got $args }");
  EXPECT_EQ(GuiConsoleCommand("x"), TCL_OK);
  EXPECT_EQ(Eval("set ::got"), "gui x");
  const std::string long_text(600, 'y');
  EXPECT_EQ(GuiConsoleCommand(long_text.c_str()), TCL_OK) << "no fixed buffer";
  EXPECT_EQ(Eval("string length [lindex $::got 1]"), "600");
  // A player's name is one word of the mute command, whatever it holds.
  const std::string name = "bad} [set ::ran 1] {name";
  Eval("set ::ran 0");
  EXPECT_EQ(GuiConsoleMute(true, name.c_str()), TCL_OK);
  EXPECT_EQ(Eval("lrange $::got 0 3"), "gui client add mute");
  EXPECT_EQ(Eval("lindex $::got 4"), name);
  EXPECT_EQ(Eval("llength $::got"), "5");
  EXPECT_EQ(Eval("set ::ran"), "0");
  GuiConsoleMute(false, "Bob");
  EXPECT_EQ(Eval("set ::got"), "gui client remove mute Bob");
  Eval("rename cc {}");
  EXPECT_EQ(GuiConsoleCommand("x"), TCL_ERROR) << "without the scripts' cc the command fails";
}

TEST_F(ScriptTest, TheInterfaceCommands) {
  // The interface commands get an interpreter of their own, so the cases call GlobalEval directly;
  // Eval would run them in the main one.
  Tcl_Interp* ui = tcl::CreateInterp();
  EXPECT_EQ(RegisterUiTclCommands(ui), 0);
  struct Case {
    const char* script;
    int code;
    const char* result;
  };
  const Case cases[] = {
      {"add_campmark 12 7 Outpost 3", TCL_OK, ""},
      {"add_campmark 12 7 Outpost", TCL_ERROR, "wrong # args in add_campmark"},
      {"set_quadrant_stat_update 30 minutes", TCL_OK, ""},
      {"set_quadrant_stat_update 5 days", TCL_ERROR, "wrong units for set_quadrant_stat_update"},
      {"set_quadrant_stat_update 5", TCL_ERROR, "wrong # args in set_quadrant_stat_update"},
      {"dsource", TCL_ERROR, ""},
      {"dsource no_such_file.ecl", TCL_ERROR, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tcl::GlobalEval(ui, c.script), c.code) << c.script;
    EXPECT_STREQ(tcl::GetResult(ui), c.result) << c.script;
  }
  tcl::DeleteInterp(ui);
}

TEST(InterfaceCommandValues, QuadrantStatisticsIntervals) {
  struct Case {
    const char* value;
    const char* units;
    bool ok;
    uint32_t seconds;
  };
  // Units are matched without case and the result is capped at a day: 30 minutes is 30 * 60 = 1800
  // seconds, while 100 hours is 360000 and comes back as 86400. Zero is accepted, and unknown
  // units are refused with the seconds at 0.
  const Case cases[] = {
      {"30", "minutes", true, 1800}, {"100", "HOURS", true, 86400}, {"0", "minutes", true, 0},
      {"2000", "Minutes", true, 86400}, {"-1", "hours", true, 86400},  // unsigned: above the limit
      {"5", "days", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t seconds = 0;
    EXPECT_EQ(QuadrantStatSeconds(c.value, c.units, &seconds), c.ok) << c.value << " " << c.units;
    EXPECT_EQ(seconds, c.seconds) << c.value << " " << c.units;
  }
}

TEST(InterfaceCommandValues, CampMarkArguments) {
  CAMP_MARK_ARGS mark = ReadCampMarkArgs("12", "7", "Outpost", "3");
  EXPECT_EQ(mark.camp, 12u);
  EXPECT_EQ(mark.region, 7u);
  EXPECT_EQ(mark.name, "Outpost");
  EXPECT_EQ(mark.corporation, 3u);
  // Numbers are read from their leading digits: "7l" gives 7, "3x" gives 3, and "x", with none,
  // gives 0.
  mark = ReadCampMarkArgs("x", "7l", "  two words", "3x");
  EXPECT_EQ(mark.camp, 0u);
  EXPECT_EQ(mark.region, 7u);
  EXPECT_EQ(mark.name, "  two words") << "the name whole, as written";
  EXPECT_EQ(mark.corporation, 3u);
  // Names are cut to 19 characters, so the 26 letters end at S.
  EXPECT_EQ(ReadCampMarkArgs("1", "1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1").name, "ABCDEFGHIJKLMNOPQRS");
}

TEST_F(ShellTest, TheGamePlayStateIsFoundByNameAndWatchedThroughItsNotifier) {
  ASSERT_EQ(GetGamePlayState(), GamePlay());
  struct Watcher : OBSERVER {
    void OnNotify() override { ++notified; }
    int notified = 0;
  } watcher;
  // Observing before there is a notifier does nothing and is not remembered, so the watcher has to
  // ask again once one is set.
  ObserveGamePlayState(&watcher);
  EXPECT_FALSE(watcher.IsAttached()) << "no notifier before the state is entered";
  REF_HANDLE<OBSERVABLE> notifier(new OBSERVABLE);
  GamePlay()->notifier = notifier.Get();
  ObserveGamePlayState(&watcher);
  notifier->Notify();
  EXPECT_EQ(watcher.notified, 1);
  // The watcher is a local of this test, so it is detached and the state's notifier cleared before
  // both objects go out of scope.
  notifier->DetachAll();
  GamePlay()->notifier = nullptr;
}

}  // namespace
