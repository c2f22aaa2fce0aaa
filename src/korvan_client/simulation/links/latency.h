#pragma once
// The latency probe. After log-in the manager names its probe servers (message 245); the client
// pings them over UDP on the PING_CONNECTION, one datagram per 25 ms tick of the dispatcher and
// one server at a time, until every server holds 5 delay samples, then reports each server's mean
// one-way delay in milliseconds to the manager (message 244) and stops. A sample is half a round
// trip in microseconds; a ping still unanswered 750 ms after it was sent counts as 750 ms.
//
// Threads: the PING_CONNECTION's receive thread only stamps a reply with its arrival time and
// hands it to the main thread as a job posted to the dispatcher; the reply is taken, and the
// probe ended (timer, report on the manager link, progress text), on the main thread. The probe
// state sits behind the latency lock all the same, so every operation here may be called from
// any thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/socket.h"
#include "shared_kernel/dispatcher.h"

class PACKET;

// An IPv4 socket address: family 2, port and address in network byte order.
using ATCPIP = platform::SocketAddress;

constexpr int64_t kLatencyTickUs = 25000;
constexpr int64_t kLatencyTimeoutUs = 750000;
// A server is done once it holds more samples than this.
constexpr size_t kLatencyDoneAfter = 4;
// The most probe servers the client keeps. A manager that names more has the rest dropped, with
// the log line "LATENCY: Probe server list full (32 servers); <n> more dropped.", so that a long
// list cannot make the client flood the network with pings.
constexpr size_t kMaxLatencyServers = 32;
// How long "No Servers Detected" stays on the loading screen before the program ends.
constexpr int64_t kNoServersShownUs = 5000000;

// One probe server.
struct LATENCY_SERVER {
  ATCPIP address;
  std::vector<int64_t> samples;  // microseconds, in the order taken
  int64_t last_ping_time = 0;    // the clock when the server was last chosen for a ping
};

// The probe's tick: sends a ping, turns old pings into time-outs, and registers itself again
// while the probe is active.
class LATENCY_TIMER_HANDLER : public TIMER_HANDLER {
 public:
  LATENCY_TIMER_HANDLER() : TIMER_HANDLER(kLatencyTickUs) {}
  bool operator()(DISPATCHER* dispatcher) override;
};

// Message 245, read after its type byte: the welcome line, the probe servers, then the start.
void LATENCY_OnWelcome(PACKET& packet);
// Adds a server unless it is listed already, its port is 0 or the list is full; false only when
// the full list refused it.
bool LATENCY_AddServer(const ATCPIP& address);
// Starts a probe over the server list; with an empty list, shows and logs that no server was
// found and ends the program through the orderly quit after 5 seconds.
void LATENCY_Start();
// The server to ping next (the empty address for an empty list); restamps it.
ATCPIP LATENCY_NextServer();
// Sends at most one ping.
void LATENCY_SendPing();
// Turns every ping older than 750 ms into a 750 ms sample of its server.
void LATENCY_CheckTimeouts();
// A reply datagram as the PING_CONNECTION read it, on any thread: stamped with the clock and
// handed to the main thread, which takes it only from the address the ping went to and only when
// its echoed send time is that of a ping still waiting.
void LATENCY_OnPingReply(const ATCPIP& sender, int64_t send_time, int64_t server_time);
// Builds message 244 from the samples and sends it on the manager link while replies are taken;
// empties the samples. Called with the latency lock held.
void LATENCY_SendReport();
// Stops the timer and forgets the waiting pings; the servers and the accepting flag stay.
void LATENCY_StopHandler();

// The program-start state: no servers, pings or samples, both flags clear, no timer.
void LATENCY_Reset();
// Copies of the probe state, in the list's storage order, for the shell and tests.
std::vector<LATENCY_SERVER> LATENCY_Servers();
// The pings waiting for a reply: send time -> the address pinged.
std::map<int64_t, ATCPIP> LATENCY_PendingPings();
bool LATENCY_IsActive();
bool LATENCY_IsAccepting();
