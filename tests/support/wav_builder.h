#pragma once
// Small WAV files for sound tests: RIFF/WAVE with one format chunk and one data chunk.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A PCM WAV of `frames` frames whose every sample is `value` (16-bit) or `value >> 8` + 128 (8-bit).
inline std::string MakeWav(int frames, int16_t value = 10000, int channels = 1, int bits = 16, int rate = 22050) {
  std::string pcm;
  for (int i = 0; i < frames * channels; ++i) {
    if (bits == 16) PutLe(pcm, static_cast<uint16_t>(value), 2);
    else pcm.push_back(static_cast<char>((value >> 8) + 128));
  }
  std::string out = "RIFF";
  PutLe(out, static_cast<uint32_t>(36 + pcm.size()), 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, static_cast<uint32_t>(channels), 2);
  PutLe(out, static_cast<uint32_t>(rate), 4);
  PutLe(out, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  PutLe(out, static_cast<uint32_t>(channels * bits / 8), 2);
  PutLe(out, static_cast<uint32_t>(bits), 2);
  out += "data";
  PutLe(out, static_cast<uint32_t>(pcm.size()), 4);
  return out + pcm;
}

inline std::string ReadFixture(const std::string& relative) {
  std::stringstream s;
  s << std::ifstream(std::string(KORVAN_FIXTURES_DIR) + "/" + relative, std::ios::binary).rdbuf();
  return s.str();
}

}  // namespace test_support
