#pragma once
// The game folder a player gets, copied from the build: everything the build lays beside the
// program (the archives, the enciphered and plain scripts, the disk art, the help pages, the
// tutorial's texts), and the program itself, linked where the file system allows it; and one
// folder up, beside it, the player's own script Korvan.tcl and the music. What a client run left
// in the build's folder (its log) is not the build's.
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// Copies the built game folder `from` into `to` with `executable` as its korvan, and what the build
// lays one folder up beside `from` (Korvan.tcl, music/) beside `to`, where the caller has not put
// its own already; returns how many archives (varnel*.vrn) the game folder holds.
inline int CopyBuiltGame(const std::filesystem::path& from, const std::filesystem::path& executable,
                         const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  int archives = 0;
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    if (name == "korvan" || name == "Korvan.log") continue;
    if (name.rfind("varnel", 0) == 0 && path.extension() == ".vrn") ++archives;
    fs::copy(path, to / name, fs::copy_options::recursive);
  }
  for (const char* beside : {"Korvan.tcl", "music"}) {
    const fs::path shipped = from.parent_path() / beside;
    if (fs::exists(shipped) && !fs::exists(to.parent_path() / beside))
      fs::copy(shipped, to.parent_path() / beside, fs::copy_options::recursive);
  }
  std::error_code linked;
  fs::create_hard_link(executable, to / "korvan", linked);
  if (linked) fs::copy_file(executable, to / "korvan");
  return archives;
}

}  // namespace test_support
