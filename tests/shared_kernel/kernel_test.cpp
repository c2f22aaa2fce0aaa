/*
 * Checks the process-wide KERNEL: how it splits and stores start-up arguments, how nested Init and
 * Release calls share one dispatcher and one network start, and how error codes map to names,
 * together with the byte swap helpers. The KERNEL state is static, so it outlives a single test.
 * The argument tests overwrite it with SetStartupArgs, and the nesting test needs a start count of
 * zero on entry.
 */
#include "shared_kernel/kernel.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/socket_notice.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/thread.h"

namespace {

struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> args;  // arguments after argument 0
};
// The case's name stands for it in the test's name.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, SplitsLikeTheStartUp) {
  KERNEL::SetStartupArgs(nullptr, nullptr, GetParam().line, 1);
  const auto& expected = GetParam().args;
  // One more than expected because argument 0 is the program's own path, which does not come from
  // the line. A mismatch stops the test here, before the loop could compare a null GetArg result
  // with a std::string.
  ASSERT_EQ(KERNEL::GetArgCount(), static_cast<int>(expected.size()) + 1);
  EXPECT_NE(std::string(KERNEL::GetArg(0)).find("test_shared_kernel"), std::string::npos);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(KERNEL::GetArg(static_cast<int>(i) + 1), expected[i]) << i;
  EXPECT_EQ(KERNEL::GetArg(static_cast<int>(expected.size()) + 1), nullptr);
  EXPECT_EQ(KERNEL::GetArg(-1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplit,
    ::testing::Values(SplitCase{"QuotedMiddle", "a \"b c\" d", {"a", "b c", "d"}}, SplitCase{"Empty", "", {}},
                      SplitCase{"OnlyBlanks", "   \t ", {}}, SplitCase{"Padded", "  one  ", {"one"}},
                      SplitCase{"UnterminatedQuote", "\"unterminated quote", {"unterminated quote"}},
                      SplitCase{"EmptyQuoted", "\"\" x", {"", "x"}}, SplitCase{"TabAndLineEnd", "a\tb\nc", {"a", "b", "c"}},
                      SplitCase{"QuotedPath", "script.tcl \"C:\\Program Files\\x\"", {"script.tcl", "C:\\Program Files\\x"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(Kernel, ArgumentsGivenSplitReachTheKernelUnchanged) {
  // Words that a join and a second split would change: a lone quote, a quote inside a word
  // followed by a blank, a quote at a word's end before the next word, blanks, an empty word.
  const char* argv[] = {"korvan", "\"abc", "a\"b c", "x y\"", "z", "", " lead\tand\ntrail "};
  const int argc = static_cast<int>(std::size(argv));
  // This overload takes words already split and must not split them again. Only argv[0] differs:
  // "korvan" gives way to the path of the running program, hence the loop from 1.
  KERNEL::SetStartupArgs(nullptr, argc, argv, 1);
  ASSERT_EQ(KERNEL::GetArgCount(), argc);
  EXPECT_NE(std::string(KERNEL::GetArg(0)).find("test_shared_kernel"), std::string::npos);  // the program's path
  for (int i = 1; i < argc; ++i) EXPECT_STREQ(KERNEL::GetArg(i), argv[i]) << i;
  EXPECT_EQ(KERNEL::GetArg(argc), nullptr);
}

TEST(Kernel, StartupArgsKeepInstanceAndShowCommand) {
  int marker = 0;
  KERNEL::SetStartupArgs(&marker, nullptr, "x", 5);
  EXPECT_EQ(KERNEL::GetInstance(), &marker);
  EXPECT_EQ(KERNEL::GetShowCommand(), 5);
}

TEST(Kernel, InitAndReleaseNest) {
  ASSERT_EQ(KERNEL::GetStartCount(), 0);
  KERNEL::Release();  // at zero: nothing happens
  EXPECT_EQ(KERNEL::GetStartCount(), 0);
  // The network count is compared with this starting value, so the test does not need it to be
  // zero.
  int sockets_before = platform::network_start_count();
  KERNEL::Init();
  DISPATCHER* d = KERNEL::GetDispatcher();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(KERNEL::GetMainThread(), nullptr);
  EXPECT_EQ(KERNEL::GetMainThread()->GetId(), platform::current_thread_id());
  KERNEL::Init();
  // The second Init keeps the dispatcher and the single network start made by the first.
  EXPECT_EQ(KERNEL::GetDispatcher(), d);
  EXPECT_EQ(platform::network_start_count(), sockets_before + 1);
  KERNEL::Release();
  EXPECT_EQ(KERNEL::GetDispatcher(), d);
  EXPECT_EQ(platform::network_start_count(), sockets_before + 1);
  // This one matches the first Init, so the dispatcher and the network start go with it.
  KERNEL::Release();
  EXPECT_EQ(KERNEL::GetDispatcher(), nullptr);
  EXPECT_EQ(platform::network_start_count(), sockets_before);
  KERNEL::Release();
  EXPECT_EQ(KERNEL::GetStartCount(), 0);
  EXPECT_NE(KERNEL::GetMainThread(), nullptr);  // the main thread's object stays
}

TEST(Kernel, NetworkErrorNames) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{10000, "WSABASEERR"},      {10004, "WSAEINTR"},         {10024, "WSAEMFILE"},
               {10035, "EWOULDBLOCK"},     {10054, "ECONNRESET"},       {10061, "ECONNREFUSED"},
               {10066, "ENOTEMPTY"},       {10067, "WSAEPROCLIM"},      {10068, "EUSERS"},
               {10071, "EREMOTE"},         {10091, "WSASYSNOTREADY"},   {10093, "WSANOTINITIALISED"},
               {10101, "WSAEDISCON"},      {10001, "UNKNOWN NETWORK ERROR"}, {10072, "UNKNOWN NETWORK ERROR"},
               {0, "UNKNOWN NETWORK ERROR"}, {-1, "UNKNOWN NETWORK ERROR"}};
  // Some names carry the WSA prefix and some do not. 10001 and 10072 lie between known codes yet
  // have no name, so a mere range test would not do.
  for (const auto& c : cases) EXPECT_STREQ(KERNEL::GetNetworkErrorName(c.code), c.name) << c.code;
  int known = 0;
  for (int code = 9990; code < 10200; ++code)
    if (std::string(KERNEL::GetNetworkErrorName(code)) != "UNKNOWN NETWORK ERROR") ++known;
  EXPECT_EQ(known, 48);  // every name of the table, no other code
}

TEST(Kernel, ByteSwaps) {
  // Reverses whole bytes, not bits: 11 22 33 44 becomes 44 33 22 11, so a second swap restores the
  // value.
  EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(ByteSwap16(0xA1B2u), 0xB2A1u);
  EXPECT_EQ(ByteSwap32(ByteSwap32(0xdeadbeefu)), 0xdeadbeefu);
}

}  // namespace
