#include "korvan_shared/tcltk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "korvan_shared/prototype.h"
#include "korvan_shared/script_cipher.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_network/blowfish.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/child_process.h"

namespace {

class DebugCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = tcl::CreateInterp();
    EXPECT_EQ(RegisterDebugCommands(interp_), 0);
  }
  void TearDown() override { tcl::DeleteInterp(interp_); }
  int Run(const std::string& script) { return tcl::Eval(interp_, script.c_str()); }
  std::string Result() { return tcl::GetResult(interp_); }
  std::string Var(const char* name) {
    const char* v = Tcl_GetVar(interp_, name, TCL_GLOBAL_ONLY);
    return v ? v : "<unset>";
  }
  // Writes the script enciphered as an .ecl file.
  void WriteEcl(const std::string& name, std::string script) {
    ASSERT_TRUE(CipherScriptBuffer(script.data(), script.size(), 1));
    folder_.Write(name, script);
  }
  Tcl_Interp* interp_ = nullptr;
  test_support::TempWorkingFolder folder_;
  test_support::LogCapture log_;
};

TEST_F(DebugCommandsTest, LogWritesTheWordsJoined) {
  EXPECT_EQ(Run("DEBUG::Log alpha beta"), TCL_OK);
  EXPECT_EQ(Run("DEBUG::Log"), TCL_OK);  // nothing to write
  EXPECT_EQ(Result(), "");
  auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("tcltk.cpp("), std::string::npos);
  EXPECT_EQ(lines[0].substr(lines[0].find(") : ") + 4), "alpha beta\n");
}

TEST_F(DebugCommandsTest, IncludeAndExcludeChooseTheCategories) {
  auto write = [](const char* text) {
    KERNEL::DebugWrite(KERNEL_DEBUG_HERE << KERNEL_DEBUG_CATEGORY("TCLTEST") << text << "\n");
  };
  write("before");
  EXPECT_EQ(Run("DEBUG::Include"), TCL_OK);  // no names: nothing changes
  write("still hidden");
  EXPECT_EQ(Run("DEBUG::Include OTHER TCLTEST"), TCL_OK);
  write("shown");
  EXPECT_EQ(Run("DEBUG::Exclude TCLTEST"), TCL_OK);
  write("hidden again");
  EXPECT_EQ(Run("DEBUG::Exclude"), TCL_OK);
  EXPECT_EQ(Result(), "");
  EXPECT_FALSE(log_.Contains("before"));
  EXPECT_FALSE(log_.Contains("still hidden"));
  EXPECT_TRUE(log_.Contains("shown"));
  EXPECT_FALSE(log_.Contains("hidden again"));
  EXPECT_TRUE(KERNEL::IsDebugCategoryIncluded("OTHER"));
  KERNEL::ExcludeDebugCategory("OTHER");
}

TEST_F(DebugCommandsTest, DsourceRunsEncipheredScripts) {
  WriteEcl("config.ecl", "set configured yes; set answer [expr {6 * 7}]");
  ASSERT_EQ(Run("proc inside {} { dsource config.ecl }; inside"), TCL_OK) << Result();
  // Run at the caller's level: inside a procedure the variables are its own.
  EXPECT_EQ(Var("configured"), "<unset>");
  ASSERT_EQ(Run("dsource config.ecl"), TCL_OK) << Result();
  EXPECT_EQ(Var("configured"), "yes");
  EXPECT_EQ(Var("answer"), "42");
  EXPECT_TRUE(log_.Contains("Decrypting ecl file config.ecl"));

  // Windows-style names find their files.
  folder_.Write("Scripts/.keep", "");
  WriteEcl("Scripts/Setup.ecl", "set from_folder 1");
  ASSERT_EQ(Run("dsource {scripts\\setup.ecl}"), TCL_OK) << Result();
  EXPECT_EQ(Var("from_folder"), "1");
}

TEST_F(DebugCommandsTest, DsourceRunsTheWholeFile) {
  // Far longer than 64 KiB, with its one command at the very end.
  std::string script(70000, ' ');
  script[0] = '#';
  script += "\nset tail_reached 1";
  WriteEcl("long.ecl", script);
  ASSERT_EQ(Run("dsource long.ecl"), TCL_OK) << Result();
  EXPECT_EQ(Var("tail_reached"), "1");
}

TEST_F(DebugCommandsTest, TailShorterThanABlockStaysPlain) {
  // 13 bytes: the first 8 enciphered, the last 5 written in clear.
  std::string head = "set x 12";
  ASSERT_TRUE(CipherScriptBuffer(head.data(), head.size(), 1));
  folder_.Write("tail.ecl", head + ";#abc");
  ASSERT_EQ(Run("dsource tail.ecl"), TCL_OK) << Result();
  EXPECT_EQ(Var("x"), "12");

  // A buffer shorter than one block is left as it is.
  char tiny[8] = "abcdefg";
  ASSERT_TRUE(CipherScriptBuffer(tiny, 7, 1));
  EXPECT_STREQ(tiny, "abcdefg");
  // Whole blocks do change, and decipher back.
  char block[17] = "0123456789abcdef";
  ASSERT_TRUE(CipherScriptBuffer(block, 16, 1));
  EXPECT_NE(std::memcmp(block, "0123456789abcdef", 16), 0);
  ASSERT_TRUE(CipherScriptBuffer(block, 16, 0));
  EXPECT_STREQ(block, "0123456789abcdef");
}

