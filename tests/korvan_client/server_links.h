#pragma once
// A started kernel with the client's object factories, recording hooks and a log capture, for
// the tests of the two server links; SIMULATION's links, flags and log-in data are reset around
// each test. Messages are written as byte strings with MESSAGE and run through a dispatcher
// directly, or sent by the scripted game server (tests/peer) over loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvan_client/manager.h"
#include "korvan_client/object_factories.h"
#include "korvan_client/regionserver.h"
#include "korvan_client/simulation.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_datatype/object_id.h"
#include "recording_hooks.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "support/dispatcher_pump.h"
#include "support/log_capture.h"

namespace link_test {

// A message's bytes, written big-endian field by field.
class MESSAGE {
 public:
  explicit MESSAGE(uint8_t type) { U8(type); }
  MESSAGE& U8(uint8_t v) {
    bytes_ += static_cast<char>(v);
    return *this;
  }
  MESSAGE& U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  MESSAGE& U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
  MESSAGE& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  MESSAGE& Str(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    bytes_ += s;
    return *this;
  }
  MESSAGE& Id(const KV_OBJECT_ID& id) { return U16(static_cast<uint16_t>(id.word)).U32(id.number); }
  MESSAGE& Raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  operator std::string() const { return bytes_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Hooks that record every call and say whether the game-play screen exists (and is current),
// whether the comm panel exists and whom it mutes.
class HOOKS : public sim_test::RECORDING_HOOKS {
 public:
  bool GamePlayStateExists() override {
    Note("GamePlayStateExists");
    return game_play;
  }
  bool IsGamePlayStateCurrent() override {
    Note("IsGamePlayStateCurrent");
    return game_play_current;
  }
  bool ChatPanelExists() override {
    Note("ChatPanelExists");
    return chat_panel;
  }
  bool IsMuted(const std::string& sender) override {
    Note("IsMuted " + sender);
    return muted.count(sender) != 0;
  }
  bool game_play = false;
  bool game_play_current = false;
  bool chat_panel = false;
  std::set<std::string> muted;
};

class ServerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KERNEL::Init();
    dispatcher_ = KERNEL::GetDispatcher();
    log_ = std::make_unique<test_support::LogCapture>();
    KV_RegisterObjectFactories();
    ResetSimulation();
    hooks_.calls.clear();
  }
  void TearDown() override {
    ResetSimulation();
    KV_FreeObjectFactories();
    log_.reset();
    dispatcher_->SetClock(nullptr);
    KERNEL::Release();
  }

  static void ResetSimulation() {
    for (auto* link : {&SIMULATION::regionserver, &SIMULATION::manager}) {
      if (*link) (*link)->Close();
      link->Reset();
    }
    SIMULATION::Clear();
    SIMULATION::manager_up = SIMULATION::region_up = false;
    SIMULATION::manager_addresses.clear();
    SIMULATION::user_name.clear();
    SIMULATION::password.clear();
    SIMULATION::manager_key = SIMULATION_KEY();
    SIMULATION::region_key = SIMULATION_KEY();
    SIMULATION::region_server_address = platform::ipv4_address(0, 0);
    SIMULATION::last_teleport_request = SIMULATION::TELEPORT_REQUEST();
    SIMULATION::calendar_clock = [] { return std::time(nullptr); };
    SIMULATION::clock_offset = 0;
    game_parameters = GAME_PARAMETERS();
  }

  static REF_HANDLE<PACKET> Packet(const std::string& bytes) {
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    packet->SetCursor(0);
    return packet;
  }
  // Runs a message through the manager dispatcher; answers the packet, read as far as it was.
  static REF_HANDLE<PACKET> Manager(const std::string& bytes) {
    REF_HANDLE<MANAGER_CONNECTION> link(new MANAGER_CONNECTION);
    REF_HANDLE<PACKET> packet = Packet(bytes);
    link->OnMessage(packet);
    return packet;
  }
  static REF_HANDLE<PACKET> Region(const std::string& bytes) {
    REF_HANDLE<REGION_NETWORK_CONNECTION> link(new REGION_NETWORK_CONNECTION);
    REF_HANDLE<PACKET> packet = Packet(bytes);
    link->OnMessage(packet);
    return packet;
  }

  bool PumpUntil(const std::function<bool()>& done) {
    test_support::DispatcherPump pump(*dispatcher_);
    return pump.Until(done, 10000);
  }
  void Passes(int n) {
    test_support::DispatcherPump pump(*dispatcher_);
    pump.Passes(n);
  }

  // Whether the recorded calls hold `call`, and how often.
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : hooks_.calls) n += c == call;
    return n;
  }
  // The log lines that hold `text`, in order.
  std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : log_->Lines())
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }
  // The position of the first log line that holds `text`, or -1.
  int LogIndex(const std::string& text) {
    const std::vector<std::string> lines = log_->Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  DISPATCHER* dispatcher_ = nullptr;
  HOOKS hooks_;
  std::unique_ptr<test_support::LogCapture> log_;
};

}  // namespace link_test
