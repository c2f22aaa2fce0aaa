/*
 * Drives CSoundManager against the platform mixer and judges it by rendered samples, voice and
 * stream states, and log lines. Settings and sound files are written before Start, because the
 * handle count and the jukebox switch are fixed at start-up. After that, effects draw on a pool of
 * handles, voice-overs use two handles of their own, and wind, music and jukebox run as mixer
 * streams. The end of a voice-over or jukebox file is acted on later, on the main thread, so those
 * tests let time pass with PlayFor before checking what follows.
 */
#include "korvan_client/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "korvan_client/sound_fixture.h"
#include "korvan_client/sound/sound_object.h"

namespace {

using sound_test::SoundTest;
using test_support::MakeWav;

// Peak magnitude of a rendered buffer, 0 for an empty one. Samples are taken as int because the
// magnitude of -32768 is 32768, which 16 bits cannot hold.
int Loudest(const std::vector<int16_t>& out) {
  int loudest = 0;
  for (int16_t s : out) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  return loudest;
}

TEST_F(SoundTest, EffectNumbersPickTheirFiles) {
  // Each file is a constant level of its own, so the output tells which one played.
  Write("game/sounds/sfx_09.wav", MakeWav(2000, 1009));
  // A decoy: number 9 has to read sfx_09, so an output of 2009 would mean the sfxa_ name was used.
  // Numbers 10 and 1 do use sfxa_, padded to two digits.
  Write("game/sounds/sfxa_09.wav", MakeWav(2000, 2009));
  Write("game/sounds/sfxa_10.wav", MakeWav(2000, 1010));
  Write("game/sounds/sfxa_01.wav", MakeWav(2000, 1001));
  Start();
  for (auto [number, level] : {std::pair{9, 1009}, {10, 1010}, {1, 1001}}) {
    GlobalSoundManager->PlayEffect(number);
    auto out = Render(100);
    // Samples 10 and 11 are the two channels of one frame. Both must equal the file's own level,
    // so neither volume nor pan may have scaled it.
    EXPECT_EQ(out[10], level) << number;
    EXPECT_EQ(out[11], level) << "centred: " << number;
    // Just 100 of the 2000 frames have been played. Left running, this voice would be mixed into
    // the next one, and number 10 would read 1009 + 1010 = 2019.
    for (int i = 0; i < GlobalSoundManager->EffectHandleCount(); ++i)
      mixer_->end_voice(GlobalSoundManager->EffectHandle(i));
  }
  GlobalSoundManager->PlayEffect(33);
  EXPECT_TRUE(log_.Contains("AUDIO PlayOnce: Couldn't find sample sfxa_33"));
}

TEST_F(SoundTest, MaxChannelsChoosesTheEffectHandleCount) {
  // The pool can have at most one handle less than the mixer has channels. Zero, empty, negative
  // and oversized settings all give that maximum, while 5 and 1 are taken as they are.
  const int all = platform::AudioMixer::kChannels - 1;
  struct Case {
    const char* max_channels;
    int handles;
  } cases[] = {{"0", all}, {"", all}, {"-4", all}, {"5", 5}, {"1", 1}, {"999", all}};
  for (const Case& c : cases) {
    Settings({{"max_channels", c.max_channels}});
    Start();
    EXPECT_EQ(GlobalSoundManager->EffectHandleCount(), c.handles) << c.max_channels;
    EXPECT_EQ(GlobalSoundManager->GetChannelLimit(), c.handles) << c.max_channels;
    EXPECT_TRUE(log_.Contains("AUDIO Startup: Allocated " + std::to_string(c.handles) + " out of a requested " +
                              std::to_string(c.handles)));
    GlobalSoundManager->SetChannelLimit(c.handles);  // not below the handle count: kept
    EXPECT_EQ(GlobalSoundManager->GetChannelLimit(), c.handles);
    // One below the handle count does lower the limit; with a single handle it reaches 0.
    GlobalSoundManager->SetChannelLimit(c.handles - 1);
    EXPECT_EQ(GlobalSoundManager->GetChannelLimit(), c.handles - 1);
    // Each case needs a fresh manager, as the setting only acts on the handles allocated at
    // start-up.
    CSoundManager::ShutdownSoundSystem();
  }
}

TEST_F(SoundTest, BusyHandlesAreStolenInRotationButLoopsAreKept) {
  Settings({{"max_channels", "3"}});
  Write("game/sounds/long.wav", MakeWav(100000));
  Write("game/sounds/other.wav", MakeWav(500));
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  const int h0 = sound.EffectHandle(0), h1 = sound.EffectHandle(1), h2 = sound.EffectHandle(2);
  // Three plays on three handles leave none idle, so a further request can only be met by
  // stealing.
  for (int i = 0; i < 3; ++i) sound.PlayOnce("long");
  for (int h : {h0, h1, h2}) EXPECT_EQ(Status(h), platform::kSoundPlaying);
  // Loop count 0 means endless. It is the one difference between h1 and its neighbours, which play
  // the same sample, so it alone must exempt h1.
  mixer_->set_voice_loop_count(h1, 0);  // a positional loop holds this one

  // Every handle plays: the one-shots after the last hand-out are taken in turn, the loop never.
  std::vector<int> handed;
  // A stolen handle is recognised by the 500 frames of the new sample, still at position 0. The
  // first steal should take h0, the second skip h1 and take h2; later rounds come back to these
  // two, and the find keeps them from being listed twice.
  for (int i = 0; i < 4; ++i) {
    sound.PlayOnce("other");
    for (int h : {h0, h2})
      if (mixer_->voice_length_frames(h) == 500 && mixer_->voice_position(h) == 0 && Status(h) == platform::kSoundPlaying &&
          std::find(handed.begin(), handed.end(), h) == handed.end())
        handed.push_back(h);
    // Mark what was just handed out as a long one-shot again, so the next steal can be seen.
    for (int h : {h0, h2}) {
      // Without the rebind a handle would keep its 500 frames and look newly stolen in later
      // rounds. It must also be playing, because a finished handle would be chosen without any
      // stealing.
      if (mixer_->voice_length_frames(h) == 500) {
        sound.BindSample(h, ".wav", sound.FindSample("long", "sounds\\long.wav"));
        mixer_->start_voice(h);
      }
    }
  }
  EXPECT_EQ(handed, (std::vector<int>{h0, h2}));
  EXPECT_EQ(mixer_->voice_length_frames(h1), 100000) << "the loop was not stolen";

  // A finished handle is preferred to stealing.
  mixer_->end_voice(h2);
  EXPECT_EQ(sound.GetFreeSampleHandle(), h2);
  // Nothing but loops: no handle.
  for (int h : {h0, h2}) {
    // h1 has been looping since the beginning, so once these two loop as well there is neither a
    // finished voice nor one that may be stolen. The result 0 stands for no handle.
    mixer_->start_voice(h);
    mixer_->set_voice_loop_count(h, 0);
  }
  EXPECT_EQ(sound.GetFreeSampleHandle(), 0);
}

TEST_F(SoundTest, TheCacheGrowsPastSixtyFourAndFindsEverySampleAgain) {
  for (int i = 0; i < 70; ++i) Write("game/sounds/s" + std::to_string(i) + ".wav", MakeWav(10, static_cast<int16_t>(i)));
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  std::vector<CachedSample*> found;
  // Sixty-four samples fill the first capacity exactly, and growth must wait for one more.
  for (int i = 0; i < 64; ++i) {
    const std::string name = "s" + std::to_string(i);
    found.push_back(sound.FindSample(name.c_str(), ("sounds\\" + name + ".wav").c_str()));
    ASSERT_NE(found.back(), nullptr);
  }
  EXPECT_EQ(sound.CacheCapacity(), 64);
  EXPECT_FALSE(log_.Contains("Overrunning"));
  // The 65th sample doubles the capacity from 64 to 128. The pointers collected so far are
  // compared again below, so growing must not move samples that were already handed out.
  found.push_back(sound.FindSample("s64", "sounds\\s64.wav"));
  EXPECT_EQ(sound.CacheCapacity(), 128);
  EXPECT_TRUE(log_.Contains("AUDIO Overrunning storage buffer on sound: 65 resetting size to: 128"));
  std::filesystem::remove_all(std::filesystem::path("sounds"));  // a second look never reads the file
  for (int i = 0; i <= 64; ++i) {
    // Asking in capitals shows that neither name nor path is matched by case. Equal pointers show
    // that the cached sample itself comes back, not a second copy.
    const std::string name = "S" + std::to_string(i);
    EXPECT_EQ(sound.FindSample(name.c_str(), ("SOUNDS\\" + name + ".WAV").c_str()), found[i]) << i;
  }
  // The spelling of the first request stays; finding the sample as S7 does not rename it.
  EXPECT_EQ(found[7]->name, "s7");
  EXPECT_EQ(found[7]->size, found[7]->data.size());
}

TEST_F(SoundTest, AWavAndAnMp3OfOneNameAreTwoSamples) {
  Write("game/sounds/Comp_x.wav", MakeWav(10));
  Write("game/sounds/Comp_x.mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
  Start();
  // The name alone cannot identify a cached sample: these two requests differ only in the
  // extension of the path and must not share an entry.
  CachedSample* wav = GlobalSoundManager->FindSample("Comp_x", "sounds\\Comp_x.wav");
  CachedSample* mp3 = GlobalSoundManager->FindSample("Comp_x", "sounds\\Comp_x.mp3");
  ASSERT_NE(wav, nullptr);
  ASSERT_NE(mp3, nullptr);
  EXPECT_NE(wav, mp3);
  // The voice-over of that name plays the MP3, whatever effect came first.
  GlobalSoundManager->PlayVoiceOver("Comp_x", 127);
  EXPECT_STREQ(GlobalSoundManager->CurrentVoiceOver(), "Comp_x");
  EXPECT_EQ(Status(GlobalSoundManager->VoiceHandle()), platform::kSoundPlaying);
  // A sample the mixer refuses is logged with this text, so its absence shows that the voice-over
  // was bound with data of the right kind.
  EXPECT_FALSE(log_.Contains("set_named_sample_file"));
}

// The scale is user × 127 / 100, rounded down: 50 gives 63.5 and so 63, 1 gives 1.27 and so 1.
// Clamping has to come before the multiplication, since 20000000 × 127 = 2540000000 no longer fits
// a 32-bit int.
TEST_F(SoundTest, UserVolumesMapToTheOutputsRange) {
  // Settings outside 0..100 (a registry value, a script) are taken as the nearest end.
  for (auto [user, output] : {std::pair{100, 127}, {50, 63}, {1, 1}, {0, 0}, {101, 127}, {20000000, 127},
                              {INT32_MAX, 127}, {-1, 0}, {INT32_MIN, 0}})
    EXPECT_EQ(CSoundManager::LibraryVolume(user), output) << user;
  Write("game/sounds/sfxa_02.wav", MakeWav(1000));
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  sound.SetSoundVolume(50);
  sound.PlayEffect(2);
  EXPECT_EQ(mixer_->voice_volume(sound.EffectHandle(0)), 63);
  // One voice volume governs both voice-over handles, and it reaches them even while they are
  // idle.
  sound.SetVoiceVolume(50);
  EXPECT_EQ(mixer_->voice_volume(sound.VoiceHandle()), 63);
  EXPECT_EQ(mixer_->voice_volume(sound.ImmediateHandle()), 63);
  // The getter returns the user's own figure. Converting the output's 63 back would give 49, not
  // 50.
  EXPECT_EQ(sound.GetVoiceVolume(), 50);
  // Starting from -1 proves that both references are written, as 0 is itself an expected result.
  int low = -1, high = -1;
  sound.GetVolumeRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100);
}

TEST_F(SoundTest, EffectsVolumeZeroPausesTheWindAndOneResumesItEndlessly) {
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  const int wind = sound.WindStream();
  ASSERT_NE(wind, 0);
  EXPECT_EQ(mixer_->stream_status(wind), platform::kSoundPlaying) << "the wind plays from start-up";
  EXPECT_EQ(mixer_->stream_loop_count(wind), 0);
  EXPECT_EQ(sound.MusicStream(), 0) << "music is silent until a track is asked for";
  // The track name is preset although no stream is open, so an equal name alone must not make
  // PlayMusic believe the track is already playing.
  EXPECT_EQ(sound.CurrentTrack(), "track_3");
  sound.SetSoundVolume(0);
  EXPECT_EQ(mixer_->stream_status(wind), platform::kSoundStopped);
  // Nothing but the wind has been started, so pausing it has to leave exact silence.
  EXPECT_EQ(Loudest(Render(2000)), 0);
  sound.SetSoundVolume(1);
  EXPECT_EQ(mixer_->stream_status(wind), platform::kSoundPlaying);
  EXPECT_EQ(mixer_->stream_volume(wind), 1);
  EXPECT_EQ(mixer_->stream_loop_count(wind), 0);
  // A teleport lock stops the wind; the arrival starts it again, endlessly, at the effects volume.
  sound.StopWind();
  EXPECT_EQ(mixer_->stream_status(wind), platform::kSoundStopped);
  sound.SetSoundVolume(100);
  // Stopping again puts the wind in a known state whatever the volume change did, so the playing
  // status below can only come from StartWind.
  sound.StopWind();
  sound.StartWind();
  EXPECT_EQ(mixer_->stream_status(wind), platform::kSoundPlaying);
  EXPECT_EQ(mixer_->stream_volume(wind), 127);
  EXPECT_EQ(mixer_->stream_loop_count(wind), 0);
}

TEST_F(SoundTest, QueuedVoiceOversPlayHighestPriorityFirstAsEachEnds) {
  for (const char* name : {"Comp_a", "Comp_b", "Comp_c"})
    Write(std::string("game/sounds/") + name + ".mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  // Comp_a starts at once. Comp_b waits with 50, and Comp_c, whose 127 equals the current
  // priority, does not interrupt but goes ahead of Comp_b in the queue.
  sound.PlayVoiceOver("Comp_a", 127);
  sound.PlayVoiceOver("Comp_b", 50);
  sound.PlayVoiceOver("Comp_c", 127);
  sound.PlayVoiceOver("COMP_A", 127);  // the one playing: ignored
  sound.PlayVoiceOver("comp_b", 50);   // already queued: not queued twice
  EXPECT_STREQ(sound.CurrentVoiceOver(), "Comp_a");
  EXPECT_EQ(sound.QueuedVoiceOvers(), (std::vector<std::string>{"Comp_c", "Comp_b"}));
  // Each voice-over's end reaches the main thread through the dispatcher and starts the next.
  PlayFor(0.5);
  // Half a second covers the end of one clip but not of the one after it, so each PlayFor advances
  // the queue by a single step.
  EXPECT_STREQ(sound.CurrentVoiceOver(), "Comp_c");
  EXPECT_EQ(Status(sound.VoiceHandle()), platform::kSoundPlaying);
  PlayFor(0.5);
  EXPECT_STREQ(sound.CurrentVoiceOver(), "Comp_b");
  EXPECT_EQ(sound.CurrentVoicePriority(), 50);
  EXPECT_TRUE(sound.QueuedVoiceOvers().empty());
}

TEST_F(SoundTest, AHigherPriorityCutsTheVoiceOverAndAMissingOneIsLogged) {
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  sound.PlayVoiceOver("Comp_long", 2);
  // 127 beats 2, so the running voice-over is cut at once. The empty queue shows that it is
  // dropped and not put back to be resumed.
  sound.PlayVoiceOver("Comp_short", 127);
  EXPECT_STREQ(sound.CurrentVoiceOver(), "Comp_short");
  EXPECT_TRUE(sound.QueuedVoiceOvers().empty());
  sound.PlayVoiceOver("Comp_none", 127);  // queued behind the equal priority
  PlayFor(0.5);
  EXPECT_TRUE(log_.Contains("AUDIO PlayVoiceOver: Couldn't find sample Comp_none"));
  // A voice-over that cannot be found must not stay current, or it would hold up later requests.
  EXPECT_EQ(sound.CurrentVoiceOver(), nullptr);
}

TEST_F(SoundTest, AnImmediateVoiceOverDropsRequestsAndTheQueuePlaysOnAfterIt) {
  Write("game/sounds/Comp_q.mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  sound.PlayVoiceOver("Comp_long", 127);
  sound.PlayVoiceOver("Comp_q", 100);
  // Only the voice-over being played is lost, Comp_long here. Comp_q, which was waiting, keeps its
  // place in the queue.
  sound.PlayVoiceOverNow("Comp_short");
  EXPECT_EQ(sound.CurrentVoiceOver(), nullptr) << "the queued voice-over is cut";
  EXPECT_EQ(Status(sound.VoiceHandle()), platform::kSoundDone);
  EXPECT_TRUE(sound.IsVoiceOverPlaying());
  sound.PlayVoiceOver("Comp_long", 127);  // during the immediate one: dropped, not queued
  EXPECT_EQ(sound.QueuedVoiceOvers(), (std::vector<std::string>{"Comp_q"}));
  // The position tells a restart from playing on: a restarted clip would be back at its beginning
  // and not past this value.
  const int64_t before = mixer_->voice_position(sound.ImmediateHandle());
  Render(500);
  sound.PlayVoiceOverNow("comp_SHORT");  // the same one still playing: nothing changes
  EXPECT_GT(mixer_->voice_position(sound.ImmediateHandle()), before);
  // Once the immediate one ends the queue goes on without another request.
  PlayFor(0.5);
  // Comp_q is sounding at this point, so IsVoiceOverPlaying answers for the immediate voice-over
  // only, not for queued ones.
  EXPECT_FALSE(sound.IsVoiceOverPlaying());
  EXPECT_STREQ(sound.CurrentVoiceOver(), "Comp_q");
  EXPECT_EQ(Status(sound.VoiceHandle()), platform::kSoundPlaying);
  sound.PlayVoiceOverNow("Comp_long");
  sound.StopVoiceOver();
  EXPECT_FALSE(sound.IsVoiceOverPlaying());
}

TEST_F(SoundTest, MusicOpensANewTrackOnlyWhenItChanges) {
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  // The preset name is also track_3, yet the stream has to be opened because none exists so far.
  sound.PlayMusic("track_3");
  const int first = sound.MusicStream();
  ASSERT_NE(first, 0);
  EXPECT_EQ(mixer_->stream_status(first), platform::kSoundPlaying);
  EXPECT_TRUE(log_.Contains("AUDIO Loading music track: track_3"));
  // An unchanged line count shows that the second request did not even try to load, since each
  // load writes a line.
  const size_t lines = log_.Count();
  sound.PlayMusic("TRACK_3");
  EXPECT_EQ(sound.MusicStream(), first);
  EXPECT_EQ(log_.Count(), lines) << "the same track playing is left alone";
  // The index is not the number in the file name: index 3 selects track_1.
  sound.PlayMusicTrack(3);  // track_1
  EXPECT_TRUE(log_.Contains("AUDIO Loading music track: track_1"));
  EXPECT_EQ(sound.CurrentTrack(), "track_1");
  EXPECT_EQ(mixer_->stream_status(sound.MusicStream()), platform::kSoundPlaying);
  // The old stream was closed first: the new one took its place among the mixer's streams.
  EXPECT_EQ(sound.MusicStream(), first);

  // A failed load does not fall back to the previous track: the old stream is gone, the name is
  // cleared and the stream is 0.
  sound.PlayMusic("track_9");
  EXPECT_TRUE(log_.Contains("AUDIO Cant load music stream ..\\music\\track_9.mp3"));
  EXPECT_EQ(sound.CurrentTrack(), "");
  EXPECT_EQ(sound.MusicStream(), 0);

  for (int index : {-1, 9, 1000}) {
    sound.PlayMusicTrack(index);
    EXPECT_TRUE(log_.Contains("AUDIO PlayMusicTrack: no track " + std::to_string(index)));
  }
  EXPECT_EQ(sound.MusicStream(), 0);
}

TEST_F(SoundTest, MusicVolumeZeroPausesTheMusicAndPlayMusicThenDoesNothing) {
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  sound.PlayMusic("track_1");
  const int music = sound.MusicStream();
  // Volume zero pauses the stream without closing it, so raising the volume later resumes the same
  // stream.
  sound.SetMusicVolume(0);
  EXPECT_EQ(mixer_->stream_status(music), platform::kSoundStopped);
  const size_t lines = log_.Count();
  // At volume zero the request is dropped, not remembered: track_1 is what resumes at 50.
  sound.PlayMusic("track_3");
  EXPECT_EQ(sound.MusicStream(), music);
  EXPECT_EQ(log_.Count(), lines);
  sound.SetMusicVolume(50);
  EXPECT_EQ(mixer_->stream_status(music), platform::kSoundPlaying);
  EXPECT_EQ(mixer_->stream_volume(music), 63);
  sound.PauseMusic();
  EXPECT_EQ(mixer_->stream_status(music), platform::kSoundStopped);
}

TEST_F(SoundTest, TheJukeboxWithAnEmptyFolderStaysOff) {
  Settings({{"jukebox_on", "1"}});
  // The folder exists but holds no file, so the jukebox turns itself off at start-up instead of
  // keeping a stream that has nothing to play.
  std::filesystem::create_directories(folder_.Path("jukebox"));
  Start();
  EXPECT_FALSE(GlobalSoundManager->IsJukeboxOn());
  EXPECT_EQ(GlobalSoundManager->JukeboxStream(), 0);
  EXPECT_TRUE(log_.Contains("AUDIO JukeBox stream failure: "));
  Settings({{"jukebox_on", "0"}});
}

TEST_F(SoundTest, TheJukeboxWaitsForTheWorldThenReplacesTheMusicAndPlaysOnThroughItsFolder) {
  Settings({{"jukebox_on", "1"}});
  Write("jukebox/a.mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
  Write("jukebox/b.mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
  Start();
  // The running manager is not affected: it read the switch in Start, and the next check still
  // finds the jukebox on.
  Settings({{"jukebox_on", "0"}});
  CSoundManager& sound = *GlobalSoundManager;
  ASSERT_TRUE(sound.IsJukeboxOn());
  EXPECT_TRUE(sound.IsJukeboxWaiting());
  EXPECT_TRUE(log_.Contains("AUDIO Loading music track: ..\\jukebox\\a.mp3"));
  const int first = sound.JukeboxStream();
  // The first file is opened at start-up but held back until an Update finds the player in the
  // world.
  EXPECT_EQ(mixer_->stream_status(first), platform::kSoundStopped);
  sound.PlayMusic("track_1");
  EXPECT_EQ(sound.MusicStream(), 0) << "the jukebox replaces the music";

  sound.Update(0, 0);
  EXPECT_TRUE(sound.IsJukeboxWaiting()) << "not in the world yet";
  EnterWorld();
  sound.Update(0, 0);
  EXPECT_FALSE(sound.IsJukeboxWaiting());
  EXPECT_EQ(mixer_->stream_status(first), platform::kSoundPlaying);
  // The file's end reaches the main thread and the next file of the folder plays.
  PlayFor(1.0);
  EXPECT_TRUE(log_.Contains("AUDIO Loading music track: ..\\jukebox\\b.mp3"));
  EXPECT_EQ(mixer_->stream_status(sound.JukeboxStream()), platform::kSoundPlaying);
  // An emptied folder switches it off for good.
  std::filesystem::remove_all(folder_.Path("jukebox"));
  PlayFor(1.0);
  EXPECT_FALSE(sound.IsJukeboxOn());
  EXPECT_EQ(sound.JukeboxStream(), 0);
}

TEST_F(SoundTest, CorruptAndTruncatedFilesAreRefusedAndLogged) {
  const std::string wav = MakeWav(1000);
  // The header still announces 1000 frames while the last 100 bytes are gone, so the length must
  // be checked against the data really present.
  Write("game/sounds/cut.wav", wav.substr(0, wav.size() - 100));
  Write("game/sounds/Comp_bad.mp3", std::string(4000, '\x5a'));
  Write("game/sounds/Comp_cut.mp3", test_support::ReadFixture("sounds/tone_short.mp3").substr(0, 30));
  Write("music/track_2.mp3", std::string(100, '\0'));
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  sound.PlayOnce("cut");
  EXPECT_TRUE(log_.Contains("AUDIO PlayOnce set_named_sample_file:"));
  // A refused sample must leave the handle idle, free for the next effect.
  EXPECT_EQ(Status(sound.EffectHandle(0)), platform::kSoundDone);
  sound.PlayOnce("cut");  // the same refusal again, from the cache
  sound.PlayVoiceOver("Comp_bad", 127);
  EXPECT_TRUE(log_.Contains("AUDIO PlayVoiceOver set_named_sample_file:"));
  EXPECT_EQ(sound.CurrentVoiceOver(), nullptr);
  sound.PlayVoiceOverNow("Comp_cut");
  EXPECT_EQ(sound.CurrentImmediateVoiceOver(), nullptr);
  sound.PlayMusic("track_2");
  EXPECT_TRUE(log_.Contains("AUDIO Cant load music stream ..\\music\\track_2.mp3"));

  // Loading succeeds because the file can be read; the refusal only shows when Start binds the
  // sample to a voice.
  SoundObject* object = sound.LoadSound("cut");
  ASSERT_NE(object, nullptr);
  object->Start(false);
  EXPECT_TRUE(log_.Contains("AUDIO SoundObject::Start set_named_sample_file:"));
  EXPECT_TRUE(object->active) << "it tries again on a later frame";
  // The object returned by LoadSound belongs to the caller.
  delete object;
  // No result is compared here. Mixing must simply still run after the refused samples and the
  // deleted object.
  Render(4000);
}

TEST_F(SoundTest, WithoutAnOutputDeviceTheClientRunsSilent) {
  // SDL takes its audio driver from this variable, so an unknown name makes opening the output
  // fail on any machine. It has to be set before the manager is created.
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  // False reports that there is no sound, but the manager exists all the same, so callers can go
  // on using GlobalSoundManager without a check.
  EXPECT_FALSE(CreateGlobalSoundManager());
  EXPECT_TRUE(log_.Contains("AUDIO: GlobalSoundManager->_AudioEnabled: 0"));
  EXPECT_TRUE(log_.Contains("AUDIO Startup:"));
  CSoundManager& sound = *GlobalSoundManager;
  EXPECT_FALSE(sound.IsStarted());
  sound.PlayEffect(1);
  sound.PlayVoiceOver("Comp_short", 127);
  sound.PlayVoiceOverNow("Comp_short");
  sound.PlayMusicTrack(2);
  sound.Update(0, 0);
  sound.SetSoundVolume(40);
  EXPECT_EQ(sound.GetSoundVolume(), 40) << "the stored value is kept without sound";
  EXPECT_EQ(sound.LoadEffect(1), nullptr);
  EXPECT_EQ(sound.GetFreeSampleHandle(), 0);
  EXPECT_FALSE(sound.IsVoiceOverPlaying());
  EXPECT_FALSE(sound.Shutdown());
  // The result is false because nothing had been started, yet the manager is still removed and the
  // global pointer cleared.
  EXPECT_FALSE(CSoundManager::ShutdownSoundSystem());
  EXPECT_EQ(GlobalSoundManager, nullptr);
  EXPECT_FALSE(CSoundManager::ShutdownSoundSystem()) << "without a manager";
}

TEST_F(SoundTest, AManagerWithAudioDisabledDoesNotStart) {
  // Constructed directly, a manager has audio disabled, and Startup then refuses before it touches
  // the output.
  CSoundManager sound;
  EXPECT_FALSE(sound.Startup());
  EXPECT_TRUE(log_.Contains("AUDIO: Audio disabled, not initializing sound system."));
}

}  // namespace
