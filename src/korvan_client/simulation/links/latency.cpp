#include "korvan_client/simulation/links/latency.h"

#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <utility>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/ping_connection.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "platform/clock.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_network/address.h"

namespace {

struct ADDRESS_ORDER {
  bool operator()(const ATCPIP& a, const ATCPIP& b) const { return SockAddrCompare(a, b) < 0; }
};

bool SameAddress(const ATCPIP& a, const ATCPIP& b) { return SockAddrCompare(a, b) == 0; }

// The server order: a server that still needs samples is greater than one that has them all;
// then the later last-ping time is greater; then the greater address. The heap keeps the greatest
// on top, so the server pinged last stays there until it is done.
bool Less(const LATENCY_SERVER& a, const LATENCY_SERVER& b) {
  const bool a_needs = a.samples.size() <= kLatencyDoneAfter;
  const bool b_needs = b.samples.size() <= kLatencyDoneAfter;
  if (a_needs != b_needs) return b_needs;
  if (a.last_ping_time != b.last_ping_time) return a.last_ping_time < b.last_ping_time;
  return SockAddrCompare(a.address, b.address) < 0;
}

struct PROBE {
  CRITICAL_SECTION lock;  // recursive: the stop and the report run inside the tick
  // Binary-heap order in array form: the children of i are 2i+1 and 2i+2. Samples are added in
  // place, so the heap is only put right as far as each pop and push do.
  std::deque<LATENCY_SERVER> servers;
  std::map<int64_t, ATCPIP> pending;  // send time -> the address the ping went to
  std::set<ATCPIP, ADDRESS_ORDER> done;
  REF_HANDLE<LATENCY_TIMER_HANDLER> timer;  // made by the first start, kept for the process
  bool active = false;
  bool accepting = false;
};

// Lives for the whole process, so that a reply or the clean exit never finds it gone.
PROBE& Probe() {
  static PROBE* probe = new PROBE;
  return *probe;
}

int64_t Now() {
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  return dispatcher ? dispatcher->Now() : platform::monotonic_us();
}

void SiftUp(std::deque<LATENCY_SERVER>& heap, size_t i) {
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!Less(heap[parent], heap[i])) break;
    std::swap(heap[parent], heap[i]);
    i = parent;
  }
}

void SiftDown(std::deque<LATENCY_SERVER>& heap, size_t size, size_t i) {
  for (;;) {
    size_t greatest = i;
    for (size_t child : {2 * i + 1, 2 * i + 2})
      if (child < size && Less(heap[greatest], heap[child])) greatest = child;
    if (greatest == i) return;
    std::swap(heap[i], heap[greatest]);
    i = greatest;
  }
}

LATENCY_SERVER* FindServer(PROBE& probe, const ATCPIP& address) {
  for (LATENCY_SERVER& server : probe.servers)
    if (SameAddress(server.address, address)) return &server;
  return nullptr;
}

// Adds a sample; answers true when that ended the probe (stop, then the report).
bool AddSample(PROBE& probe, LATENCY_SERVER& server, int64_t sample) {
  server.samples.push_back(sample);
  if (server.samples.size() > kLatencyDoneAfter) probe.done.insert(server.address);
  if (probe.done.size() != probe.servers.size()) return false;
  LATENCY_StopHandler();
  LATENCY_SendReport();
  return true;
}

// The timer is taken out of the dispatcher but kept: a later probe registers the same one again.
void UnregisterTimer(PROBE& probe) {
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (probe.timer && dispatcher) dispatcher->Unregister(probe.timer.Get());
}

void ShowLoading(const std::string& text) { SimulationHooks().shell->ShowLoadingMessage(text); }

// A reply on the main thread, with the time it arrived.
void TakePingReply(const ATCPIP& sender, int64_t send_time, int64_t arrival) {
  PROBE& probe = Probe();
  {
    LOCK_GUARD guard(&probe.lock);
    if (!probe.accepting) return;
  }
  // The send time is the reply's word: the difference wraps rather than overflow on a forged one.
  const int64_t one_way =
      static_cast<int64_t>(static_cast<uint64_t>(arrival) - static_cast<uint64_t>(send_time)) / 2;
  char line[64];
  std::snprintf(line, sizeof line, "ping server... : %ims", static_cast<int>(one_way / 1000));
  ShowLoading(line);

  LOCK_GUARD guard(&probe.lock);
  // Only the answer to a ping still waiting counts, and only from the server it went to; it is
  // then no longer waiting, so it never also counts as a time-out.
  auto ping = probe.pending.find(send_time);
  if (ping == probe.pending.end() || !SameAddress(ping->second, sender)) return;
  probe.pending.erase(ping);
  if (LATENCY_SERVER* server = FindServer(probe, sender)) AddSample(probe, *server, one_way);
}

// A reply handed over from the receive thread.
class PING_REPLY : public POSTED_JOB {
 public:
  PING_REPLY(const ATCPIP& sender, int64_t send_time, int64_t arrival)
      : sender_(sender), send_time_(send_time), arrival_(arrival) {}
  bool Run(DISPATCHER*) override {
    TakePingReply(sender_, send_time_, arrival_);
    return false;
  }

 private:
  ATCPIP sender_;
  int64_t send_time_;
  int64_t arrival_;
};

}  // namespace

bool LATENCY_TIMER_HANDLER::operator()(DISPATCHER* dispatcher) {
  PROBE& probe = Probe();
  bool active = false;
  {
    LOCK_GUARD guard(&probe.lock);
    LATENCY_SendPing();
    LATENCY_CheckTimeouts();
    active = probe.active;
  }
  if (active) dispatcher->Register(this);
  return false;
}

