#pragma once
// An MP3 file decoded piece by piece as it plays, so that long music is never held decoded whole.
#include <cstddef>
#include <cstdint>
#include <string>

struct mpg123_handle_struct;

namespace platform {

class Mp3Stream {
 public:
  Mp3Stream() = default;
  ~Mp3Stream();
  Mp3Stream(const Mp3Stream&) = delete;
  Mp3Stream& operator=(const Mp3Stream&) = delete;

  // Opens a file (a Windows-style path) and decodes its first frame to learn the format; false,
  // with the reason, when the file is missing or is not MPEG audio.
  bool open(const char* path, std::string& error);
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Decodes up to `frames` frames into `out` (interleaved 16-bit); answers the frames written, 0 at
  // the end of the file or at data that cannot be decoded.
  size_t read(int16_t* out, size_t frames);
  // Back to the first frame; false when the file cannot be read again.
  bool rewind();

 private:
  void close();
  ::mpg123_handle_struct* handle_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
};

}  // namespace platform
