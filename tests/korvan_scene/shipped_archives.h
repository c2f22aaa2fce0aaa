#pragma once
// The built game folder's archives (the world's and the interface art's), copied into a working
// folder of their own and loaded from there, in place of the process's archives while the holder
// lives.
#include <filesystem>
#include <system_error>

#include "shared_kernel/varnel.h"
#include "support/temp_folder.h"

namespace scene_test {

class ShippedArchives {
 public:
  ShippedArchives() = default;
  ShippedArchives(const ShippedArchives&) = delete;
  ShippedArchives& operator=(const ShippedArchives&) = delete;
  ~ShippedArchives() {
    if (installed_) varnel = previous_;
  }

  // False when an archive could not be copied or read.
  bool Load() {
    for (const char* archive : {"varnel0.vrn", "varnel1.vrn", "varnel5.vrn"}) {
      std::error_code error;
      std::filesystem::copy_file(std::filesystem::path(KORVAN_GAME_DIR) / archive, folder_.Path(archive), error);
      if (error) return false;
    }
    archives_.LoadArchives();
    if (!archives_.IsOn()) return false;
    previous_ = varnel;
    varnel = &archives_;
    installed_ = true;
    return true;
  }
  Varnel& Archives() { return archives_; }

 private:
  test_support::TempWorkingFolder folder_;
  Varnel archives_{true};
  Varnel* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace scene_test
