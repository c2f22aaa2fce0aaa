/*
 * Checks the WAV and MP3 decoders and the mixer that plays their output, mostly without a sound
 * device. Generated WAV bytes are decoded into a shared sound and bound to a voice, and the test
 * pulls frames out by calling render itself, so mixer time advances only by the frame counts asked
 * for. That makes end points, loop wraps and positions exact numbers. Streams take the other path,
 * opened by file name from a temporary folder. Only the last test opens a real output, and there
 * the device does the pulling while the test waits.
 */
#include "platform/audio_mixer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/pcm_sound.h"
#include "support/temp_folder.h"
#include "support/wav_builder.h"

using platform::AudioMixer;
using platform::PcmSound;
using test_support::MakeWav;

namespace {

// The result points into the string's own storage, so the string has to outlive every use of it.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Uses EXPECT because ASSERT needs a function returning void; a failed decode is therefore
// recorded, and the caller still gets the sound object.
std::shared_ptr<const PcmSound> Decoded(const std::string& wav) {
  auto sound = std::make_shared<PcmSound>();
  std::string error;
  EXPECT_TRUE(platform::decode_wav(Bytes(wav), wav.size(), *sound, error)) << error;
  return sound;
}

// Output is interleaved stereo, two samples a frame: frame n has its left sample at out[2n] and
// its right at out[2n + 1]. Each call also moves the playing voices on, so successive calls hear
// successive parts of a sound.
std::vector<int16_t> Render(AudioMixer& mixer, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  mixer.render(out.data(), frames);
  return out;
}

TEST(WavReader, ReadsSixteenAndEightBitPcm) {
  PcmSound sound;
  std::string error;
  const std::string mono16 = MakeWav(100, -1234);
  ASSERT_TRUE(platform::decode_wav(Bytes(mono16), mono16.size(), sound, error)) << error;
  EXPECT_EQ(sound.rate, 22050);
  EXPECT_EQ(sound.channels, 1);
  ASSERT_EQ(sound.frames(), 100u);
  EXPECT_EQ(sound.samples[99], -1234);

  // Decodes into the sound that still holds the 100 mono frames, so the counts below also show
  // that a decode replaces old contents. Unsigned 8-bit samples are centred on 0x80: 0xc0 - 0x80 =
  // 0x40, which becomes 0x4000 at 16 bits. Sample 19 is the right side of the tenth frame.
  const std::string stereo8 = MakeWav(10, 0x4000, 2, 8, 11025);
  ASSERT_TRUE(platform::decode_wav(Bytes(stereo8), stereo8.size(), sound, error)) << error;
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.rate, 11025);
  ASSERT_EQ(sound.frames(), 10u);
  EXPECT_EQ(sound.samples[19], 0x4000);  // 8-bit 0xc0 widened
}

TEST(WavReader, SkipsOtherChunksWithTheirPadding) {
  // The inserted chunk is 12 bytes: a 4-byte tag, a size of 3, three data bytes and one pad byte
  // the size does not count. A reader that ignored the pad would look for the format chunk one
  // byte early. The explicit length keeps the embedded zero bytes in the string.
  std::string wav = MakeWav(4, 7);
  // An odd-sized chunk between the header and the format chunk, padded to an even length.
  wav.insert(12, std::string("LIST\x03\0\0\0abc\0", 12));
  PcmSound sound;
  std::string error;
  ASSERT_TRUE(platform::decode_wav(Bytes(wav), wav.size(), sound, error)) << error;
  EXPECT_EQ(sound.frames(), 4u);
  EXPECT_EQ(sound.samples[3], 7);
}

