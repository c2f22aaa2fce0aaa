/*
 * Turns host texts into IPv4 numbers and fills, prints and orders socket addresses.
 * SetSocketAddress takes whatever ResolveHostAddress returns, so a null or unknown host leaves
 * address 0 with the port still set, and no error is reported.
 */
#include "shared_network/address.h"

#include <cstring>
#include <string>

#include "platform/resolve.h"

uint32_t ResolveHostAddress(const char* host) {
  if (!host) return 0;
  uint32_t address = 0;
  if (platform::parse_ipv4_address(host, &address)) return address;
  // The broadcast text is never looked up (a numeric parse that fails on it would mean "none").
  if (std::strncmp(host, "255.255.255.255", 15) == 0) return 0xFFFFFFFFu;
  if (platform::lookup_host(host, &address)) return address;
  return 0;
}

const char* GetLocalHostName() {
  // One buffer per thread, so a call on another thread cannot overwrite this caller's name.
  static thread_local char name[256];
  std::string local = platform::local_host_name();
  // strncpy writes no terminator when the name fills all 255 bytes, hence the next line.
  std::strncpy(name, local.c_str(), sizeof name - 1);
  name[sizeof name - 1] = '\0';
  return name;
}

void SetSocketAddress(platform::SocketAddress& address, uint16_t port, const char* host) {
  address = platform::ipv4_address(ResolveHostAddress(host), port);
}

KERNEL_DEBUG_STREAM& operator<<(KERNEL_DEBUG_STREAM& stream, const platform::SocketAddress& address) {
  stream << "TCPIP ADDR: " << platform::dotted_address(platform::address_ipv4(address)) << " PORT: "
         << static_cast<unsigned int>(platform::address_port(address));
  return stream;
}

int SockAddrCompare(const platform::SocketAddress& a, const platform::SocketAddress& b) {
  uint32_t address_a = platform::address_ipv4(a), address_b = platform::address_ipv4(b);
  // Compared, not subtracted: 0xC0000000 less 1 would turn negative as an int.
  if (address_a != address_b) return address_a < address_b ? -1 : 1;
  uint16_t port_a = platform::address_port(a), port_b = platform::address_port(b);
  if (port_a != port_b) return port_a < port_b ? -1 : 1;
  return 0;
}
