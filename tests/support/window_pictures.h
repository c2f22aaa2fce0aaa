#pragma once
// Screenshots of the game window on an X server for the end-to-end tests: the window's pixels as
// red, green, blue words row by row, their comparison, PPM files for a person to look at, and
// xdotool's input.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/wait_limit.h"

namespace test_support {

using Picture = std::vector<uint32_t>;

// Whether two colours differ by at most `within` in each of red, green and blue.
inline bool Near(uint32_t a, uint32_t b, int within = 12) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > within) return false;
  return true;
}

// How many pixels of two pictures of one size are not near each other.
inline int Differing(const Picture& a, const Picture& b) {
  if (a.size() != b.size()) return static_cast<int>(a.size() > b.size() ? a.size() : b.size());
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += !Near(a[i], b[i]);
  return n;
}

// How many pixels of the rectangle (x, y, width, height) of two pictures `stride` pixels wide are
// not near each other; -1 when the pictures differ in size or do not hold the rectangle.
inline int DifferingIn(const Picture& a, const Picture& b, int stride, int x, int y, int width, int height) {
  if (a.size() != b.size() || x < 0 || y < 0 || x + width > stride ||
      static_cast<size_t>(stride) * static_cast<size_t>(y + height) > a.size())
    return -1;
  int n = 0;
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column) {
      const size_t i = static_cast<size_t>(row) * static_cast<size_t>(stride) + static_cast<size_t>(column);
      n += !Near(a[i], b[i]);
    }
  return n;
}

// The window's top-left width by height pixels, into `p`; empty when the window cannot be read. A
// picture of the size already is written over in place: a screenshot of the game window is over a
// megabyte, and a fresh one for each of the many shots a wait takes costs the sanitizer build's
// allocator more than the shot itself.
inline void ShootWindowInto(Display* display, Window window, int width, int height, Picture& p) {
  XImage* image = display && window ? XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                                static_cast<unsigned>(height), AllPlanes, ZPixmap)
                                    : nullptr;
  if (!image) {
    p.clear();
    return;
  }
  // Written through a plain pointer: a push_back a pixel costs the unoptimised tests seconds a screen.
  p.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint32_t* out = p.data();
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  for (int y = 0; y < height && width > 0; ++y) {
    const char* row = image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    if (direct) {
      std::memcpy(out, row, 4 * static_cast<size_t>(width));
      for (int x = 0; x < width; ++x) out[x] &= 0xFFFFFF;
    } else {
      for (int x = 0; x < width; ++x) out[x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    out += width;
  }
  XDestroyImage(image);
}

// The window's top-left width by height pixels; empty when the window cannot be read.
inline Picture ShootWindow(Display* display, Window window, int width, int height) {
  Picture p;
  ShootWindowInto(display, window, width, height, p);
  return p;
}

// Screenshots taken by `shoot` (into the picture it is given, each over the last), 50 ms apart,
// until one of the size passes the test or `limit` has passed on the clock; the last one taken.
// The limit is time: on a loaded machine a shot and its test take long themselves, and the picture
// waited for comes late all the same.
inline Picture ShootUntil(const std::function<void(Picture&)>& shoot, size_t size,
                          const std::function<bool(const Picture&)>& test, std::chrono::milliseconds limit) {
  Picture p;
  WaitUntil(
      [&] {
        shoot(p);
        return p.size() == size && test(p);
      },
      limit.count(), 50);
  return p;
}

// The picture as a binary PPM file.
inline void SavePpm(const std::filesystem::path& path, const Picture& p, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (uint32_t c : p) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// Runs xdotool with the words; a failure fails the test.
inline void Xdotool(const std::vector<std::string>& words) {
  ChildOptions child;
  child.argv = {"xdotool"};
  child.argv.insert(child.argv.end(), words.begin(), words.end());
  child.output = "/dev/null";
  ASSERT_EQ(RunChild(child), 0) << words[0];
}

}  // namespace test_support
