/*
 * Checks how a SoundObject turns places and motions into volume, pan and rate, and how it takes,
 * keeps and gives up a mixer voice. PositionTest needs no output: it sets parameters, calls
 * UpdatePosition and reads the object's own fields. PlayingTest starts the sound system and
 * follows a loaded sound through Start, Update and Stop, comparing the object with the mixer voice
 * behind its handle. A handle of 0 means that no voice is held, while the active flag records that
 * the sound still wants to be heard, so the two can differ.
 */
#include "korvan_client/sound/sound_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "korvan_client/sound_fixture.h"

namespace {

using sound_test::SoundTest;
using test_support::MakeWav;

constexpr double kQuarterTurn = 1.5707963267948966;

// Volume, pan and rate from the listener, without an output: the manager only gives the
// effects volume.
class PositionTest : public SoundTest {
 protected:
  // The manager is created but never started. Effects volume 100 leaves the computed levels
  // unscaled, so the expected numbers are those of distance alone.
  void SetUp() override {
    SoundTest::SetUp();
    GlobalSoundManager = new CSoundManager;
    GlobalSoundManager->SetSoundVolume(100);
    listener_ = EnterWorld();
  }
  // The sound's volume, pan and rate at a place relative to the listener.
  SoundObject& At(double x, double y, double z = 0) {
    // Offsets are added to the listener's position, so the expected levels do not depend on where
    // EnterWorld puts it. The second vector is the velocity, here at rest.
    sound_.SetParameters(VECTOR4D{listener_->position.x + x, listener_->position.y + y, listener_->position.z + z, 1},
                         VECTOR4D{0, 0, 0, 1});
    sound_.UpdatePosition();
    return sound_;
  }
  // There is no sample behind it, as the positional arithmetic does not need one.
  SoundObject sound_{nullptr};
  sound_test::LISTENER* listener_ = nullptr;
};

// Full volume holds to at least 900 and the level falls to 5 at 4000, then to 0 just beyond.
// Height counts like the other axes. The place (3000, 2100) is silent although its straight-line
// distance is about 3662, so the measure used makes diagonals longer. Distance 0 must give 127 and
// not divide by zero.
TEST_F(PositionTest, DistanceSetsTheVolumeUpToTheCutOff) {
  struct Case {
    double x, y, z;
    float volume;
  } cases[] = {{100, 0, 0, 127},   {0, 900, 0, 127},     {1000, 0, 0, 107},    {0, -2000, 0, 26},
               {3000, 0, 0, 11},   {4000, 0, 0, 5},      {0, 4001, 0, 0},      {3000, 2100, 0, 0},
               {0, 0, 1000, 107},  {0, 0, 0, 127}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(At(c.x, c.y, c.z).volume, c.volume) << c.x << "," << c.y << "," << c.z;
  // The listener may stand anywhere; only the difference counts.
  listener_->position = VECTOR4D{-20000, 5000, 300, 1};
  EXPECT_FLOAT_EQ(At(1000, 0).volume, 107);
  // Half the effects volume, half the level.
  GlobalSoundManager->SetSoundVolume(50);
  // 107 × 0.5 = 53.5: the level stays fractional and is scaled by the user's percentage. Going
  // through the output value 63 would give about 53.1.
  EXPECT_FLOAT_EQ(At(1000, 0).volume, 53.5f);
}

// With heading 0 the listener faces +x, so a source there is centred at 63 while -y and +y give
// the two ends. After a quarter turn the source at +x moves to the end at 127.
TEST_F(PositionTest, PanFollowsTheListenersFacing) {
  struct Case {
    double heading;
    double x, y;
    float pan;
  } cases[] = {{0, 0, -50, 127}, {0, 0, 50, 0}, {0, 50, 0, 63}, {kQuarterTurn, 50, 0, 127}, {kQuarterTurn, -50, 0, 0}};
  for (const Case& c : cases) {
    listener_->orientation.y = c.heading;
    // The orientation was written directly, so the values derived from it have to be refreshed
    // before the pan is computed.
    listener_->UpdateDerived();
    EXPECT_FLOAT_EQ(At(c.x, c.y).pan, c.pan) << c.heading << ": " << c.x << "," << c.y;
  }
}

TEST_F(PositionTest, ASourceMovingAwayPlaysLower) {
  // The velocity points along +x, away from the listener. The rate is a factor where 1.0 is the
  // sample's own speed, so 0.9 plays it a tenth slower.
  sound_.SetParameters(VECTOR4D{1000, 0, 0, 1}, VECTOR4D{3000, 0, 0, 1});
  sound_.UpdatePosition();
  EXPECT_NEAR(sound_.rate, 0.9f, 1e-6);
  // Only the relative motion counts: a listener following at the same speed hears no change.
  listener_->worldVelocity = VECTOR4D{3000, 0, 0, 1};
  sound_.UpdatePosition();
  EXPECT_FLOAT_EQ(sound_.rate, 1.0f);
}

// Places and motions come from the server and may be anything: the levels stay within their ranges
// (a place that is no number is not heard) and the mixer is given a rate it holds.
TEST_F(PositionTest, PlacesAndMotionsBeyondAnyRangeGiveLevelsWithinTheirs) {
  // Comparisons with NaN are false, so it can slip through a plain range check, and 1e300 squared
  // overflows even a double to infinity. The pan bounds below would also fail for NaN, so they
  // prove that the pan is a number.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    double x, y, z;
  } cases[] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}, {1e30, 0, 0}, {0, -1e30, 0}, {0, 0, 1e300}, {inf, 0, 0}, {-inf, inf, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    const SoundObject& sound = At(c.x, c.y, c.z);
    EXPECT_EQ(sound.volume, 0.0f);
    EXPECT_GE(sound.pan, 0.0f);
    EXPECT_LE(sound.pan, 127.0f);
  }
}

