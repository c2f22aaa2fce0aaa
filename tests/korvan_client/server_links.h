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

#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/links/regionserver.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_datatype/object_id.h"
#include "korvan_scene/scene.h"
#include "peer/game_data.h"
#include "recording_hooks.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "support/dispatcher_pump.h"
#include "support/log_capture.h"

namespace link_test {

// A message's bytes, written big-endian field by field.
using MESSAGE = test_support::WIRE;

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
  bool IsMuted(uint64_t sender) override {
    Note("IsMuted " + std::to_string(sender));
    return muted.count(sender) != 0;
  }
  bool game_play = false;
  bool game_play_current = false;
  bool chat_panel = false;
  std::set<uint64_t> muted;  // senders in the hooks' 64-bit form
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
    // What the messages set off in the process's scene (a destroyed rover's explosion, with its
    // light among the display's) goes with the test, as the client's shutdown takes the scene's
    // effects before the display: a later test's release of the display would otherwise free the
    // light under the effect that holds it.
    SCENE::Global().Effects().Purge();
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
    SIMULATION::pause_flag = 0;
    SIMULATION::death_timer = 0.0f;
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