TEST(WavReader, RefusesTruncatedAndCorruptFiles) {
  // The patches below rely on the plain 44-byte header: format chunk size at 16, format code at
  // 20, block size at 32, data tag at 36, data size at 40.
  const std::string good = MakeWav(64);
  std::string huge_chunk = good;
  huge_chunk[40] = huge_chunk[41] = huge_chunk[42] = huge_chunk[43] = '\xff';  // data size 0xffffffff
  std::string float_format = good;
  float_format[20] = 3;
  std::string bad_block = good;
  // One frame of 16-bit mono takes 2 bytes, so a block size of 3 contradicts the other fields.
  bad_block[32] = 3;
  std::string no_data = good.substr(0, 36);
  std::string wild_fmt_size = good;
  // Only the lowest and highest bytes change, giving a size of 0x7f0000f0: still positive as a
  // signed 32-bit number, yet far past the end of the file.
  wild_fmt_size[16] = '\xf0';
  wild_fmt_size[19] = '\x7f';
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated data", good.substr(0, good.size() - 10)},
      {"header only", good.substr(0, 11)},
      {"data size past the end", huge_chunk},
      {"format chunk size past the end", wild_fmt_size},
      {"float samples", float_format},
      {"block size that does not fit the layout", bad_block},
      {"no data chunk", no_data},
      {"not RIFF", std::string("RIFX") + good.substr(4)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    // A fresh sound for each case, so that zero frames afterwards means the refused decode left
    // nothing behind.
    PcmSound sound;
    std::string error;
    EXPECT_FALSE(platform::decode_wav(Bytes(c.bytes), c.bytes.size(), sound, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(sound.frames(), 0u) << c.what;
  }
}

TEST(Mp3Decoder, DecodesAFileWholeAndRefusesWhatIsNotMpegAudio) {
  const std::string mp3 = test_support::ReadFixture("sounds/tone_short.mp3");
  ASSERT_FALSE(mp3.empty());
  PcmSound sound;
  std::string error;
  // The upper-case extension shows that the decoder is chosen without regard to case.
  ASSERT_TRUE(platform::decode_sound(".MP3", Bytes(mp3), mp3.size(), sound, error)) << error;
  EXPECT_EQ(sound.rate, 22050);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_GT(sound.frames(), 22050u / 10);  // 0.15 s of tone, with the encoder's padding

  // A file cut short decodes what it holds, or is refused; it is never read past its end.
  const std::string cut = mp3.substr(0, mp3.size() / 3);
  if (platform::decode_mp3(Bytes(cut), cut.size(), sound, error)) {
    EXPECT_LT(sound.frames(), 22050u / 10);
  }

  std::string garbage(2000, '\0');
  // A fixed pattern, the same on every run. Each byte is 37 more than the one before, so 0xff is
  // always followed by 0x24, and the eleven set bits that begin an MPEG audio frame never occur.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  EXPECT_FALSE(platform::decode_mp3(Bytes(garbage), garbage.size(), sound, error));
  EXPECT_FALSE(error.empty());
  // These are the bytes that decoded above; only the extension differs, so the extension alone
  // causes the refusal.
  EXPECT_FALSE(platform::decode_sound(".ogg", Bytes(mp3), mp3.size(), sound, error));
}

TEST(AudioMixer, VolumeAndPanScaleEachSide) {
  AudioMixer mixer(22050);
  const int voice = mixer.allocate_voice();
  ASSERT_NE(voice, 0);
  ASSERT_TRUE(mixer.set_voice_sound(voice, Decoded(MakeWav(1000, 10000))));
  // Volume runs to 127 and pan 64 is the centre, where both sides keep full level; moving to one
  // end silences the other side. Volume 63 gives 10000 × 63 / 127 ≈ 4961, and the tolerance of 2
  // leaves room for rounding.
  struct Case {
    int volume, pan, left, right;
  } cases[] = {{127, 64, 10000, 10000}, {127, 0, 10000, 0}, {127, 127, 0, 10000}, {63, 64, 4961, 4961}, {0, 64, 0, 0}};
  for (const Case& c : cases) {
    mixer.set_voice_volume(voice, c.volume);
    mixer.set_voice_pan(voice, c.pan);
    mixer.start_voice(voice);
    auto out = Render(mixer, 8);
    // Samples 6 and 7 are the left and right of the fourth frame.
    EXPECT_NEAR(out[6], c.left, 2) << c.volume << "/" << c.pan;
    EXPECT_NEAR(out[7], c.right, 2) << c.volume << "/" << c.pan;
  }
}

TEST(AudioMixer, VoicesAddUpAndClipInsteadOfWrapping) {
  AudioMixer mixer(22050);
  for (int i = 0; i < 4; ++i) {
    int voice = mixer.allocate_voice();
    ASSERT_TRUE(mixer.set_voice_sound(voice, Decoded(MakeWav(100, 10000))));
    mixer.start_voice(voice);
  }
  // Four voices sum to 40000, which would wrap to -25536 in 16 bits; the mix has to stop at 32767.
  auto out = Render(mixer, 4);
  EXPECT_EQ(out[0], 32767);
}

// A voice of n frames played count times ends after n × count output frames and tells so once.
TEST(AudioMixer, LoopCountsEndAfterTheirPassesAndNotifyOnce) {
  // A loop count of 0 means endless.
  struct Case {
    int loop_count;
    int frames_until_done;  // -1: still playing after 5000 frames
  } cases[] = {{1, 100}, {3, 300}, {0, -1}};
  for (const Case& c : cases) {
    AudioMixer mixer(22050);
    std::atomic<int> notices{0};
    // The hook is a plain function with a user pointer, so the lambda captures nothing and reaches
    // the counter through its argument.
    mixer.set_notice_hook([](void* n) { ++*static_cast<std::atomic<int>*>(n); }, &notices);
    const int voice = mixer.allocate_voice();
    ASSERT_TRUE(mixer.set_voice_sound(voice, Decoded(MakeWav(100))));
    mixer.set_voice_loop_count(voice, c.loop_count);
    mixer.start_voice(voice);
    EXPECT_EQ(mixer.voice_status(voice), platform::kSoundPlaying);
    if (c.frames_until_done < 0) {
      Render(mixer, 5000);
      EXPECT_EQ(mixer.voice_status(voice), platform::kSoundPlaying);
      EXPECT_EQ(notices, 0);
      continue;
    }
    // Rendering exactly up to the last frame leaves the voice playing. The end is noticed by the
    // next render, which finds nothing left, marks the voice done and sends the notice.
    auto out = Render(mixer, c.frames_until_done);
    EXPECT_EQ(out.back(), 10000) << "the last frame still sounds";
    EXPECT_EQ(mixer.voice_status(voice), platform::kSoundPlaying);
    out = Render(mixer, 10);
    EXPECT_EQ(mixer.voice_status(voice), platform::kSoundDone) << c.loop_count;
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(notices, 1);
    Render(mixer, 100);
    EXPECT_EQ(notices, 1) << "an ended voice tells only once";
  }
}

TEST(AudioMixer, ALoopBlockRepeatsTheFirstPartAndTheLastPassPlaysToTheEnd) {
  AudioMixer mixer(22050);
  const int voice = mixer.allocate_voice();
  ASSERT_TRUE(mixer.set_voice_sound(voice, Decoded(MakeWav(1000))));
  mixer.set_voice_loop_block(voice, 0, 100);
  mixer.set_voice_loop_count(voice, 0);
  mixer.start_voice(voice);
  // 20 × 37 = 740 frames, and since 37 does not divide 100 the wraps fall inside a render call.
  // The voice ends up at position 740 mod 100 = 40.
  for (int i = 0; i < 20; ++i) {
    Render(mixer, 37);
    EXPECT_LT(mixer.voice_position(voice), 100);
  }
  // Stopping the loop (count 1) lets the voice run on through the rest of the sound.
  mixer.set_voice_loop_count(voice, 1);
  // From position 40 this reaches 940 of 1000 frames, so the voice is still playing; the 200 after
  // it run past the end.
  Render(mixer, 900);
  EXPECT_EQ(mixer.voice_status(voice), platform::kSoundPlaying);
  Render(mixer, 200);
  EXPECT_EQ(mixer.voice_status(voice), platform::kSoundDone);
}

TEST(AudioMixer, PlaybackRateAndTheSoundsOwnRateSetTheSpeed) {
  AudioMixer mixer(22050);
  const int fast = mixer.allocate_voice();
  const int slow = mixer.allocate_voice();
  ASSERT_TRUE(mixer.set_voice_sound(fast, Decoded(MakeWav(1000, 100, 1, 16, 44100))));
  ASSERT_TRUE(mixer.set_voice_sound(slow, Decoded(MakeWav(1000))));
  EXPECT_EQ(mixer.voice_rate(fast), 44100);
  // 1000 frames at 22050 a second last 45.35 ms, cut to 45.
  EXPECT_EQ(mixer.voice_length_ms(slow), 45);
  // Binding gave the voice its sound's own rate, so a different rate is set after the binding.
  mixer.set_voice_rate(slow, 11025);
  mixer.start_voice(fast);
  mixer.start_voice(slow);
  // The 44100 sound uses two source frames per output frame and is spent after 500, with two more
  // to notice the end. The slowed voice uses half a frame each time: 502 / 2 = 251.
  Render(mixer, 502);
  EXPECT_EQ(mixer.voice_status(fast), platform::kSoundDone);
  EXPECT_EQ(mixer.voice_position(slow), 251);
  mixer.set_voice_rate(slow, -5);  // held to the lowest rate
  EXPECT_EQ(mixer.voice_rate(slow), AudioMixer::kMinRate);
}

TEST(AudioMixer, HandlesRunOutAndBadHandlesAreRefused) {
  AudioMixer mixer(22050);
  std::vector<int> voices;
  // Allocation returns 0 once every voice is taken, so 0 is never a valid handle.
  for (int v; (v = mixer.allocate_voice()) != 0;) voices.push_back(v);
  EXPECT_EQ(voices.size(), static_cast<size_t>(AudioMixer::kVoices));
  mixer.release_voice(voices[5]);
  EXPECT_EQ(mixer.voice_status(voices[5]), platform::kSoundFree);
  // The released voice is the only free one, so its handle has to come back.
  EXPECT_EQ(mixer.allocate_voice(), voices[5]);
  EXPECT_EQ(mixer.voice_status(0), platform::kSoundFree);
  EXPECT_EQ(mixer.voice_status(AudioMixer::kVoices + 1), platform::kSoundFree);
  EXPECT_FALSE(mixer.set_voice_sound(-3, Decoded(MakeWav(10))));
  EXPECT_FALSE(mixer.set_voice_sound(voices[0], nullptr));
  mixer.start_voice(voices[1]);  // nothing bound: stays done
  EXPECT_EQ(mixer.voice_status(voices[1]), platform::kSoundDone);
}

class MixerStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("music/tone.mp3", test_support::ReadFixture("sounds/tone_short.mp3"));
    folder_.Write("music/junk.mp3", std::string(3000, 'x'));
  }
  // Declared before the mixer so that it is destroyed after it: the mixer and its streams are gone
  // before the folder is.
  test_support::TempWorkingFolder folder_;
  AudioMixer mixer_{22050};
};

