// Sound files come from archives and folders the player can change: decoding any bytes as WAV and
// as MP3 must stay inside them, and a sound that decodes must mix without reading past its samples.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/pcm_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::AudioMixer mixer(22050);
  static const int voice = mixer.allocate_voice();
  for (const char* kind : {".wav", ".mp3"}) {
    auto sound = std::make_shared<platform::PcmSound>();
    std::string error;
    if (!platform::decode_sound(kind, data, size, *sound, error)) continue;
    if (!mixer.set_voice_sound(voice, sound)) continue;
    // Loop a block taken from the data, at a rate taken from the data, for a short while.
    const int64_t frames = static_cast<int64_t>(sound->frames());
    mixer.set_voice_loop_block(voice, size > 0 ? data[0] % (frames + 1) : 0, size > 1 ? data[1] * 7 - 1 : -1);
    mixer.set_voice_loop_count(voice, size > 2 ? data[2] % 4 : 1);
    mixer.set_voice_rate(voice, size > 3 ? data[3] * 1000 : 22050);
    mixer.start_voice(voice);
    std::vector<int16_t> out(2 * 4096);
    mixer.render(out.data(), 4096);
    mixer.end_voice(voice);
  }
  return 0;
}
