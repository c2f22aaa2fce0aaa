/*
 * Decodes MP3 data through mpg123 into signed 16-bit samples, either whole from memory or piece by
 * piece from a file. Both ways get their handle from NewHandle(), which limits the output
 * encoding, and check the layout with TakeFormat() before samples are used. decode_mp3() feeds all
 * bytes and loops until the decoder wants more, while Mp3Stream keeps its handle open between
 * reads. decode_sound() picks the WAV or MP3 reader by the kind it is given.
 */
#include <mpg123.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/mp3_stream.h"
#include "platform/pcm_sound.h"

namespace platform {

namespace {

void InitialiseOnce() {
  // Sets the library up once for the process, even when several threads ask for their first handle
  // together.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// A decoder handle that gives out 16-bit signed samples at the file's own rate.
mpg123_handle* NewHandle(std::string& error) {
  InitialiseOnce();
  int code = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &code);
  if (!handle) {
    error = std::string("decoder: ") + mpg123_plain_strerror(code);
    return nullptr;
  }
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Clears the accepted formats, then allows 16-bit mono and stereo at each rate the library
  // lists. With no other encoding allowed, the samples can be copied straight into int16_t
  // storage.
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return handle;
}

// Reads the handle's output format once it is known; false for a layout the mixer cannot play.
bool TakeFormat(mpg123_handle* handle, int& rate, int& channels, std::string& error) {
  long r = 0;
  int c = 0;
  int encoding = 0;
  // rate and channels are written only on success, so a refused format leaves the caller's values
  // as they were.
  if (mpg123_getformat(handle, &r, &c, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16 || c < 1 ||
      c > 2 || r < 1000) {
    error = "unsupported MPEG audio format";
    return false;
  }
  rate = static_cast<int>(r);
  channels = c;
  return true;
}

}  // namespace

bool decode_mp3(const uint8_t* data, size_t size, PcmSound& out, std::string& error, size_t max_frames) {
  out = PcmSound{};
  if (!data || size == 0) {
    error = "empty file";
    return false;
  }
  mpg123_handle* handle = NewHandle(error);
  if (!handle) return false;
  if (mpg123_open_feed(handle) != MPG123_OK) {
    error = std::string("decoder: ") + mpg123_strerror(handle);
    mpg123_delete(handle);
    return false;
  }
  // The whole file is fed at once; the decoder reads only inside it.
  int code = mpg123_feed(handle, data, size);
  unsigned char buffer[16384];
  bool ok = code == MPG123_OK;
  while (ok) {
    size_t done = 0;
    code = mpg123_read(handle, buffer, sizeof buffer, &done);
    if (code == MPG123_NEW_FORMAT) {
      // channels is 0 until the first format is taken, so a second format report finds it set and
      // is refused: one PcmSound has a single rate and layout. If TakeFormat() fails instead,
      // channels is still 0 and its own error text stands.
      if (out.channels != 0 || !TakeFormat(handle, out.rate, out.channels, error)) {
        if (out.channels != 0) error = "format changes inside the file";
        ok = false;
      }
      continue;
    }
    // Samples are stored before the code is judged, because the call that reports the end can also
    // deliver the last ones.
    if (done > 0 && out.channels > 0) {
      const size_t samples = done / sizeof(int16_t);
      const size_t before = out.samples.size();
      out.samples.resize(before + samples);
      std::memcpy(out.samples.data() + before, buffer, samples * sizeof(int16_t));
      // Checked after each buffer, so at most 16384 bytes (4096 stereo frames) are decoded past
      // the limit before the sound is refused.
      if (out.frames() > max_frames) {
        error = "sound is too long";
        ok = false;
      }
    }
    if (code == MPG123_NEED_MORE || code == MPG123_DONE) break;  // every byte given was used
    if (code != MPG123_OK) {
      error = std::string("decoder: ") + mpg123_strerror(handle);
      ok = false;
    }
  }
  mpg123_delete(handle);
  if (ok && (out.channels == 0 || out.frames() == 0)) {
    error = "no MPEG audio frames";
    ok = false;
  }
  // A failure part way leaves no partial sound: the caller gets either the whole sound or an empty
  // one.
  if (!ok) out = PcmSound{};
  return ok;
}

bool decode_sound(const char* kind, const uint8_t* data, size_t size, PcmSound& out, std::string& error) {
  // A null kind matches nothing and falls through to the error.
  auto is = [kind](const char* name) { return kind && strcasecmp(kind, name) == 0; };
  if (is(".wav")) return decode_wav(data, size, out, error);
  if (is(".mp3")) return decode_mp3(data, size, out, error);
  error = std::string("unknown sound kind ") + (kind ? kind : "(none)");
  return false;
}

Mp3Stream::~Mp3Stream() { close(); }

void Mp3Stream::close() {
  if (handle_) {
    mpg123_close(handle_);
    mpg123_delete(handle_);
    handle_ = nullptr;
  }
}

bool Mp3Stream::open(const char* path, std::string& error) {
  // The old stream is closed before the new path is checked, so a failed open leaves nothing
  // playing.
  close();
  if (!path || !file_exists(path)) {
    error = std::string("no file ") + (path ? path : "(none)");
    return false;
  }
  handle_ = NewHandle(error);
  if (!handle_) return false;
  const std::string native = native_path(path);
  if (mpg123_open(handle_, native.c_str()) != MPG123_OK) {
    error = std::string("decoder: ") + mpg123_strerror(handle_);
    close();
    return false;
  }
  // The first frame tells the format (the decoder parses up to it); a file without one is refused
  // here.
  if (!TakeFormat(handle_, rate_, channels_, error)) {
    // Replaces the text from TakeFormat(), so a layout it refuses is reported with this message
    // too.
    error = "no MPEG audio frames";
    close();
    return false;
  }
  return true;
}

size_t Mp3Stream::read(int16_t* out, size_t frames) {
  if (!handle_ || frames == 0) return 0;
  // open() has accepted only one or two channels, so this is 2 or 4 bytes and the division below
  // is never by zero.
  const size_t bytes_per_frame = sizeof(int16_t) * static_cast<size_t>(channels_);
  size_t total = 0;
  while (total < frames) {
    size_t done = 0;
    int code = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + total * channels_),
                           (frames - total) * bytes_per_frame, &done);
    // Counted before the code is looked at, so frames delivered along with an end or error code
    // are still returned.
    total += done / bytes_per_frame;
    if (code == MPG123_NEW_FORMAT) {
      int rate = 0;
      int channels = 0;
      std::string ignored;
      // A change of layout inside the file ends the stream rather than mixing garbage.
      if (!TakeFormat(handle_, rate, channels, ignored) || rate != rate_ || channels != channels_) break;
      continue;
    }
    if (code != MPG123_OK) break;  // done, or data that cannot be decoded
    // Without this, a decoder that answers OK but gives no bytes would keep the loop running for
    // ever.
    if (done == 0) break;
  }
  return total;
}

// mpg123_seek() answers the new position, or a negative number on failure; with no file open the
// answer is false.
bool Mp3Stream::rewind() { return handle_ && mpg123_seek(handle_, 0, SEEK_SET) >= 0; }

}  // namespace platform
