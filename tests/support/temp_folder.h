#pragma once
// A temporary folder that is the working directory for the life of the object; removed afterwards.
// It lies inside a folder of its own, removed with it: what the code writes beside its working
// folder (the game's "../" files, such as a player's camp marks and buddy list) stays the test's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace test_support {

class TempWorkingFolder {
 public:
  TempWorkingFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan_XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      outer_ = pattern;
      root_ = outer_ + "/work";
      std::error_code made;
      if (!std::filesystem::create_directory(root_, made)) root_.clear();
    }
    EXPECT_FALSE(root_.empty());
    previous_ = platform::working_directory();
    EXPECT_TRUE(platform::set_working_directory(root_.c_str()));
  }
  ~TempWorkingFolder() {
    platform::set_working_directory(previous_.c_str());
    std::error_code ignored;
    if (!outer_.empty()) std::filesystem::remove_all(outer_, ignored);
  }
  TempWorkingFolder(const TempWorkingFolder&) = delete;
  TempWorkingFolder& operator=(const TempWorkingFolder&) = delete;

  const std::string& Root() const { return root_; }
  std::filesystem::path Path(const std::string& relative) const { return std::filesystem::path(root_) / relative; }
  // Writes a file below the folder, making its folders.
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = Path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

 private:
  std::string outer_;
  std::string root_;
  std::string previous_;
};

}  // namespace test_support
