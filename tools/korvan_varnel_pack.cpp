// Packs every file below a folder into one Varnel archive:
//   korvan_varnel_pack <folder> <archive>
// Stored names are the files' paths below the folder with "\" as separator, in name order;
// hidden files are left out. The layout is the reader's own (shared_kernel/varnel_format.h): the
// header, the files' bytes back to back, then the directory; reserved words are zero.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_kernel/byte_order.h"
#include "shared_kernel/varnel_format.h"

namespace fs = std::filesystem;
using namespace varnel_format;

namespace {

void PutLE32(std::string& out, size_t at, uint32_t v) { StoreLittle32(reinterpret_cast<uint8_t*>(&out[at]), v); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "korvan_varnel_pack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: korvan_varnel_pack <folder> <archive>");
  const fs::path folder = argv[1];
  const fs::path archive = argv[2];
  std::error_code error;
  if (!fs::is_directory(folder, error)) return Fail("not a folder: " + folder.string());

  struct Item {
    std::string name;  // the stored name
    fs::path path;
  };
  std::vector<Item> items;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Hidden files and folders (".git", ".keep") are not packed: a lookup drops leading dots.
    if (it->path().filename().string()[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string name = fs::relative(it->path(), folder).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.size() >= kNameSize) return Fail("name of 260 characters or more: " + name);
    items.push_back({name, it->path()});
  }
  if (error) return Fail("cannot list " + folder.string() + ": " + error.message());
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });

  std::string out(kHeaderSize, '\0');
  out.replace(0, kMagicSize, kMagic);
  std::string directory;
  for (const Item& item : items) {
    std::ifstream in(item.path, std::ios::binary);
    if (!in) return Fail("cannot read " + item.path.string());
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (out.size() + data.size() > UINT32_MAX) return Fail("archive larger than 4 GB");
    std::string entry(kEntrySize, '\0');
    entry.replace(0, item.name.size(), item.name);
    PutLE32(entry, kDataOffsetAt, static_cast<uint32_t>(out.size()));
    PutLE32(entry, kDataSizeAt, static_cast<uint32_t>(data.size()));
    directory += entry;
    out += data;
  }
  if (out.size() + directory.size() > UINT32_MAX) return Fail("archive larger than 4 GB");
  PutLE32(out, kDirectoryOffsetAt, static_cast<uint32_t>(out.size()));
  PutLE32(out, kDirectorySizeAt, static_cast<uint32_t>(directory.size()));
  out += directory;

  // Written beside the target and renamed, so that an interrupted build leaves no half archive.
  fs::path temporary = archive;
  temporary += ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush())
      return Fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, archive, error);
  if (error) return Fail("cannot write " + archive.string() + ": " + error.message());
  return 0;
}
