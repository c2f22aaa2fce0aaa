// The voice-overs in the real client under Xvfb, with SDL's disk driver as its sound device: in
// the scripted world, a newbie's arrival starts the tutorial, whose first step speaks its text. The
// player's own audio settings leave only the voice-overs audible, so the output is silent until
// a voice-over decoded from the shipped archives is played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The output's form: 16-bit stereo at the sound manager's 22050 frames a second.
constexpr size_t kBytesPerSecond = 22050 * 2 * 2;

// The largest sample's size in the bytes from `from` to `to` (16-bit, little-endian).
int Peak(const std::string& bytes, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from & ~size_t{1}; i + 1 < std::min(to, bytes.size()); i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak;
}

class VoiceOver : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("voice_over_test_")); }

  fs::path Output() const { return root_ / "sound.raw"; }
  size_t OutputSize() const {
    std::error_code error;
    const auto size = fs::file_size(Output(), error);
    return error ? 0 : static_cast<size_t>(size);
  }
  // The disk driver writes as a device plays, in step with the clock.
  bool WaitForOutput(size_t size) const {
    for (int waited = 0; waited < 60000; waited += 20) {
      if (OutputSize() >= size) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

};

TEST_F(VoiceOver, UnderXvfbTheTutorialsFirstStepIsSpokenFromTheShippedArchives) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_TRUE(x_.Start("640x480x24"));
  Write(root_ / "Korvan.tcl", world_.LogInScript());
  // The player's saved audio settings: effects and music silent, voice-overs at full volume.
  Write(root_ / "audiouser.tcl",
        "kv_add_property_set audio_user_settings {\n\t{ sound_volume\t0 }\n\t{ music_volume\t0 }\n"
        "\t{ voice_volume\t100 }\n\t{ jukebox_on\t0 }\n\t{ max_channels\t4 }\n}\n");
  ASSERT_NO_FATAL_FAILURE(
      StartClientProcess({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + Output().string()}, Game()));
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive(/*newbie=*/true));
  const size_t arrived = OutputSize();

  // Two seconds after the arrival the tutorial announces its first step, which cuts short any
  // voice-over still playing and speaks its own.
  ASSERT_TRUE(WaitForLog("TUTORIAL: announcing welcome", 60000)) << Log();
  const size_t announced = OutputSize();
  ASSERT_GT(announced, arrived) << "no sound output";
  ASSERT_TRUE(WaitForOutput(announced + 3 * kBytesPerSecond));
  const std::string sound = Read(Output());

  EXPECT_EQ(Log().find("AUDIO PlayVoiceOver"), std::string::npos) << "a voice-over failed\n" << Log();
  // Nothing was heard before the arrival (the half second before it is left out: the log line
  // and the output are not in step): what is heard is the voice-overs.
  EXPECT_LT(Peak(sound, 0, arrived > kBytesPerSecond / 2 ? arrived - kBytesPerSecond / 2 : 0), 64);
  // The tutorial's voice-over: speech through every second after the announcement.
  for (size_t second = 0; second < 3; ++second) {
    const size_t from = announced + second * kBytesPerSecond;
    EXPECT_GT(Peak(sound, from, from + kBytesPerSecond), 3000) << "nothing heard in second " << second + 1;
  }
}

}  // namespace
