#pragma once
// IPv4 addresses of the network layer: host-name resolution, the local host name, filling,
// printing and comparing socket addresses. Callable from any thread.
#include <cstdint>

#include "platform/socket.h"
#include "shared_kernel/kernel_debug_stream.h"

// The address of a host as a host-order number (10.1.2.3 is 0x0A010203): a numeric text is read
// as it stands; "255.255.255.255" is 0xFFFFFFFF without a look-up; any other text is looked up by
// name, and an unknown name gives 0.
uint32_t ResolveHostAddress(const char* host);

// The local host's name, in a buffer that the next call overwrites.
const char* GetLocalHostName();

// An IPv4 address of `host` (resolved as above) and `port` (host order).
void SetSocketAddress(platform::SocketAddress& address, uint16_t port, const char* host);

// Appends "TCPIP ADDR: <dotted address> PORT: <port>".
KERNEL_DEBUG_STREAM& operator<<(KERNEL_DEBUG_STREAM& stream, const platform::SocketAddress& address);

// -1, 0 or 1, comparing the addresses first and then the ports, both as host-order numbers.
int SockAddrCompare(const platform::SocketAddress& a, const platform::SocketAddress& b);
