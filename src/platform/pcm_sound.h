#pragma once
// Decoded sound for the mixer, and the readers that make it from the bytes of a sound file: WAV
// (RIFF, PCM) and MP3 (any MPEG audio layer). Both read only inside the bytes they are given and
// refuse truncated or corrupt files with a reason instead of reading past the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Signed 16-bit samples, interleaved when stereo.
struct PcmSound {
  int rate = 0;      // frames per second
  int channels = 0;  // 1 or 2
  std::vector<int16_t> samples;
  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// The sample formats the mixer plays: 8-bit unsigned or 16-bit signed PCM, one or two channels,
// 1000 to 192000 frames per second.
bool decode_wav(const uint8_t* data, size_t size, PcmSound& out, std::string& error);

// An MP3 decoded whole, at most `max_frames` frames (a guard against a file that claims to be
// endless).
bool decode_mp3(const uint8_t* data, size_t size, PcmSound& out, std::string& error,
                size_t max_frames = 10u * 60u * 48000u);

// A sound file's bytes by its kind, ".wav" or ".mp3" (case-insensitive).
bool decode_sound(const char* kind, const uint8_t* data, size_t size, PcmSound& out, std::string& error);

}  // namespace platform