TEST_F(MixerStreams, AStreamPlaysItsFileThroughAndLoopsWhenAsked) {
  std::string error;
  // The file was written as music/tone.mp3, so opening it also proves that backslashes and
  // different letter case still find it.
  const int stream = mixer_.open_stream("MUSIC\\Tone.mp3", error);
  ASSERT_NE(stream, 0) << error;
  EXPECT_EQ(mixer_.stream_status(stream), platform::kSoundStopped);
  Render(mixer_, 4000);
  EXPECT_EQ(mixer_.stream_status(stream), platform::kSoundStopped) << "an opened stream waits";
  mixer_.pause_stream(stream, false);
  auto out = Render(mixer_, 3000);  // past the encoder's lead-in
  int loudest = 0;
  for (int16_t s : out) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  EXPECT_GT(loudest, 8000) << "the tone reached the output";
  // One second, far longer than the 0.15 s tone, so a stream played once must have ended.
  Render(mixer_, 22050);
  EXPECT_EQ(mixer_.stream_status(stream), platform::kSoundDone);

  // The stream has finished but is still open, so it can be given a new loop count and started
  // again.
  mixer_.set_stream_loop_count(stream, 0);
  mixer_.start_stream(stream);
  Render(mixer_, 22050);
  EXPECT_EQ(mixer_.stream_status(stream), platform::kSoundPlaying) << "an endless stream runs on past its end";
  mixer_.pause_stream(stream, true);
  EXPECT_EQ(mixer_.stream_status(stream), platform::kSoundStopped);
  out = Render(mixer_, 100);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0) << "a paused stream is silent";
  mixer_.close_stream(stream);
  EXPECT_EQ(mixer_.stream_status(stream), platform::kSoundFree);
}