void LATENCY_OnWelcome(PACKET& packet) {
  ShowLoading("Welcome to Korvan!");
  int dropped = 0;
  while (packet.Remaining() >= 6) {
    uint16_t port = 0;
    uint32_t address = 0;
    if (!PacketReadShort(packet, port) || !PacketReadLong(packet, address)) break;
    const ATCPIP server = platform::ipv4_address(address, port);
    if (SameAddress(server, ATCPIP())) KERNEL_LOG("ASSERT FAILED: address != ATCPIP() - LATENCY ADDRESS NULL");
    if (!LATENCY_AddServer(server)) ++dropped;
  }
  if (dropped > 0) {
    KERNEL_LOG("LATENCY: Probe server list full (" << static_cast<int>(kMaxLatencyServers) << " servers); "
                                                   << dropped << " more dropped.");
  }
  LATENCY_Start();
}

bool LATENCY_AddServer(const ATCPIP& address) {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  if (FindServer(probe, address) || platform::address_port(address) == 0) return true;
  if (probe.servers.size() >= kMaxLatencyServers) return false;
  LATENCY_SERVER server;
  server.address = address;
  probe.servers.push_back(std::move(server));
  SiftUp(probe.servers, probe.servers.size() - 1);
  return true;
}

void LATENCY_Start() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  if (!probe.timer) probe.timer = new LATENCY_TIMER_HANDLER;
  ShowLoading("pinging servers...");
  probe.active = probe.accepting = true;
  if (probe.servers.empty()) {
    // Play cannot go on without a server: the run failed, and the text shows where the player
    // looks, over the game screen too, for the five seconds before the end.
    SHELL_HOOKS* shell = SimulationHooks().shell;
    shell->ShowEndingMessage("No Servers Detected!!!!!!");
    KERNEL_LOG("No Servers Detected!!!!!!!!!");
    shell->FailRun("No Servers Detected: the manager's welcome named no server; the client ends");
    // The program ends through the orderly quit, so that this message's handler returns at once
    // and the clean exit runs outside it.
    QuitAfterDelay(kNoServersShownUs);
    return;
  }
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Register(probe.timer.Get());
}

ATCPIP LATENCY_NextServer() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  std::deque<LATENCY_SERVER>& heap = probe.servers;
  if (heap.empty()) return ATCPIP();
  const ATCPIP top = heap.front().address;
  const size_t last = heap.size() - 1;
  std::swap(heap.front(), heap[last]);
  SiftDown(heap, last, 0);
  heap[last].last_ping_time = Now();
  SiftUp(heap, last);
  return top;
}

void LATENCY_SendPing() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  const ATCPIP address = LATENCY_NextServer();
  if (platform::address_port(address) == 0) return;
  const LATENCY_SERVER* server = FindServer(probe, address);
  if (!server || server->samples.size() > kLatencyDoneAfter) return;
  const int64_t now = Now();
  REF_HANDLE<PACKET> ping(new PACKET);
  PacketWriteId(*ping, static_cast<uint64_t>(now));
  if (SIMULATION::latency_probe) SIMULATION::latency_probe->SendTo(&address, ping);
  probe.pending[now] = address;
}

void LATENCY_CheckTimeouts() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  const int64_t limit = Now() - kLatencyTimeoutUs;
  const auto end = probe.pending.lower_bound(limit);
  for (auto ping = probe.pending.begin(); ping != end; ++ping) {
    LATENCY_SERVER* server = FindServer(probe, ping->second);
    if (server && AddSample(probe, *server, kLatencyTimeoutUs)) return;  // the stop emptied the pings
  }
  probe.pending.erase(probe.pending.begin(), end);
}

void LATENCY_OnPingReply(const ATCPIP& sender, int64_t send_time, int64_t /*server_time*/) {
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (!dispatcher) return;
  dispatcher->Post(new PING_REPLY(sender, send_time, dispatcher->Now()));
  dispatcher->Wake();
}

void LATENCY_SendReport() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  REF_HANDLE<PACKET> report(new PACKET);
  report->PutByte(KORVAN_MESSAGE_TYPE_LATENCY_REPORT).PutShort(static_cast<uint16_t>(probe.servers.size()));
  for (LATENCY_SERVER& server : probe.servers) {
    int64_t sum = 0;
    for (int64_t sample : server.samples) sum += sample;
    const int64_t mean = server.samples.empty() ? 0 : sum / static_cast<int64_t>(server.samples.size());
    report->PutShort(platform::address_port(server.address))
        .PutLong(platform::address_ipv4(server.address))
        .PutShort(static_cast<uint16_t>(mean / 1000));
    server.samples.clear();
  }
  report->FinishMessage();
  probe.done.clear();
  if (!probe.accepting) return;
  probe.accepting = false;
  if (SIMULATION::manager) SIMULATION::manager->Send(report);
  else KERNEL_LOG("LATENCY: No manager link; the report is dropped.");
}

void LATENCY_StopHandler() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  KERNEL_LOG("LATENCY: Stopping timer handler.");
  probe.active = false;
  probe.pending.clear();
  UnregisterTimer(probe);
}

void LATENCY_Reset() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  UnregisterTimer(probe);
  probe.servers.clear();
  probe.pending.clear();
  probe.done.clear();
  probe.active = probe.accepting = false;
}

std::vector<LATENCY_SERVER> LATENCY_Servers() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  return std::vector<LATENCY_SERVER>(probe.servers.begin(), probe.servers.end());
}

std::map<int64_t, ATCPIP> LATENCY_PendingPings() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  return probe.pending;
}

bool LATENCY_IsActive() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  return probe.active;
}

bool LATENCY_IsAccepting() {
  PROBE& probe = Probe();
  LOCK_GUARD guard(&probe.lock);
  return probe.accepting;
}
