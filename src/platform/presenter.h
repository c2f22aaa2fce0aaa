#pragma once
// Presenting: what shows a video device's primary surface. A presenter takes each finished frame
// (the primary's pixels and the device's gamma ramp); the game window is one (SDL, or in memory
// when headless), the PNG presenter writes frames to a file, and the null presenter only counts
// them. Frames are paced to the display's vertical blank, 60 per second, by a FramePacer
// (KORVAN_FRAME_RATE sets another rate: display_frame_rate).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace platform {

// Output levels per input level for red, green and blue, 0..65535 (the high byte is what shows).
struct GammaRamp {
  std::array<uint16_t, 256> red{};
  std::array<uint16_t, 256> green{};
  std::array<uint16_t, 256> blue{};

  static GammaRamp identity();
  bool is_identity() const;
  // Whether every level shows as itself: the high byte of each entry is its own index (a ramp
  // built as level x 256 changes nothing on the screen, though it is not the identity's x 257).
  bool shows_levels_unchanged() const;
  bool operator==(const GammaRamp&) const = default;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows a frame; `gamma` is null when the ramp is the identity.
  virtual void show(const Surface& frame, const GammaRamp* gamma) = 0;
  // The device changed its screen: a display mode (full screen) or back to the desktop.
  virtual void set_screen(int /*width*/, int /*height*/, bool /*full_screen*/) {}
};

// Converts a frame to 8-bit red, green, blue triples, row after row, through the gamma ramp
// (null: none). 8-bit frames use their palette (without one, the byte is read as 3-3-2 bits).
void frame_to_rgb888(const Surface& frame, const GammaRamp* gamma, std::vector<uint8_t>& out);
// The same as RGB565 words, row after row without padding.
void frame_to_rgb565(const Surface& frame, const GammaRamp* gamma, std::vector<uint16_t>& out);

// The display's refresh that devices pace their frames to: KORVAN_FRAME_RATE when it holds a whole
// number from 1 to 1000 and nothing else, else 60. A display without a refresh of its own (the
// headless window, Xvfb) shows whatever comes; the end-to-end tests run the client at a lower rate
// there, so that each client they start takes less of the machine's processor.
int display_frame_rate();

// Waits for the display's vertical blank: successive waits return at most `rate` times per second.
// A wait that comes late returns at once and the next blank is counted from then.
class FramePacer {
 public:
  using Now = std::function<int64_t()>;          // microseconds, monotonic
  using Sleep = std::function<void(int64_t us)>;  // sleeps that many microseconds
  explicit FramePacer(int rate = 60);
  FramePacer(int rate, Now now, Sleep sleep);

  // 0 switches pacing off (benchmarks).
  void set_rate(int per_second) { rate_ = per_second; }
  int rate() const { return rate_; }
  void wait();

 private:
  int rate_;
  Now now_;
  Sleep sleep_;
  int64_t last_ = INT64_MIN;
};

// Shows nothing; counts the frames.
class NullPresenter : public Presenter {
 public:
  void show(const Surface&, const GammaRamp*) override { ++frames_; }
  long frames() const { return frames_; }

 private:
  long frames_ = 0;
};

// Writes every frame (through the gamma ramp) as an 8-bit RGB PNG file at `path`, replacing the
// one before.
class PngPresenter : public Presenter {
 public:
  explicit PngPresenter(std::string path) : path_(std::move(path)) {}
  void show(const Surface& frame, const GammaRamp* gamma) override;
  long frames() const { return frames_; }
  // Whether the last frame was written.
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<uint8_t> rgb_;
  long frames_ = 0;
  bool ok_ = false;
};

// Writes width x height 8-bit RGB triples (row after row) as a PNG file; false when it cannot.
bool write_png_rgb(const char* path, int width, int height, const uint8_t* rgb);

}  // namespace platform
