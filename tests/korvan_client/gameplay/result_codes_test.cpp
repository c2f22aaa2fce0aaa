/*
 * Checks that ReportResultCode turns a numeric result code into message text, a voice-over and a
 * log line. One table holds the expected outcome for each code, and the first test walks it within
 * a single fixture, so the message window, the voice and the click are reset before each row while
 * the log keeps growing. The fixture puts a sound file in place for each voice the table names
 * before the test starts the sound manager. The second test lets the audio driver fail and expects
 * the text to appear all the same.
 */
#include <gtest/gtest.h>

#include "korvan_client/app/game_states.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/result_codes.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/sound_fixture.h"
#include "korvan_shared/result_code.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"
#include "korvan_client/message_sound_fixture.h"

#include <memory>

namespace {

// What the player sees and hears of each code, and what the log keeps.
struct Report {
  // Passed on unchanged, so the table can also hold values without a text of their own: 200 and -1
  // end in the unknown-code log line, and 0 reports nothing at all.
  int code;
  const char* screen;  // the markup line in the message window, or null
  const char* voice;   // the voice-over requested, or null
  // The closing newline is part of the text and is compared too.
  const char* log;     // the log line's text after its source prefix, or null
};

// A null screen or log is an expectation as well: the message window must stay empty, or the log
// must not grow.
const Report kReports[] = {
    {1, "<font color =#ffff00> <b>Paddock empty.</b>\n", "Comp_44", nullptr},
    {2, "<font color =#ffff00> <b>Paddock obstructed.</b>\n", "Comp_11", nullptr},
    {3, "<font color =#ffff00> <b>Region obstructed.</b>\n", "Comp_15", nullptr},
    {4,
     "<font color =#ffff00> <b>Construction of this Jitter requires control of a competitor's manufacturing "
     "facility.</b>\n",
     "Comp_14", nullptr},
    {5, "<font color =#ffff00> <b>Insufficient space in inventory.</b>\n", "Comp_21", nullptr},
    {6, "<font color =#ffff00> <b>Insufficient cash reserves.</b>\n", "Comp_18", nullptr},
    {7, "<font color =#ffff00> <b>Insufficient firmpoints.</b>\n", "Comp_37", nullptr},
    {8, "<font color =#ffff00> <b>Insufficient Transium.</b>\n", "Comp_17", nullptr},
    {9, "<font color =#ffff00> <b>Modifier cannot be applied to selected target.</b>\n", "Comp_38", nullptr},
    {10, "<font color =#ffff00> <b>Object is built.</b>\n", nullptr, "ERROR_BUILT\n"},
    {11, "<font color =#ffff00> <b>Object is not built.</b>\n", nullptr, "ERROR_NOT_BUILT\n"},
    {12, nullptr, nullptr, "ERROR_WRONG_OWNER\n"},
    {13, "<font color =#ffff00> <b>Corporate by-laws prevent you from constructing this facility.</b>\n", "Comp_43",
     "ERROR_WRONG_NERVE_CENTER\n"},
    {14, "<font color =#ffff00> <b>Wrong container.</b>\n", nullptr, "ERROR_WRONG_CONTAINER\n"},
    {15, "<font color =#ffff00> <b>Cannot uplink to Teleport Matrix.</b>\n", "Comp_24", "ERROR_NO_TELEPORT_MATRIX\n"},
    {16,
     "<font color =#ffff00> <b>Corporate by-laws do not permit you to enter a competitor's headquarter "
     "facility.</b>\n",
     "Comp_46", "ERROR_WRONG_COMMON_AREA\n"},
    {17, "<font color =#ffff00> <b>You must be within the teleport perimeter in order to teleport.</b>\n", nullptr,
     "ERROR_ILLEGAL_TELEPORT_REGION\n"},
    {18, "<font color =#ffff00> <b>Region locked.</b>\n", nullptr, "ERROR_REGION_LOCKED\n"},
    {19, "<font color =#ffff00> <b>All teleport channels are currently in use.</b>\n", nullptr,
     "ERROR_TELEPORT_CHANNEL_FULL\n"},
    {20, "<font color =#ffff00> <b>Target is out of range.</b>\n", nullptr, "ERROR_OUT_OF_RANGE\n"},
    {21, "<font color =#ffff00> <b>All production facilities must be destroyed before the region may be conquered</b>",
     nullptr, "ERROR_CAMP_NOT_CONQUERABLE\n"},
    {22, nullptr, nullptr, "UNKNOWN ERROR_CODE RECEIVED: 22\n"},
    {23, nullptr, nullptr, "UNKNOWN ERROR_CODE RECEIVED: 23\n"},
    {24, "<font color =#80b780> <b>This rover cannot be equipped with ballistic class weapons.</b>", "Comp_91", nullptr},
    {25, "<font color =#80b780> <b>This rover cannot be equippeed with flame weapons.</b>", "Comp_92", nullptr},
    {26, "<font color =#80b780> <b>This rover cannot be equipped with beam class weapons.</b>", "Comp_93", nullptr},
    {27, nullptr, nullptr, "ERROR_GENERAL\n"},
    {200, nullptr, nullptr, "UNKNOWN ERROR_CODE RECEIVED: 200\n"},
    {-1, nullptr, nullptr, "UNKNOWN ERROR_CODE RECEIVED: -1\n"},
    {0, nullptr, nullptr, nullptr},
};

class ResultCodeTest : public message_window_test::MessageSoundTest {
 protected:
  void SetUp() override {
    MessageSoundTest::SetUp();
    // Every voice gets the same short tone, since the test tells voice-overs apart by name and not
    // by content.
    for (const Report& r : kReports)
      if (r.voice)
        Write(std::string("game/sounds/") + r.voice + ".mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
  }
};

TEST_F(ResultCodeTest, EachCodeGivesItsTextVoiceAndLogLine) {
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  for (const Report& r : kReports) {
    messages_->Clear();
    mixer_->end_voice(sound.VoiceHandle());  // the last code's voice-over is over
    // The log is not cleared between rows, so each row is judged by its growth from this count.
    const size_t before = log_.Count();
    const int click = sound.EffectHandle(0);
    // With the click's handle ended first, a playing status after the call can only come from this
    // row's report.
    mixer_->end_voice(click);
    ReportResultCode(sound, r.code, 127);

    if (r.screen) {
      EXPECT_EQ(messages_->Shown(), messages_->Markup(r.screen)) << r.code;
      EXPECT_EQ(Status(click), platform::kSoundPlaying) << "the message click: " << r.code;
    } else {
      EXPECT_TRUE(messages_->Shown().empty()) << r.code;
    }
    if (r.voice) {
      EXPECT_STREQ(sound.CurrentVoiceOver(), r.voice) << r.code;
      EXPECT_EQ(sound.CurrentVoicePriority(), 127) << r.code;
      EXPECT_EQ(Status(sound.VoiceHandle()), platform::kSoundPlaying) << r.code;
    }
    const auto lines = log_.Lines();
    if (r.log) {
      // This has to stop the test on failure, because the next line reads the last log line as
      // this row's own.
      ASSERT_EQ(lines.size(), before + 1) << r.code;
      const std::string& line = lines.back();
      const std::string text = r.log;
      // Only the tail is compared, because a source prefix comes first: for code 10 it is the last
      // 12 characters, "ERROR_BUILT" and its newline.
      EXPECT_EQ(line.substr(line.size() - text.size()), text) << r.code;
      EXPECT_NE(line.find("result_codes.cpp("), std::string::npos) << r.code;
    } else {
      EXPECT_EQ(lines.size(), before) << r.code;
    }
  }
  // Each row's voice was ended before the next was requested, so none should have been left
  // waiting behind another.
  EXPECT_EQ(sound.QueuedVoiceOvers(), std::vector<std::string>{});
}

TEST_F(ResultCodeTest, TheTextAppearsAlsoWithoutSound) {
  // SDL takes its audio backend from this variable when audio is initialised, so it must be set
  // before the manager is created; the final 1 replaces a value already present.
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  // Creation reports failure, yet the global manager is still there to be passed to the report
  // below.
  EXPECT_FALSE(CreateGlobalSoundManager());
  ReportResultCode(*GlobalSoundManager, ERROR_INSUFFICIENT_TRANSIUM, 127);
  EXPECT_EQ(messages_->Shown(), messages_->Markup("<font color =#ffff00> <b>Insufficient Transium.</b>\n"));
  EXPECT_EQ(GlobalSoundManager->CurrentVoiceOver(), nullptr);
}

}  // namespace
