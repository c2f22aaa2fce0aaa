/*
 * Wraps the C library's address and name calls, swapping between network and host byte order at
 * that boundary, so callers see host order alone.
 */
#include "platform/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {

bool parse_ipv4_address(const char* text, uint32_t* address) {
  if (!text) return false;
  in_addr parsed{};
  // The last part fills the bytes left over: in "10.258", 258 is 0x0102, giving 0x0A000102. A null
  // address pointer makes this a mere check.
  if (inet_aton(text, &parsed) == 0) return false;
  if (address) *address = ntohl(parsed.s_addr);
  return true;
}

bool lookup_host(const char* name, uint32_t* address) {
  if (!name) return false;
#ifdef KORVAN_FUZZING
  // Fuzzed host names never reach a name server: only numeric addresses are answered.
  return parse_ipv4_address(name, address);
#endif
  addrinfo hints{};
  // No socket type is set, so one address may be listed several times; the loop stops at the
  // first.
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || !results) return false;
  bool found = false;
  for (addrinfo* r = results; r; r = r->ai_next) {
    if (r->ai_family != AF_INET || !r->ai_addr) continue;
    sockaddr_in in{};
    std::memcpy(&in, r->ai_addr, sizeof in);
    if (address) *address = ntohl(in.sin_addr.s_addr);
    found = true;
    break;
  }
  freeaddrinfo(results);
  return found;
}

std::string local_host_name() {
  char name[256];
  if (gethostname(name, sizeof name) != 0) return std::string();
  // A truncated name may come back without its terminator.
  name[sizeof name - 1] = '\0';
  return name;
}

std::string dotted_address(uint32_t address) {
  in_addr in{};
  in.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &in, text, sizeof text)) return std::string();
  return text;
}

}  // namespace platform
