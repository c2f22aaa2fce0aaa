#pragma once
// A game folder with sound files (the program folder "game" as working directory, with
// sounds\ inside it and ..\music\ and ..\jukebox\ beside it), the audio settings, a started
// kernel and the sound manager on SDL's dummy driver. The device is paused once the manager runs,
// so a test advances the output itself with Render, and pumps the dispatcher for the notices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/local_player.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_datatype/object_base.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/property_set.h"
#include "platform/audio_mixer.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/varnel.h"
#include "support/dispatcher_pump.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/wav_builder.h"

namespace sound_test {

// The local player's object as the positional sounds see it: a game object with a motion state.
class LISTENER : public KV_OBJECT_BASE, public PHYSICS {};
// The region the player stands in, resolved.
class REGION_HERE : public KV_OBJECT_BASE {};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KERNEL::Init();
    std::filesystem::create_directories(folder_.Path("game"));
    ASSERT_TRUE(platform::set_working_directory(folder_.Path("game").c_str()));
    varnel = new Varnel(false);
    Settings({{"jukebox_on", "0"}, {"max_channels", "8"}, {"sound_volume", "100"}, {"music_volume", "100"},
              {"voice_volume", "100"}});
    const std::string tone = test_support::ReadFixture("sounds/tone_short.mp3");
    const std::string long_tone = test_support::ReadFixture("sounds/tone_long.mp3");
    folder_.Write("music/wind.mp3", long_tone);
    folder_.Write("music/track_3.mp3", long_tone);
    folder_.Write("music/track_1.mp3", long_tone);
    folder_.Write("game/sounds/Comp_short.mp3", tone);
    folder_.Write("game/sounds/Comp_long.mp3", long_tone);
    folder_.Write("game/sounds/sfxa_72.wav", test_support::MakeWav(100, 72));
  }
  void TearDown() override {
    CSoundManager::ShutdownSoundSystem();
    local_player = nullptr;
    SIMULATION::current_region = KV_REFERENCE();
    delete varnel;
    varnel = nullptr;
    KERNEL::Release();
    unsetenv("SDL_AUDIODRIVER");
  }

  // The game's audio settings; the user's set, which the manager prefers, takes the same values
  // when another test of the process (the options pages) made one.
  static void Settings(const std::vector<std::pair<const char*, const char*>>& values) {
    for (PROPERTY_SET* set : {FindOrCreatePropertySet("audio_Korvan_settings"), FindPropertySet("audio_user_settings")})
      if (set)
        for (const auto& [key, value] : values) set->Set(key, value);
  }
  void Write(const std::string& relative, const std::string& bytes) { folder_.Write(relative, bytes); }

  // Starts the global manager and pauses its device. Until the pause the device's own thread
  // asks for output: on a loaded machine it may take a block of it first, and the streams that
  // start-up set playing (the wind, a jukebox file) would be heard from further in. They go back
  // to their beginning, so that every test's output starts where start-up left it.
  void Start() {
    ASSERT_TRUE(CreateGlobalSoundManager()) << "no sound output on the dummy driver";
    mixer_ = GlobalSoundManager->Mixer();
    mixer_->pause_output(true);
    for (int stream : {GlobalSoundManager->WindStream(), GlobalSoundManager->MusicStream(),
                       GlobalSoundManager->JukeboxStream()})
      if (stream && mixer_->stream_status(stream) == platform::kSoundPlaying) mixer_->start_stream(stream);
  }
  // Advances the output by `frames` frames and answers what it played.
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    mixer_->render(out.data(), frames);
    return out;
  }
  // Plays on until the output has run `seconds`, taking the notices on the main thread.
  void PlayFor(double seconds) {
    Render(static_cast<int>(seconds * CSoundManager::kOutputRate));
    test_support::DispatcherPump(*KERNEL::GetDispatcher()).Passes(2);
  }
  int Status(int handle) { return mixer_->voice_status(handle); }
  // The player stands in a resolved region with a resolved object of its own.
  LISTENER* EnterWorld() {
    auto* listener = new LISTENER;
    listener->SetState(KV_OBJECT_BASE::kResolved);
    local_player = listener;
    auto* region = new REGION_HERE;
    region->SetState(KV_OBJECT_BASE::kResolved);
    SIMULATION::current_region = region;
    return listener;
  }

  test_support::TempWorkingFolder folder_;
  test_support::LogCapture log_;
  platform::AudioMixer* mixer_ = nullptr;
};

}  // namespace sound_test
