/*
 * Turns a RIFF WAVE image held in memory into 16-bit samples. One pass over the chunks remembers
 * where the format and data bodies lie, in whichever order they come; only then are the format
 * fields checked and the samples converted, so nothing is allocated for a rejected file.
 */
#include <cstring>

#include "platform/pcm_sound.h"

namespace platform {

namespace {

// Built byte by byte, so neither alignment nor host byte order matters; the casts keep a top byte
// of 128 or more from overflowing int.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Clears `out` first, so a failure leaves it empty; `error` is written only on failure.
bool decode_wav(const uint8_t* data, size_t size, PcmSound& out, std::string& error) {
  out = PcmSound{};
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  // The RIFF size may claim less or more than the file holds; the chunks are walked inside the
  // bytes that are really there.
  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  const uint8_t* pcm = nullptr;
  uint32_t pcm_size = 0;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint8_t* chunk = data + at;
    const uint32_t length = Le32(chunk + 4);
    const size_t body = at + 8;
    // Subtracting cannot wrap because the loop condition gives body <= size.
    if (length > size - body) {
      error = "chunk runs past the end of the file (truncated)";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !fmt) {
      fmt = data + body;
      fmt_size = length;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !pcm) {
      pcm = data + body;
      pcm_size = length;
    }
    // A length of 5 advances by 6.
    at = body + length + (length & 1u);  // chunks are padded to an even length
  }
  if (!fmt || fmt_size < 16) {
    error = "no format chunk";
    return false;
  }
  if (!pcm) {
    error = "no data chunk";
    return false;
  }
  const uint16_t format = Le16(fmt);
  const uint16_t channels = Le16(fmt + 2);
  const uint32_t rate = Le32(fmt + 4);
  const uint16_t block = Le16(fmt + 12);
  const uint16_t bits = Le16(fmt + 14);
  if (format != 1) {
    error = "unsupported sample format " + std::to_string(format);
    return false;
  }
  // The block check also rules out a zero divisor below: 16-bit stereo must give 2 * 2 = 4.
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1000 || rate > 192000 ||
      block != channels * (bits / 8)) {
    error = "unsupported PCM layout";
    return false;
  }
  // A trailing partial frame is dropped: 10 bytes in blocks of 4 give 2 frames.
  const size_t frames = pcm_size / block;
  if (frames == 0) {
    error = "no samples";
    return false;
  }
  out.rate = static_cast<int>(rate);
  out.channels = channels;
  out.samples.resize(frames * channels);
  if (bits == 16) {
    for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(Le16(pcm + 2 * i));
  } else {
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>((pcm[i] - 128) << 8);
  }
  return true;
}

}  // namespace platform
