#pragma once
// The sound manager's test set-up with the registered screens and a message window probe, for
// tests of what the player both sees in the message window and hears.
#include <memory>

#include "korvan_client/app/game_states.h"
#include "korvan_client/sound_fixture.h"
#include "message_window_probe.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"

namespace message_window_test {

class MessageSoundTest : public sound_test::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    STATE::Manager() = new STATE_MANAGER;
    if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
    messages_ = std::make_unique<MessageWindowProbe>();
  }
  void TearDown() override {
    messages_.reset();
    STATE::Manager().Reset();
    SoundTest::TearDown();
  }
  std::unique_ptr<MessageWindowProbe> messages_;
};

}  // namespace message_window_test