TEST_F(MixerStreams, MissingAndCorruptFilesDoNotOpen) {
  std::string error;
  EXPECT_EQ(mixer_.open_stream("music\\none.mp3", error), 0);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(mixer_.open_stream("music\\junk.mp3", error), 0);
  EXPECT_FALSE(error.empty());
}

// The disk driver writes what the device plays to a file: a played sample reaches the output.
TEST(AudioOutput, APlayedSampleReachesTheDevice) {
  test_support::TempWorkingFolder folder;
  const std::string file = folder.Path("out.raw").string();
  // Both variables have to be set before the output opens, because SDL reads them when it starts
  // its audio driver.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  AudioMixer mixer(22050);
  std::string error;
  ASSERT_TRUE(mixer.open_output(error)) << error;
  EXPECT_EQ(mixer.output_driver(), "disk");
  const int voice = mixer.allocate_voice();
  ASSERT_TRUE(mixer.set_voice_sound(voice, Decoded(MakeWav(2205, 12345))));
  mixer.start_voice(voice);
  auto found = [&] {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // The bytes go through uint8_t because a negative char would be sign-extended and spoil the
      // other half of the sample. Low byte first, 0x39 and 0x30 make 0x3039 = 12345.
      int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
      if (s == 12345) return true;
    }
    return false;
  };
  // The sound lasts only 0.1 s; the deadline keeps a stalled device from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mixer.voice_status(voice) == platform::kSoundPlaying && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(mixer.voice_status(voice), platform::kSoundDone);
  // Closed before the file is read, so the device is no longer writing to it.
  mixer.close_output();
  EXPECT_TRUE(found());
  // The environment belongs to the whole process, so later tests would otherwise open the disk
  // driver too.
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
