// Web pages open through xdg-open, started without a shell; a stand-in xdg-open first on PATH
// writes the arguments it was given.
#include "platform/web_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace {

// The address check takes http and https in either letter case, but wants a host straight after
// the two slashes. A space or newline inside the address is refused too, as is a leading dash,
// which a program could take for an option.
TEST(WebPage, OnlyHttpAndHttpsAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"http://example.test/", true},     {"HTTPS://example.test/a?b=c", true},
      {"file:///etc/passwd", false},      {"javascript:alert(1)", false},
      {"-http://x", false},               {"http://", false},
      {"http:///local", false},           {"https://example.test/\n--x", false},
      {"https://a b", false},             {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(platform::is_web_page_address(url), ok) << url;
}

TEST(WebPage, TheAddressReachesXdgOpenAsOneArgument) {
  test_support::TempWorkingFolder folder;
  const std::string record = folder.Path("args").string();
  // The script writes to a .part file and then renames it, so the polling loop finds either no
  // record or a whole one.
  folder.Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + record + ".part\"\n"
                               "mv \"" + record + ".part\" \"" + record + "\"\n");
  chmod(folder.Path("bin/xdg-open").c_str(), 0755);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  // The old PATH stays behind the new folder because the script still needs mv.
  setenv("PATH", (folder.Path("bin").string() + ":" + saved).c_str(), 1);

  // If a shell expanded this, touch would create x; ${IFS} supplies the blank that the address
  // check would refuse.
  const std::string url = "https://example.test/page?a=1&b=$(touch${IFS}x);'q'&c=`touch${IFS}x`";
  EXPECT_TRUE(platform::open_web_page(url));
  std::string got;
  // The opened program runs on its own, so wait for its record, at most 500 times 10 ms, or about
  // five seconds.
  for (int i = 0; i < 500 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    got = s.str();
  }
  EXPECT_EQ(got, "[" + url + "]") << "one argument, untouched by any shell";
  EXPECT_FALSE(std::filesystem::exists(folder.Path("x")));

  EXPECT_FALSE(platform::open_web_page("file:///etc/passwd"));
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