TEST_F(PositionTest, RangeAndDistanceOffsetStretchTheAttenuation) {
  // Zero and negative ranges become 1, which keeps the reciprocal finite and positive.
  for (float bad : {0.0f, -3.0f}) {
    sound_.SetRange(bad);
    EXPECT_FLOAT_EQ(sound_.range, 1.0f);
    EXPECT_FLOAT_EQ(sound_.range_reciprocal, 1.0f);
  }
  sound_.SetRange(2.0f);
  // The distance is divided by the range: 2000 / 2 = 1000 gives the same 107 as before, and 8100 /
  // 2 = 4050 is past the cut-off of 4000.
  EXPECT_FLOAT_EQ(At(2000, 0).volume, 107);
  EXPECT_FLOAT_EQ(At(7900, 0).volume, 6);  // the cut-off moves out to 8000 too
  EXPECT_FLOAT_EQ(At(8100, 0).volume, 0);
  sound_.SetRange(1.0f);
  sound_.SetDistanceOffset(500);
  EXPECT_FLOAT_EQ(At(1000, 0).volume, 127);  // 1000 − 0.6 × 500 = 700
  // 1300 − 0.6 × 500 = 1000, which gives the level of 1000 without an offset.
  EXPECT_FLOAT_EQ(At(1300, 0).volume, 107);
}

// Starting, looping and the per-frame step on the real output.
class PlayingTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    Write("game/sounds/hum.wav", MakeWav(40000));
    Start();
    EnterWorld();
  }
  // Returns a new object that the caller has to own or hand to a holder. At rest and 500 away it
  // plays at full volume and unchanged rate.
  SoundObject* Load() {
    SoundObject* sound = GlobalSoundManager->LoadSound("hum");
    EXPECT_NE(sound, nullptr);
    sound->SetParameters(VECTOR4D{500, 0, 0, 1}, VECTOR4D{0, 0, 0, 1});
    return sound;
  }
};

