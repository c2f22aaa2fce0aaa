#pragma once
// A working folder with "tutorial.tcl" and the texts under "Tutorial\", a registry of its own, a
// log capture, a clock the test moves, and a recording double of the tutorial's hooks with the
// player's facts and the screen's state that the test sets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "korvan_client/tutorial/tutorial.h"
#include "platform/registry.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace tutorial_test {

class RECORDING_TUTORIAL_HOOKS : public TUTORIAL_HOOKS {
 public:
  std::vector<std::string> calls;
  uint8_t newbie = 1;
  KV_OBJECT_ID home;
  uint8_t land_deed = 0;
  int view_mode = 200;
  KV_REFERENCE selected;
  bool voice_playing = false;

  // Only the announcements are recorded; the queries answer the fields.
  void PlayVoiceOverNow(const std::string& name) override { calls.push_back("voice " + name); }
  void PrintGameMessage(const std::string& text, int colour) override {
    calls.push_back("text " + std::to_string(colour) + " " + text);
  }
  bool IsVoiceOverPlaying() override { return voice_playing; }
  int GetViewMode() override { return view_mode; }
  KV_REFERENCE GetSelectedObject() override { return selected; }
  uint8_t GetPlayerNewbie() override { return newbie; }
  KV_OBJECT_ID GetPlayerHomeRegion() override { return home; }
  uint8_t GetPlayerLandDeed() override { return land_deed; }

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};

inline int64_t fake_now = 0;
inline int64_t FakeClock() { return fake_now; }

class TutorialFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVAN_HOME", folder_.Root().c_str(), 1);
    fake_now = 1000000000;
    Tutorial::clock = &FakeClock;
  }
  void TearDown() override {
    tutorial_.reset();
    Tutorial::clock = previous_clock_;
    unsetenv("KORVAN_HOME");
  }

  void WriteScript(const std::string& script) { folder_.Write("tutorial.tcl", script); }
  void WriteText(const std::string& name, const std::string& bytes) { folder_.Write("Tutorial/" + name, bytes); }

  Tutorial& Load(const std::string& script) {
    WriteScript(script);
    tutorial_.reset();  // the old manager saves its position first
    tutorial_ = std::make_unique<Tutorial>(&hooks_);
    tutorial_->LoadScript();
    return *tutorial_;
  }

  static void SavePosition(const std::string& name, const std::string& label) {
    Tutorial::SavePosition(name.c_str(), label.c_str());
  }
  static std::string Saved(const char* value) {
    std::string out = "<missing>";
    platform::registry_get_string(platform::RegistryRoot::LocalMachine, Tutorial::kRegistryKey, value, out);
    return out;
  }

  test_support::TempWorkingFolder folder_;
  test_support::LogCapture log_;
  RECORDING_TUTORIAL_HOOKS hooks_;
  std::unique_ptr<Tutorial> tutorial_;
  int64_t (*previous_clock_)() = Tutorial::clock;
};

}  // namespace tutorial_test
