#include "korvan_client/sound/jitter_sounds.h"

#include <gtest/gtest.h>

#include <memory>

#include "korvan_client/sound_fixture.h"
#include "korvan_client/sound/sound_object.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"

namespace {

using test_support::MakeWav;

// A playfield object with a size, as avatars, buildings and rovers have.
class SIZED : public KV_JITTER {
 public:
  float GetRadius() override { return 300.0f; }
};

class JitterSoundTest : public sound_test::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Each effect file is long and has its own length, so a sound tells which file it plays.
    for (int number : {5, 6, 7, 8, 38, 50}) {
      char name[64];
      std::snprintf(name, sizeof name, "game/sounds/sfxa_%.2d.wav", number);
      Write(name, MakeWav(40000 + number));
    }
    Start();
    EnterWorld();
  }
  // An object at (500, 0) with activation, continuous and explosion sounds 5, 6 and 7.
  template <typename T = KV_JITTER>
  std::unique_ptr<T> Object(uint8_t activate = 5, uint8_t continuous = 6, uint8_t explode = 7) {
    auto object = std::make_unique<T>();
    object->position = VECTOR4D{500, 0, 0, 1};
    object->soundIds[0] = activate;
    object->soundIds[1] = continuous;
    object->soundIds[2] = explode;
    return object;
  }
  static SoundObject* Sound(KV_JITTER& object, int kind) {
    return object.sounds ? object.sounds->GetSoundByType(kind) : nullptr;
  }
  int64_t Effect(SoundObject* sound) {
    return sound && sound->handle ? mixer_->voice_length_frames(sound->handle) - 40000 : -1;
  }
  CJitterSounds& sounds_ = CJitterSounds::Instance();
};