TEST_F(PlayingTest, ASourceFasterThanAnyRateIsPlayedAtTheMixersLimit) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    // The source stands at +x, so a negative speed brings it closer and raises the rate to the
    // upper limit, while a positive one lowers it. A speed that is no number ends at the lower
    // limit.
    double speed;
    int rate;
  } cases[] = {{-1e30, platform::AudioMixer::kMaxRate}, {1e30, platform::AudioMixer::kMinRate},
               {-inf, platform::AudioMixer::kMaxRate}, {nan, platform::AudioMixer::kMinRate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    std::unique_ptr<SoundObject> sound(Load());
    // An endless loop cannot run out, so the voice is still held when Update passes the new rate
    // to it.
    sound->SetLoopCount(0);
    sound->Start(true);
    ASSERT_NE(sound->handle, 0);
    sound->SetParameters(VECTOR4D{500, 0, 0, 1}, VECTOR4D{c.speed, 0, 0, 1});
    sound->Update(0);
    EXPECT_EQ(mixer_->voice_rate(sound->handle), c.rate);
  }
}

TEST_F(PlayingTest, AnEndlessLoopRestartsFromTheBeginningButACountedLoopGoesOn) {
  std::unique_ptr<SoundObject> endless(Load());
  endless->SetLoopCount(0);
  endless->Start(true);
  ASSERT_NE(endless->handle, 0);
  EXPECT_EQ(mixer_->voice_loop_count(endless->handle), 0);
  EXPECT_TRUE(endless->IsActive());
  Render(1000);
  EXPECT_EQ(mixer_->voice_position(endless->handle), 1000);
  endless->Start(true);
  EXPECT_EQ(mixer_->voice_position(endless->handle), 0);
  EXPECT_EQ(Status(endless->handle), platform::kSoundPlaying);

  std::unique_ptr<SoundObject> counted(Load());
  counted->SetLoopCount(3);
  counted->Start(true);
  Render(1000);
  // Starting a counted loop that is still playing must not rewind it: the position stays at 1000,
  // where the endless loop above went back to 0.
  counted->Start(true);
  EXPECT_EQ(mixer_->voice_position(counted->handle), 1000) << "left alone";
}

TEST_F(PlayingTest, AOneShotOutOfRangeAndBackPlaysAgainFromTheStart) {
  std::unique_ptr<SoundObject> shot(Load());
  shot->Start(true);
  const int first = shot->handle;
  ASSERT_NE(first, 0);
  EXPECT_FALSE(shot->IsActive()) << "a one-shot is not a loop";
  EXPECT_TRUE(shot->IsPlaying());
  Render(2000);
  // 9000 is past the cut-off. The object gives up its handle but does not end the voice, so the
  // two are checked separately from here on.
  shot->SetParameters(VECTOR4D{9000, 0, 0, 1}, VECTOR4D{0, 0, 0, 1});
  shot->Update(0);
  EXPECT_EQ(shot->handle, 0);
  EXPECT_TRUE(shot->active) << "it waits to be heard again";
  EXPECT_EQ(mixer_->voice_loop_count(first), 1) << "what was playing plays out";
  shot->SetParameters(VECTOR4D{800, 0, 0, 1}, VECTOR4D{0, 0, 0, 1});
  shot->Update(0);
  ASSERT_NE(shot->handle, 0);
  EXPECT_EQ(mixer_->voice_position(shot->handle), 0);
  EXPECT_EQ(Status(shot->handle), platform::kSoundPlaying);
  EXPECT_EQ(mixer_->voice_volume(shot->handle), 127);
  // Played to its end, the next step lets the handle go and the one-shot is over.
  Render(40100);
  shot->Update(0);
  EXPECT_EQ(shot->handle, 0);
  EXPECT_FALSE(shot->active);
  EXPECT_FALSE(shot->IsPlaying());
}

