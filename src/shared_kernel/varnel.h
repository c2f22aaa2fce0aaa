#pragma once
// The reader of the client's packed resource archives, "varnel0.vrn" to "varnel100.vrn" in the
// working directory. Every resource file is asked for here: the archives first, in load order,
// and then, for ReadFile, the plain file on disk. The archive's layout is in varnel_format.h.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shared_kernel/varnel_format.h"

class Varnel {
 public:
  static constexpr int kLastArchive = 100;
  static constexpr size_t kHeaderSize = varnel_format::kHeaderSize;
  static constexpr size_t kEntrySize = varnel_format::kEntrySize;
  static constexpr size_t kNameSize = varnel_format::kNameSize;  // names hold at most 259 characters

  // on: loads the archives; off: every file comes from the disk.
  explicit Varnel(bool on);
  ~Varnel();
  Varnel(const Varnel&) = delete;
  Varnel& operator=(const Varnel&) = delete;

  void LoadArchives();
  // False after a failed load of "varnel0.vrn", or once a read found no archive while archives
  // are on.
  bool IsOn() const { return ready_; }

  // The whole file in a buffer from malloc (the caller frees it) and its size; null, with the
  // size untouched, when the file is found nowhere.
  char* ReadFile(const char* path, int* size_out);
  // Whether the file can be read: while archives are loaded, only whether an archive holds it.
  bool FileExist(const char* path);

  // The archive form of a path: leading dots and separators dropped, "\" as separator, runs of
  // separators collapsed; a path made only of dots and separators stays as it is.
  static std::string NormalisePath(const char* path);

 private:
  struct ENTRY {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct ARCHIVE {
    std::FILE* file = nullptr;
    std::string file_name;
    uint32_t header[4] = {};
    std::vector<ENTRY> entries;
  };

  // Loads one archive; false when it is not usable. `failure` receives the message-box text of a
  // failure that ends the load (only for number 0).
  bool LoadArchive(int number, std::string* failure);
  static bool Matches(const ENTRY& entry, const std::string& name);
  bool Holds(const std::string& name) const;

  std::vector<ARCHIVE> archives_;
  bool ready_ = false;
  bool on_ = false;
};

// The process-wide archive set: created by the shell before any resource is read, deleted in its
// shutdown; null before and after.
extern Varnel* varnel;
