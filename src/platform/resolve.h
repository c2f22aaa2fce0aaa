#pragma once
// IPv4 addresses and host names, callable from any thread. Addresses are 32-bit numbers in host
// byte order (10.1.2.3 is 0x0A010203).
#include <cstdint>
#include <string>

namespace platform {

// The address a numeric IPv4 text stands for ("10.1.2.3", and the short forms "10.258",
// "0x0a010203"); false for any other text.
bool parse_ipv4_address(const char* text, uint32_t* address);

// The first IPv4 address of a host name (the hosts file, then the name service; numeric texts are
// accepted too). False when the name is unknown or not a valid host name. May block while the name
// service answers.
bool lookup_host(const char* name, uint32_t* address);

// The local host's name; empty when it cannot be had.
std::string local_host_name();

// The dotted text of an address ("192.168.0.7").
std::string dotted_address(uint32_t address);

}  // namespace platform