TEST_F(JitterSoundTest, EachKindStartsWithItsNumberLoopAndRange) {
  auto object = Object();
  struct Case {
    uint8_t kind;
    int effect;
    int loop_count;
    float range;
  } cases[] = {{1, 5, 1, 16.0f}, {2, 6, 0, 1.0f}, {3, 7, 1, 4.0f}, {4, 38, 0, 1.0f}, {5, 50, 0, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(object->StartSound(c.kind), 0);
    SoundObject* sound = Sound(*object, c.kind);
    ASSERT_NE(sound, nullptr) << int(c.kind);
    EXPECT_EQ(sound->loop_count, c.loop_count) << int(c.kind);
    EXPECT_FLOAT_EQ(sound->range, c.range) << int(c.kind);
    EXPECT_DOUBLE_EQ(sound->position.x, 500);
    // Activation and explosion are placed at once and sound; the loops wait for the next step.
    if (c.kind == 1 || c.kind == 3) {
      EXPECT_EQ(Effect(sound), c.effect);
      EXPECT_EQ(Status(sound->handle), platform::kSoundPlaying) << int(c.kind);
    } else {
      EXPECT_FLOAT_EQ(sound->volume, 0);
      object->UpdateSounds();
      EXPECT_EQ(Effect(sound), c.effect) << int(c.kind);
      EXPECT_EQ(Status(sound->handle), platform::kSoundPlaying) << int(c.kind);
    }
  }
  // Without a source a held sound is reused as it is.
  SoundObject* activation = Sound(*object, 1);
  object->StartSound(1);
  EXPECT_EQ(Sound(*object, 1), activation);
}

TEST_F(JitterSoundTest, FiringWithAWeaponsOwnSoundMovesItOverAndDropsTheOldOne) {
  auto shooter = Object(8);
  auto weapon = Object(5);
  shooter->StartSound(1);
  const int old_handle = Sound(*shooter, 1)->handle;
  weapon->StartSound(1);
  SoundObject* weapons = Sound(*weapon, 1);
  shooter->StartSound(1, weapon.get());
  EXPECT_EQ(Sound(*shooter, 1), weapons);
  EXPECT_EQ(Sound(*weapon, 1), nullptr) << "moved, not shared";
  EXPECT_EQ(Effect(weapons), 5);
  EXPECT_EQ(mixer_->voice_loop_count(old_handle), 1) << "the old sound lets its sample play out";

  // A weapon without a sound of its own gives its number.
  auto bare = Object(7);
  shooter->StartSound(1, bare.get());
  EXPECT_NE(Sound(*shooter, 1), weapons);
  EXPECT_EQ(Effect(Sound(*shooter, 1)), 7);
  EXPECT_EQ(bare->sounds, nullptr);
}

TEST_F(JitterSoundTest, StoppingTheWorkLoopBringsBackTheContinuousSound) {
  auto object = Object();
  object->StartSound(2);
  object->UpdateSounds();
  object->StartSound(5);
  object->UpdateSounds();
  SoundObject* continuous = Sound(*object, 2);
  Render(3000);
  EXPECT_EQ(mixer_->voice_position(continuous->handle), 3000);
  object->StopSound(5);
  EXPECT_FALSE(Sound(*object, 5)->active);
  EXPECT_EQ(Status(Sound(*object, 5)->handle), platform::kSoundDone) << "a loop ends at once";
  EXPECT_EQ(mixer_->voice_position(continuous->handle), 0) << "restarted";
  EXPECT_EQ(Status(continuous->handle), platform::kSoundPlaying);

  // An explosion is left to finish; the others stop.
  object->StartSound(3);
  object->StopSound(3);
  EXPECT_EQ(Status(Sound(*object, 3)->handle), platform::kSoundPlaying);
  object->StopSound(2);
  EXPECT_EQ(Status(continuous->handle), platform::kSoundDone);
  object->StopSound(4);  // no sound of that kind: nothing
}

TEST_F(JitterSoundTest, NoSoundNumberMeansSilenceWithoutALogLine) {
  auto object = Object(255, 255, 255);
  const size_t lines = log_.Count();
  object->StartSound(2);
  sounds_.ActivateAudio(*object);
  EXPECT_EQ(Sound(*object, 2), nullptr);
  EXPECT_EQ(log_.Count(), lines);
  // A number whose file is missing is logged.
  auto missing = Object(40, 41);
  missing->StartSound(1);
  EXPECT_TRUE(log_.Contains("AUDIO Jitter::StartSound failed, NULL sound created."));
  sounds_.ActivateAudio(*missing);
  EXPECT_TRUE(log_.Contains("AUDIO Jitter::ActivateAudio continuous sound failed to load."));
}

TEST_F(JitterSoundTest, AnObjectsRadiusBecomesTheDistanceOffsetOfEverySound) {
  auto sized = Object<SIZED>();
  auto plain = Object();
  for (uint8_t kind = 1; kind <= 5; ++kind) {
    sized->StartSound(kind);
    plain->StartSound(kind);
    EXPECT_DOUBLE_EQ(Sound(*sized, kind)->distance_offset, 300.0) << int(kind);
    EXPECT_DOUBLE_EQ(Sound(*plain, kind)->distance_offset, 0.0) << int(kind);
  }
}

// An object entering the region the player stands in starts its continuous sound through the
// activation: heard at once (not bound silent until the next frame's step), endlessly; an object
// without one stays silent, and one whose sound cannot load says so as the activation.
TEST_F(JitterSoundTest, AnObjectEnteringTheRegionSoundsItsContinuousSoundAtOnceAndEndlessly) {
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_REGION, []() -> KV_OBJECT_BASE* { return new KV_REGION; });
  factory.Register(OBJECT_TYPE_ROCK, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
  OBJECT_DICTIONARY dictionary(&factory);
  struct LEAVE_REGION {
    ~LEAVE_REGION() { SIMULATION::current_region = KV_REFERENCE(); }
  } leave;
  const KV_REFERENCE here = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 500));
  here->SetState(KV_OBJECT_BASE::kResolved);
  SIMULATION::current_region = here;
  auto* region = dynamic_cast<KV_REGION*>(here.Get());
  ASSERT_NE(region, nullptr);
  auto object = [&](uint32_t number, uint8_t continuous) {
    KV_REFERENCE made = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROCK, number));
    auto* jitter = dynamic_cast<KV_JITTER*>(made.Get());
    jitter->SetState(KV_OBJECT_BASE::kResolved);
    jitter->position = VECTOR4D{500, 0, 0, 1};
    jitter->soundIds[1] = continuous;
    return made;
  };

  const KV_REFERENCE sounding = object(1, 6);
  ASSERT_TRUE(region->Insert(sounding));
  SoundObject* continuous = Sound(*AsJitter(sounding), 2);
  ASSERT_NE(continuous, nullptr);
  EXPECT_EQ(Effect(continuous), 6);
  EXPECT_EQ(Status(continuous->handle), platform::kSoundPlaying) << "heard as the object enters";
  EXPECT_EQ(mixer_->voice_loop_count(continuous->handle), 0);

  const size_t lines = log_.Count();
  const KV_REFERENCE silent = object(2, KV_JITTER::kNoSound);
  ASSERT_TRUE(region->Insert(silent));
  EXPECT_EQ(Sound(*AsJitter(silent), 2), nullptr);
  EXPECT_EQ(log_.Count(), lines);

  ASSERT_TRUE(region->Insert(object(3, 41)));
  EXPECT_TRUE(log_.Contains("AUDIO Jitter::ActivateAudio continuous sound failed to load."));
  EXPECT_FALSE(log_.Contains("AUDIO Jitter::StartSound failed, NULL sound created."));

  region->Clear();
}

