// The encipher tool, run as a program on real files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_network/blowfish.h"
#include "support/child_process.h"

#ifdef KORVAN_ENCIPHER


namespace {

namespace fs = std::filesystem;

// Puts the tool's path first as argv[0] and args after it, then answers the child's exit status
// for the tests to compare.
int RunTool(const std::vector<std::string>& args) {
  test_support::ChildOptions child;
  child.argv = {KORVAN_ENCIPHER};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  child.quiet = true;  // keep usage text out of the test log
  return test_support::RunChild(child);
}

// Binary mode keeps every byte as written. A file that cannot be opened reads as an empty string,
// which the size check then catches.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process id in the directory name keeps test programs running side by side out of each
// other's files.
class EncipherTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("korvan_encipher_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(EncipherTool, EnciphersWholeBlocksAndLeavesTheTail) {
  const std::string script = "source scripts/ui.tcl\nset value 42\n";  // 35 bytes: 4 blocks and 3 left
  // The temporary stream is closed at the end of this statement, so the script is on disk before
  // the tool starts.
  std::ofstream(dir / "in.tcl", std::ios::binary) << script;
  ASSERT_EQ(RunTool({"0A1b2C3d4E", (dir / "in.tcl").string(), (dir / "out.ecl").string()}), 0);
  std::string out = ReadAll(dir / "out.ecl");
  ASSERT_EQ(out.size(), script.size());
  EXPECT_EQ(out.substr(32), script.substr(32));
  EXPECT_NE(out.substr(0, 8), script.substr(0, 8));

  // Deciphering with the same key gives the script back.
  BLOWFISH_KEY key;
  const uint8_t k[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  BlowfishSetKey(&key, k, sizeof k);
  // The whole 35 bytes go in, so the comparison also needs deciphering to leave the last 3 alone.
  BlowfishDecryptBuffer(&key, reinterpret_cast<uint8_t*>(out.data()), out.size());
  EXPECT_EQ(out, script);
}

TEST_F(EncipherTool, RefusesBadArguments) {
  std::ofstream(dir / "in.tcl") << "x";
  const std::string in = (dir / "in.tcl").string(), out = (dir / "out.ecl").string();
  // Status 2 stands for arguments the tool rejects, 1 for an input file it cannot read.
  EXPECT_EQ(RunTool({"abc", in, out}), 2);   // odd digit count
  EXPECT_EQ(RunTool({"zz", in, out}), 2);    // not hexadecimal
  EXPECT_EQ(RunTool({"", in, out}), 2);      // empty key
  EXPECT_EQ(RunTool({"00", in}), 2);         // missing output
  EXPECT_EQ(RunTool({"00", (dir / "missing").string(), out}), 1);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

#endif
