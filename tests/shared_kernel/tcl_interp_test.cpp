#include "shared_kernel/tcl_interp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared_kernel/string_set.h"

namespace {

namespace fs = std::filesystem;

class TclTest : public ::testing::Test {
 protected:
  void SetUp() override { interp_ = tcl::CreateInterp(); }
  void TearDown() override { tcl::DeleteInterp(interp_); }
  Tcl_Interp* interp_ = nullptr;
};

int Join(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    tcl::SetResult(interp, "wrong # args");
    return TCL_ERROR;
  }
  std::string text;
  for (int i = 1; i < argc; ++i) text += argv[i];
  tcl::SetResult(interp, text.c_str());
  return TCL_OK;
}

TEST_F(TclTest, StringCommandsSeeTheirWordsAndSetResults) {
  tcl::CreateCommand(interp_, "join_words", &Join);
  tcl::CreateCommand(interp_, "DEBUG::Join", &Join);  // the namespace comes into being
  EXPECT_EQ(tcl::Eval(interp_, "join_words a {b c} [expr 1+1]"), TCL_OK);
  EXPECT_STREQ(tcl::GetResult(interp_), "ab c2");
  EXPECT_EQ(tcl::Eval(interp_, "DEBUG::Join x y"), TCL_OK);
  EXPECT_STREQ(tcl::GetResult(interp_), "xy");
  EXPECT_EQ(tcl::Eval(interp_, "join_words"), TCL_ERROR);
  EXPECT_STREQ(tcl::GetResult(interp_), "wrong # args");
  EXPECT_NE(std::string(tcl::GetErrorInfo(interp_)).find("join_words"), std::string::npos);
  tcl::ResetResult(interp_);
  EXPECT_STREQ(tcl::GetResult(interp_), "");
}

TEST_F(TclTest, ListsAndNumbers) {
  tcl::ListWords words(interp_, "a {b c} {} d");
  ASSERT_TRUE(words.Ok());
  ASSERT_EQ(words.Count(), 4);
  EXPECT_STREQ(words[1], "b c");
  EXPECT_STREQ(words[2], "");
  tcl::ListWords bad(interp_, "a {b");
  EXPECT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Count(), 0);
  EXPECT_STREQ(tcl::GetResult(interp_), "unmatched open brace in list");
  tcl::ListWords quiet(nullptr, "\"x");
  EXPECT_FALSE(quiet.Ok());

  int i = 0;
  double d = 0;
  EXPECT_EQ(tcl::GetInt(interp_, "0x10", &i), TCL_OK);
  EXPECT_EQ(i, 16);
  EXPECT_EQ(tcl::GetInt(interp_, "ten", &i), TCL_ERROR);
  EXPECT_STREQ(tcl::GetResult(interp_), "expected integer but got \"ten\"");
  EXPECT_EQ(tcl::GetDouble(interp_, "2.5", &d), TCL_OK);
  EXPECT_DOUBLE_EQ(d, 2.5);
}

TEST_F(TclTest, ScriptsAndFilesRunAtTheGlobalLevel) {
  char pattern[] = "/tmp/korvan_tcl_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  fs::create_directories(root / "Scripts");
  std::ofstream(root / "Scripts" / "Setup.tcl") << "set loaded yes\n";
  std::string windows_name = (root / "scripts").string() + "\\setup.TCL";
  std::string script = "proc load_it {} { global name; tcl_file $name }";
  tcl::CreateCommand(interp_, "tcl_file", [](Tcl_Interp* interp, int argc, const char* argv[]) {
    return argc == 2 ? tcl::EvalFile(interp, argv[1]) : TCL_ERROR;
  });
  Tcl_SetVar(interp_, "name", windows_name.c_str(), TCL_GLOBAL_ONLY);
  ASSERT_EQ(tcl::Eval(interp_, script.c_str()), TCL_OK);
  ASSERT_EQ(tcl::Eval(interp_, "load_it"), TCL_OK) << tcl::GetResult(interp_);
  EXPECT_STREQ(Tcl_GetVar(interp_, "loaded", TCL_GLOBAL_ONLY), "yes");

  ASSERT_EQ(tcl::Eval(interp_, "proc inner {} { global_eval {set g 5} }"), TCL_OK);
  tcl::CreateCommand(interp_, "global_eval", [](Tcl_Interp* interp, int, const char* argv[]) {
    return tcl::GlobalEval(interp, argv[1]);
  });
  ASSERT_EQ(tcl::Eval(interp_, "inner"), TCL_OK);
  EXPECT_STREQ(Tcl_GetVar(interp_, "g", TCL_GLOBAL_ONLY), "5");

  EXPECT_EQ(tcl::EvalFile(interp_, (root / "none.tcl").c_str()), TCL_ERROR);
  fs::remove_all(root);
}

// A file of names the client wrote, read as the client reads it (EvalBytesFile) while Tcl's system
// encoding is `encoding`: each "keep WORD" line's word turned back into bytes (WordBytes). The line
// "keep last" ends the file.
std::vector<std::string> ReadBack(Tcl_Interp* interp, const std::string& words, const char* encoding) {
  static std::vector<std::string> kept;
  kept.clear();
  char pattern[] = "/tmp/korvan_tcl_XXXXXX";
  if (!mkdtemp(pattern)) return kept;
  const fs::path file = fs::path(pattern) / "names.tcl";
  std::ofstream(file, std::ios::binary) << words << "keep last\n";
  tcl::CreateCommand(interp, "keep", [](Tcl_Interp* in, int argc, const char* argv[]) {
    if (argc != 2) {
      tcl::SetResult(in, "wrong # args");
      return TCL_ERROR;
    }
    kept.push_back(tcl::WordBytes(argv[1]));
    return TCL_OK;
  });
  const std::string system = Tcl_GetEncodingName(nullptr);
  Tcl_SetSystemEncoding(nullptr, encoding);
  const int code = tcl::EvalBytesFile(interp, file.c_str());
  Tcl_SetSystemEncoding(nullptr, system.c_str());
  EXPECT_EQ(code, TCL_OK) << tcl::GetResult(interp);
  fs::remove_all(pattern);
  return kept;
}

