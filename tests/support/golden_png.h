#pragma once
// A picture, as 24-bit RGB in a PNG, compared byte for byte with a reviewed golden file;
// KORVAN_WRITE_GOLDEN=1 writes it as the new golden file, to be looked at and committed.
// The picture is written under the test's temporary folder with this process's id in its name, so
// that two test processes comparing the same picture at once (two checkouts, two runs side by side)
// never read each other's file; it is kept only when it differs, for a look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/presenter.h"

namespace test_support {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void ExpectPngMatchesGolden(const std::string& golden, const std::string& name, int width, int height,
                                   const std::vector<uint8_t>& rgb) {
  const std::string actual = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  ASSERT_TRUE(platform::write_png_rgb(actual.c_str(), width, height, rgb.data()));
  if (std::getenv("KORVAN_WRITE_GOLDEN")) {
    ASSERT_TRUE(platform::write_png_rgb(golden.c_str(), width, height, rgb.data()));
  }
  const std::vector<uint8_t> expected = ReadBytes(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  if (ReadBytes(actual) == expected) {
    std::remove(actual.c_str());
    return;
  }
  ADD_FAILURE() << "the frame differs from " << golden << "; it was written to " << actual;
}

}  // namespace test_support
