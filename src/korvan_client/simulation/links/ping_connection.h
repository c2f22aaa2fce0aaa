#pragma once
// The latency probe's UDP socket, opened at start-up with a receive thread of its own and held
// by SIMULATION. Pings go out as bare datagrams (no frame, no type byte); every datagram that
// comes back is read as a reply on the receive thread and handed to the probe.
#include "shared_network/connection_udp.h"

class PING_CONNECTION : public CONNECTION_UDP {
 public:
  // Closes, and so ends and waits for the receive thread, while OnReceive is still this class's:
  // the base's own close comes after this part is gone.
  ~PING_CONNECTION() override { Close(); }

  // Reads the four big-endian words of a reply (echoed send time high and low, server time high
  // and low) and passes the two 64-bit values to LATENCY_OnPingReply. A reply shorter than 16
  // bytes logs a short read for each missing word, which then counts as 0.
  int OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet) override;
};

// Fills an address from "host:port" or "host/port" (a name or a dotted address): the host's
// address (0 when it does not resolve) and, after the first ':' or '/', the decimal port. Without
// a separator the port stays as it was; the family is never touched.
void KV_ParseAddress(const char* text, platform::SocketAddress& address);

// Opens the probe's socket on a port the system chooses, with its receive thread, and keeps it
// in SIMULATION::latency_probe; a failure is logged and leaves no socket (pings then time out).
void KV_OpenLatencySocket();
// Closes the socket, which ends and waits for the receive thread, and lets it go.
void KV_CloseLatencySocket();