TEST_F(DebugCommandsTest, ZeroByteEndsTheScript) {
  std::string script = "set before 1";
  script += '\0';
  script += "set after 1";
  WriteEcl("zero.ecl", script);
  ASSERT_EQ(Run("dsource zero.ecl"), TCL_OK) << Result();
  EXPECT_EQ(Var("before"), "1");
  EXPECT_EQ(Var("after"), "<unset>");
}

TEST_F(DebugCommandsTest, AScriptThatRunsItselfThroughDsourceStopsAtTheNestingLimit) {
  // The 15-byte file that once overflowed the stack after about 125 levels: each level kept a
  // 64 KiB buffer on the stack while the script ran.
  WriteEcl("x.ecl", "dsource x.ecl");
  EXPECT_EQ(Run("dsource x.ecl"), TCL_ERROR);
  EXPECT_NE(Result().find("too many nested"), std::string::npos) << Result();
}

TEST_F(DebugCommandsTest, DsourceFailures) {
  folder_.Write("empty.ecl", "");
  WriteEcl("bad.ecl", "error {from the script}");
  struct Case {
    const char* script;
    const char* result;
    const char* logged;  // null: nothing logged
  } cases[] = {
      {"dsource", "", nullptr},
      {"dsource a.ecl b.ecl", "", nullptr},
      {"dsource missing.ecl", "", "Error opening file encrypted filemissing.ecl."},
      {"dsource empty.ecl", "", "Error reading from file empty.ecl"},
      {"dsource bad.ecl", "from the script", "Decrypting ecl file bad.ecl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    test_support::LogCapture log;
    EXPECT_EQ(Run(c.script), TCL_ERROR);
    EXPECT_EQ(Result(), c.result);
    if (c.logged)
      EXPECT_TRUE(log.Contains(c.logged));
    else
      EXPECT_EQ(log.Count(), 0u);
  }
}

TEST(ScriptKey, TakenFromTheSettingWhenItIsSet) {
  const uint8_t other[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
  const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t expected[8];
  std::memcpy(expected, plain, 8);
  BLOWFISH_KEY state;
  BlowfishSetKey(&state, other, sizeof other);
  BlowfishEncryptBlock(&state, expected);
  const struct {
    const char* setting;
    bool usable;
  } cases[] = {{"deadBEEF01", true}, {"xyz", false}, {"abc", false}, {"", false}, {"deadbeef01", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    setenv("KORVAN_SCRIPT_KEY", c.setting, 1);
    uint8_t block[8];
    std::memcpy(block, plain, 8);
    EXPECT_EQ(CipherScriptBuffer(reinterpret_cast<char*>(block), 8, 1), c.usable);
    // Without a usable key nothing is touched.
    EXPECT_EQ(std::memcmp(block, c.usable ? expected : plain, 8), 0);
  }
  unsetenv("KORVAN_SCRIPT_KEY");  // back to the build's key for the other tests
}

}  // namespace

#ifdef KORVAN_ENCIPHER
namespace {

TEST_F(DebugCommandsTest, DsourceRunsWhatTheEncipherToolMakes) {
  // 43 bytes: five whole blocks and a plain tail of three.
  folder_.Write("plain.tcl", "set made_by tool\nset sum [expr {1 + 2}]\n#x\n");
  test_support::ChildOptions encipher;
  encipher.argv = {KORVAN_ENCIPHER, KORVAN_BUILD_SCRIPT_KEY, "plain.tcl", "Made.ecl"};
  ASSERT_EQ(test_support::RunChild(encipher), 0);
  ASSERT_EQ(Run("dsource made.ecl"), TCL_OK) << Result();
  EXPECT_EQ(Var("made_by"), "tool");
  EXPECT_EQ(Var("sum"), "3");

  // The game folder's scripts are enciphered by the build under the same key. The configuration
  // defines property sets, as the client's main interpreter can, the default key bindings and the
  // movement cap and the archive switch of the interface art (the client's "bind",
  // "set_max_movement_speed" and "set_varnel_on" are stood in for here).
  RegisterPrototypeCommands(interp_);
  ASSERT_EQ(Run("proc bind {args} {}"), TCL_OK);
  ASSERT_EQ(Run("proc set_max_movement_speed {speed} {}"), TCL_OK);
  ASSERT_EQ(Run("proc set_varnel_on {on} {set ::varnel_on $on}"), TCL_OK);
  std::string config = std::string(KORVAN_GAME_DIR) + "/clientconfig.ecl";
  EXPECT_EQ(Run("dsource {" + config + "}"), TCL_OK) << Result();
  EXPECT_EQ(Var("varnel_on"), "1");
}

}  // namespace
#endif
