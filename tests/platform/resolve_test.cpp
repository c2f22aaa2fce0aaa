#include "platform/resolve.h"

#include <gtest/gtest.h>

namespace {

TEST(Resolve, NumericTexts) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  };
  const Case cases[] = {
      {"10.1.2.3", true, 0x0A010203u},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"0.0.0.0", true, 0},
      {"127.1", true, 0x7F000001u},
      {"host.example", false, 0},
      {"10.1.2.300", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t address = 12345;
    EXPECT_EQ(platform::parse_ipv4_address(c.text, &address), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(address, c.address) << c.text;
    }
  }
  EXPECT_FALSE(platform::parse_ipv4_address(nullptr, nullptr));
}

TEST(Resolve, HostNames) {
  uint32_t address = 0;
  // localhost comes from the hosts file: no name server is asked.
  ASSERT_TRUE(platform::lookup_host("localhost", &address));
  EXPECT_EQ(address, 0x7F000001u);
  // Not a valid host name: refused before any name server is asked.
  EXPECT_FALSE(platform::lookup_host("no such host", &address));
  EXPECT_FALSE(platform::lookup_host(nullptr, &address));
}

TEST(Resolve, LocalNameAndDottedText) {
  EXPECT_FALSE(platform::local_host_name().empty());
  EXPECT_EQ(platform::dotted_address(0xC0A80007u), "192.168.0.7");
  EXPECT_EQ(platform::dotted_address(0), "0.0.0.0");
}

}  // namespace