TEST_F(PlayingTest, StopEndsALoopAtOnceAndLetsAOneShotPlayOut) {
  std::unique_ptr<SoundObject> loop(Load());
  loop->SetLoopCount(0);
  loop->Start(true);
  loop->SetLoopLength(0.5f);  // the first half-second of 1.8 s
  // 0.5 s × 22050 frames per second = 11025; the whole sample of 40000 frames lasts about 1.8 s.
  EXPECT_EQ(mixer_->voice_loop_end(loop->handle), 11025);
  loop->Stop();
  EXPECT_EQ(Status(loop->handle), platform::kSoundDone);
  EXPECT_FALSE(loop->active);

  std::unique_ptr<SoundObject> shot(Load());
  shot->SetLoopCount(2);
  shot->Start(true);
  shot->SetLoopCount(-7);  // a negative count is one pass
  EXPECT_EQ(shot->loop_count, 1);
  // For a counted sound Stop only ends the repeats and lets the current pass finish. StopNow is
  // what silences it.
  shot->Stop();
  EXPECT_EQ(Status(shot->handle), platform::kSoundPlaying);
  EXPECT_EQ(mixer_->voice_loop_count(shot->handle), 1);
  shot->StopNow();
  EXPECT_EQ(Status(shot->handle), platform::kSoundDone);
  // Without a handle a loop count ends the wish to sound.
  std::unique_ptr<SoundObject> idle(Load());
  // This object was never started and holds no handle, so active is set by hand to show that
  // SetLoopCount clears it.
  idle->active = true;
  idle->SetLoopCount(0);
  EXPECT_FALSE(idle->active);
}

TEST_F(PlayingTest, TheHoldersClearKeepsTheSecondWorkLoop) {
  AudioSoundHolder holder;
  SoundObject* kept = Load();
  for (int type = 1; type <= 4; ++type) holder.SetSound(type, Load());
  holder.SetSound(5, kept);
  kept->SetLoopCount(0);
  kept->Start(true);
  holder.GetSoundByType(2)->SetLoopCount(0);
  holder.GetSoundByType(2)->Start(true);
  // The handle number is copied because Clear drops the object, and the voice must still be
  // examined afterwards.
  const int continuous = holder.GetSoundByType(2)->handle;
  holder.Clear();
  for (int type = 1; type <= 4; ++type) EXPECT_EQ(holder.GetSoundByType(type), nullptr) << type;
  EXPECT_EQ(holder.GetSoundByType(5), kept);
  EXPECT_EQ(Status(kept->handle), platform::kSoundPlaying);
  EXPECT_EQ(Status(continuous), platform::kSoundDone) << "a cleared loop is stopped";

  // Types run from 1 to 5. The values just outside, 6 and 0, are logged and refused, and the
  // getter returns null.
  EXPECT_EQ(holder.GetSoundByType(6), nullptr);
  EXPECT_TRUE(log_.Contains("AUDIO AudioSoundHolder GetSoundByType: Invalid Type 6"));
  holder.SetSound(0, kept);
  EXPECT_TRUE(log_.Contains("AUDIO AudioSoundHolder SetSound: Invalid Type 0"));
}

TEST_F(PlayingTest, AVolumeOfZeroBindsWithoutStartingAndTheNextStepStartsIt) {
  std::unique_ptr<SoundObject> sound(Load());
  sound->SetLoopCount(0);
  // The silent sound still takes a handle, but its voice stays idle.
  sound->SetVolume(0);
  sound->Start(false);
  ASSERT_NE(sound->handle, 0);
  EXPECT_EQ(Status(sound->handle), platform::kSoundDone);
  sound->Update(0);  // the bound, idle handle goes; the positional step hears it and starts it
  ASSERT_NE(sound->handle, 0);
  EXPECT_EQ(Status(sound->handle), platform::kSoundPlaying);
  // The step computes the volume from the place again, so the 0 set by hand gives way to 127 at a
  // distance of 500.
  EXPECT_EQ(mixer_->voice_volume(sound->handle), 127);
  sound->SetVolume(300);
  EXPECT_FLOAT_EQ(sound->volume, 127);
}

}  // namespace