// Any bytes (a name from the server, in no known encoding), written as one word of a script file,
// read back as the same bytes. The words are printable ASCII, so neither the end-of-file character
// 0x1A stops the script nor the file's encoding changes a byte, and the line after them still runs.
TEST_F(TclTest, BytesQuotedForAScriptFileReadBackWholeThroughSource) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::string> names = {"bob", "", "two words", "cut\x1ahere", "Zo\xEB", "Zo\xC3\xAB", "[exit 3]",
                                          "{open", "$env", "back\\", "\"q", "a;b", "#hash", every_byte};
  std::string script;
  for (const std::string& name : names) {
    const std::string word = tcl::QuoteBytes(name);
    for (const char c : word) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "a byte outside printable ASCII in " << word;
    script += "keep " + word + "\n";
  }
  std::vector<std::string> expected = names;
  expected.push_back("last");
  for (const char* encoding : {"utf-8", "iso8859-1"}) {
    const std::vector<std::string> kept = ReadBack(interp_, script, encoding);
    ASSERT_EQ(kept.size(), expected.size()) << encoding;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(kept[i], expected[i]) << encoding << ": name " << i;
  }
  // A plain name is written as it is, and the escapes are those named.
  EXPECT_EQ(tcl::QuoteBytes("bob"), "bob");
  EXPECT_EQ(tcl::QuoteBytes("a b\x1a\xE9$"), "a\\ b\\u001A\\u00E9\\$");
}

// A file the client wrote before it wrote names in printable ASCII holds each name's bytes as they
// were, as a Tcl list element, its lines ended by a line feed (the camp marks) or a carriage return
// and a line feed (the buddy list): it reads back as those bytes whatever the system encoding,
// though a UTF-8 "source" would read "Zo\xC3\xAB" as the three characters of "Zoe" with a
// diaeresis, and any "source" turns a carriage return within braces into a line feed and stops
// at 0x1A, which left that line's command a word short and lost every line after it.
TEST_F(TclTest, AnOlderFileOfRawNamesReadsBackItsBytesWhateverTheSystemEncoding) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::string> names = {"bob",         "two words", "Zo\xC3\xAB", "Zo\xEB",     "\xE4\xB8\xAD",
                                          "\xC3",        "[exit 3]",  "$env",       "na\rme",     "cut\x1ahere",
                                          "\x1a",        "two\r\nlines", "end\r",     "\rstart",    every_byte};
  for (const char* line_end : {"\n", "\r\n"}) {
    std::string script;
    for (const std::string& name : names) script += "keep " + tcl::QuoteWord(name.c_str()) + line_end;
    ASSERT_NE(script.find("{na\rme}"), std::string::npos) << "a carriage return stands raw within braces";
    ASSERT_NE(script.find("cut\x1ahere"), std::string::npos) << "0x1A stands raw";
    std::vector<std::string> expected = names;
    expected.push_back("last");
    for (const char* encoding : {"utf-8", "iso8859-1"})
      EXPECT_EQ(ReadBack(interp_, script, encoding), expected) << encoding << (line_end[0] == '\r' ? ", CR LF" : ", LF");
  }
}

// A failing line stops the file there, as "source" does: its error names the file and the line.
TEST_F(TclTest, AFileOfNamesThatFailsNamesItsLine) {
  char pattern[] = "/tmp/korvan_tcl_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path file = fs::path(pattern) / "names.tcl";
  std::ofstream(file, std::ios::binary) << "set a 1\r\nset b 2\r\nno_such_command\r\nset c 3\r\n";
  EXPECT_EQ(tcl::EvalBytesFile(interp_, file.c_str()), TCL_ERROR);
  EXPECT_STREQ(tcl::GetResult(interp_), "invalid command name \"no_such_command\"");
  EXPECT_NE(std::string(tcl::GetErrorInfo(interp_)).find("(file \"" + file.string() + "\" line 3)"), std::string::npos)
      << tcl::GetErrorInfo(interp_);
  EXPECT_STREQ(Tcl_GetVar(interp_, "a", TCL_GLOBAL_ONLY), "1");
  EXPECT_EQ(Tcl_GetVar(interp_, "c", TCL_GLOBAL_ONLY), nullptr);
  fs::remove_all(pattern);
  EXPECT_EQ(tcl::EvalBytesFile(interp_, file.c_str()), TCL_ERROR) << "no file";
}

TEST(StringSet, StoresOneCopyPerText) {
  STRING_SET set;
  const char* a = set.Add("key");
  std::string same = "key";
  EXPECT_EQ(set.Add(same.c_str()), a);
  EXPECT_EQ(set.Find("key"), a);
  EXPECT_EQ(set.Find("KEY"), nullptr);
  for (int i = 0; i < 1000; ++i) set.Add(std::to_string(i).c_str());  // rehashing keeps copies
  EXPECT_EQ(set.Find("key"), a);
  EXPECT_TRUE(set.Remove("key"));
  EXPECT_EQ(set.Find("key"), nullptr);
  EXPECT_FALSE(set.Remove("key"));
}

}  // namespace
