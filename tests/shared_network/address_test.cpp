#include "shared_network/address.h"

#include <gtest/gtest.h>

#include <string>

#include "shared_kernel/kernel.h"
#include "support/log_capture.h"

namespace {

TEST(AddressTest, ResolveHostAddress) {
  struct Case {
    const char* host;
    uint32_t expected;
  };
  const Case cases[] = {
      {"10.1.2.3", 0x0A010203u},          // numeric: the most significant byte first
      {"255.255.255.255", 0xFFFFFFFFu},   // the broadcast address, never looked up
      {"255.255.255.255:x", 0xFFFFFFFFu},  // not numeric, but begins like it: not looked up either
      {"localhost", 0x7F000001u},         // by name, from the hosts file
      {"no such host", 0u},               // unknown (not even a valid name: no name server is asked)
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveHostAddress(c.host), c.expected) << c.host;
  EXPECT_EQ(ResolveHostAddress(nullptr), 0u);
}

TEST(AddressTest, SetSocketAddressAndPrinting) {
  platform::SocketAddress address;
  SetSocketAddress(address, 5000, "192.168.0.7");
  EXPECT_EQ(address.family, platform::kAddressFamilyInet);
  const uint8_t* port = reinterpret_cast<const uint8_t*>(&address.port);
  const uint8_t* ip = reinterpret_cast<const uint8_t*>(&address.address);
  EXPECT_EQ(port[0], 0x13);  // 5000 in network order
  EXPECT_EQ(port[1], 0x88);
  EXPECT_EQ(ip[0], 192);
  EXPECT_EQ(ip[3], 7);

  KERNEL_DEBUG_STREAM line;
  line << address;
  EXPECT_EQ(line.text, "TCPIP ADDR: 192.168.0.7 PORT: 5000");
  KERNEL_DEBUG_STREAM high;
  high << platform::ipv4_address(0x0A000001u, 65535);
  EXPECT_EQ(high.text, "TCPIP ADDR: 10.0.0.1 PORT: 65535");  // the port is unsigned
}

TEST(AddressTest, SockAddrCompare) {
  struct Case {
    uint32_t a_ip;
    uint16_t a_port;
    uint32_t b_ip;
    uint16_t b_port;
    int expected;
  };
  const Case cases[] = {
      {0x0A000001u, 9, 0x0A000002u, 1, -1},  // the address decides before the port
      {0x0A000001u, 5, 0x0A000001u, 4, 1},
      {0x0A000001u, 5, 0x0A000001u, 5, 0},
      {0xC0000001u, 1, 0x0A000001u, 1, 1},  // compared unsigned in host order
      {0x0A000001u, 0x8000, 0x0A000001u, 0x0001, 1},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    platform::SocketAddress a = platform::ipv4_address(c.a_ip, c.a_port);
    platform::SocketAddress b = platform::ipv4_address(c.b_ip, c.b_port);
    EXPECT_EQ(SockAddrCompare(a, b), c.expected) << std::hex << c.a_ip << ":" << c.a_port << " vs " << c.b_ip << ":" << c.b_port;
    EXPECT_EQ(SockAddrCompare(b, a), -c.expected);
  }
}

TEST(AddressTest, LocalHostName) {
  const char* name = GetLocalHostName();
  ASSERT_NE(name, nullptr);
  EXPECT_GT(std::string(name).size(), 0u);
}

}  // namespace
