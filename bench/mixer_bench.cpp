// Mixing cost of the sound output: 16 playing voices rendered for one second of 22,050 Hz stereo
// output per iteration. The counter cpu_per_audio_second is the CPU time spent per second of
// sound: the fraction of real time the mixing thread needs (below 1 keeps up).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/pcm_sound.h"

namespace {

std::shared_ptr<const platform::PcmSound> Tone(int rate, int channels, double frequency) {
  auto sound = std::make_shared<platform::PcmSound>();
  sound->rate = rate;
  sound->channels = channels;
  const int frames = rate * 3 / 2;
  sound->samples.resize(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      sound->samples[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(8000 * std::sin(2 * 3.141592653589793 * frequency * i / rate));
  return sound;
}

void BM_MixSixteenChannels(benchmark::State& state) {
  constexpr int kRate = 22050;
  platform::AudioMixer mixer(kRate);
  // Voices of the rates and layouts the game's files use, at other playback rates, pans and
  // volumes, looping endlessly so that all sixteen play throughout.
  const std::shared_ptr<const platform::PcmSound> sounds[] = {Tone(22050, 1, 440), Tone(11025, 1, 220),
                                                              Tone(44100, 2, 330), Tone(22050, 2, 550)};
  for (int i = 0; i < 16; ++i) {
    const int voice = mixer.allocate_voice();
    mixer.set_voice_sound(voice, sounds[i % 4]);
    mixer.set_voice_loop_count(voice, 0);
    mixer.set_voice_volume(voice, 40 + 5 * i);
    mixer.set_voice_pan(voice, (i * 17) % 128);
    if (i % 3 == 0) mixer.set_voice_rate(voice, sounds[i % 4]->rate * 9 / 10);
    mixer.start_voice(voice);
  }
  std::vector<int16_t> out(static_cast<size_t>(kRate) * 2);
  auto cpu_seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const double start = cpu_seconds();
  for (auto _ : state) {
    mixer.render(out.data(), kRate);
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration is one second of sound.
  state.counters["cpu_per_audio_second"] = (cpu_seconds() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MixSixteenChannels)->Unit(benchmark::kMillisecond);

}  // namespace