TEST_F(JitterSoundTest, StopAllSilencesTheLoopsAndUpdatesFollowTheObjectOnlyInTheWorld) {
  auto object = Object();
  object->StartSound(2);
  object->StartSound(4);
  object->UpdateSounds();
  object->StopAllSounds();
  EXPECT_FLOAT_EQ(Sound(*object, 2)->volume, 0);
  for (int kind : {2, 4}) EXPECT_EQ(Status(Sound(*object, kind)->handle), platform::kSoundDone) << kind;

  object->StartSound(2);
  object->position = VECTOR4D{700, 0, 0, 1};
  object->UpdateSounds();
  EXPECT_DOUBLE_EQ(Sound(*object, 2)->position.x, 700);
  SIMULATION::current_region = KV_REFERENCE();  // out of the world: nothing moves
  object->position = VECTOR4D{900, 0, 0, 1};
  object->UpdateSounds();
  EXPECT_DOUBLE_EQ(Sound(*object, 2)->position.x, 700);
}

TEST_F(JitterSoundTest, ClearingTheSoundsKeepsTheSecondWorkLoop) {
  auto object = Object();
  for (uint8_t kind = 1; kind <= 5; ++kind) {
    object->StartSound(kind);
    object->UpdateSounds();  // each loop takes its own handle before the next is bound
  }
  SoundObject* work = Sound(*object, 5);
  sounds_.ClearSounds(*object);
  for (int kind = 1; kind <= 4; ++kind) EXPECT_EQ(Sound(*object, kind), nullptr) << kind;
  EXPECT_EQ(Sound(*object, 5), work);
  EXPECT_EQ(Status(work->handle), platform::kSoundPlaying);
  // The object's end takes every sound with it (the sanitizer sees any left behind).
  object.reset();
}

}  // namespace

namespace {

TEST_F(JitterSoundTest, RepeatingFireLoopsTheWeaponsSoundAndLeavesARunningLoopAlone) {
  auto shooter = Object(8);
  auto weapon = Object(5);
  sounds_.LoopSound(*shooter, 1, weapon.get(), 0.25f);
  SoundObject* loop = Sound(*shooter, 1);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(Effect(loop), 5);
  EXPECT_EQ(Status(loop->handle), platform::kSoundPlaying);
  EXPECT_EQ(mixer_->voice_loop_count(loop->handle), 0);
  // The loop block ends at a quarter of a second of the effect.
  EXPECT_GT(mixer_->voice_loop_end(loop->handle), 0);
  EXPECT_LT(mixer_->voice_loop_end(loop->handle), mixer_->voice_length_frames(loop->handle));
  const int handle = loop->handle;
  sounds_.LoopSound(*shooter, 1, weapon.get(), 0.25f);
  EXPECT_EQ(Sound(*shooter, 1), loop);
  EXPECT_EQ(loop->handle, handle) << "a running loop is left alone";
}

}  // namespace
