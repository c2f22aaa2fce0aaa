/*
 * Serves whole files by name from numbered archives or from the disk. Construction opens the
 * archives in number order, checks each directory against the file's size and keeps its entries in
 * memory, while the files stay open until destruction. ReadFile normalises the path, searches
 * those entries and falls back to the disk; with varnels off it goes straight to the disk.
 * Existence checks use the same normalising and matching. ready_ records whether setup succeeded
 * and is also cleared when a read finds no archive loaded.
 */
#include "shared_kernel/varnel.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/message_box.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/byte_order.h"

Varnel* varnel = nullptr;

namespace {

void ShowError(const char* text, const char* title) {
  platform::show_message_box(nullptr, text, title, platform::MessageBoxButtons::Ok);
}

// Reads the disk file whole into a buffer from malloc.
char* ReadFromDisk(const char* path, int* size_out) {
  auto data = platform::read_whole_file(path);
  if (!data || data->size() > static_cast<size_t>(INT_MAX)) return nullptr;
  // At least one byte is requested, so an empty file gives a buffer and size 0 while null still
  // means failure.
  char* buffer = static_cast<char*>(std::malloc(data->empty() ? 1 : data->size()));
  if (!buffer) return nullptr;
  if (!data->empty()) std::memcpy(buffer, data->data(), data->size());
  *size_out = static_cast<int>(data->size());
  return buffer;
}

}  // namespace

Varnel::Varnel(bool on) : on_(on) {
  if (on_) {
    KERNEL_LOG("VARNEL INITIALIZING");
    LoadArchives();
  } else {
    KERNEL_LOG("NOT USING VARNELS");
    ready_ = true;
  }
}

Varnel::~Varnel() {
  for (ARCHIVE& archive : archives_)
    if (archive.file) std::fclose(archive.file);
}

void Varnel::LoadArchives() {
  for (int i = 0; i <= kLastArchive; ++i) {
    std::string failure;
    // Only a failure with text stops the loading, and LoadArchive sets text only for archive 0. A
    // missing or refused varnel3.vrn is skipped and number 4 is tried next.
    if (!LoadArchive(i, &failure) && !failure.empty()) {
      ShowError(failure.c_str(), "Varnel Error!!");
      ready_ = false;
      return;
    }
  }
  ready_ = true;
}

bool Varnel::LoadArchive(int number, std::string* failure) {
  ARCHIVE archive;
  archive.file_name = "varnel" + std::to_string(number) + ".vrn";
  const std::string& name = archive.file_name;
  archive.file = platform::open_file(name.c_str(), "rb");
  if (!archive.file) {
    if (number == 0) *failure = "Missing varnel0.vrn file!!!";
    return false;
  }
  // Closes the file on each refusal after the open: the archive has not joined archives_ yet, so
  // the destructor would not close it.
  auto refuse = [&](const char* why) {
    std::fclose(archive.file);
    if (number == 0) {
      *failure = "Invalid varnel0.vrn file!!!";
      if (why) KERNEL_LOG("Bad varnelfile, " << why << " -> " << name);
    } else {
      KERNEL_LOG("Bad varnelfile, " << (why ? why : "ident failed for") << " -> " << name);
    }
    return false;
  };

  unsigned char header[kHeaderSize];
  if (std::fread(header, 1, sizeof header, archive.file) != sizeof header ||
      std::memcmp(header, varnel_format::kMagic, varnel_format::kMagicSize) != 0)
    return refuse(nullptr);
  for (int w = 0; w < 4; ++w) archive.header[w] = LoadLittle32(header + 4 * w);

  // The header's numbers are checked against the file before anything is read through them.
  if (std::fseek(archive.file, 0, SEEK_END) != 0) return refuse("cannot measure");
  long end = std::ftell(archive.file);
  if (end < 0) return refuse("cannot measure");
  const uint64_t file_size = static_cast<uint64_t>(end);
  // The format constants are byte positions in the header, hence the division by 4 to index its
  // 32-bit words.
  const uint64_t dir_offset = archive.header[varnel_format::kDirectoryOffsetAt / 4];
  const uint64_t dir_size = archive.header[varnel_format::kDirectorySizeAt / 4];
  // The offset is tested first, so the subtraction cannot go below zero. In a 1000-byte file,
  // offset 900 with size 200 is refused because 200 exceeds the 100 bytes left.
  if (dir_offset > file_size || dir_size > file_size - dir_offset)
    return refuse("directory outside the file");

  // The division rounds down, so trailing bytes too few for a whole entry are ignored.
  const size_t count = static_cast<size_t>(dir_size / kEntrySize);
  std::vector<unsigned char> directory(count * kEntrySize);
  if (std::fseek(archive.file, static_cast<long>(dir_offset), SEEK_SET) != 0 ||
      (count && std::fread(directory.data(), 1, directory.size(), archive.file) != directory.size()))
    return refuse("directory unreadable");

  archive.entries.reserve(count);
  for (size_t e = 0; e < count; ++e) {
    const unsigned char* raw = directory.data() + e * kEntrySize;
    const char* entry_name = reinterpret_cast<const char*>(raw);
    // The bounded length equals kNameSize when the field has no terminator; such an entry is
    // dropped and the rest of the archive stays usable.
    size_t length = strnlen(entry_name, kNameSize);
    ENTRY entry;
    entry.offset = LoadLittle32(raw + varnel_format::kDataOffsetAt);
    entry.size = LoadLittle32(raw + varnel_format::kDataSizeAt);
    if (length == kNameSize) {
      KERNEL_LOG("Bad varnel entry " << static_cast<int>(e) << " in " << name << ": name not terminated");
      continue;
    }
    // The INT_MAX limit is needed because ReadFile reports the size through an int.
    if (entry.offset > file_size || entry.size > file_size - entry.offset || entry.size > INT_MAX) {
      KERNEL_LOG("Bad varnel entry " << entry_name << " in " << name << ": data outside the file");
      continue;
    }
    entry.name.assign(entry_name, length);
    archive.entries.push_back(std::move(entry));
  }

  KERNEL_LOG("Varnel File : " << name << " contains : " << static_cast<int>(archive.entries.size())
                              << " Files.");
  // The reference name points into archive, so it must not be used after this move.
  archives_.push_back(std::move(archive));
  return true;
}

// Brings a path to the form used for lookup: leading dots and separators go, slashes become
// backslashes and repeated separators become one. "../ui//main.tcl" becomes "ui\main.tcl"; a name
// such as ".cfg" also loses its dot.
std::string Varnel::NormalisePath(const char* path) {
  std::string text(path ? path : "");
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == '.' || text[lead] == '/' || text[lead] == '\\')) ++lead;
  if (lead == text.size()) return text;  // only dots and separators (or nothing): unchanged
  std::string out;
  out.reserve(text.size() - lead);
  for (size_t i = lead; i < text.size(); ++i) {
    char c = text[i] == '/' ? '\\' : text[i];
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  return out;
}

// "Ui\a.tcl" matches "UI\A.TCL" but not "ui\a.tcl", since the first letter must agree in case.
bool Varnel::Matches(const ENTRY& entry, const std::string& name) {
  // The first character exactly, then the length, then the whole name without regard to case.
  // Stored names are shorter than 260 characters, so a longer path never matches.
  return !entry.name.empty() && !name.empty() && entry.name[0] == name[0] &&
         entry.name.size() == name.size() && strcasecmp(entry.name.c_str(), name.c_str()) == 0;
}

bool Varnel::Holds(const std::string& name) const {
  for (const ARCHIVE& archive : archives_)
    for (const ENTRY& entry : archive.entries)
      if (Matches(entry, name)) return true;
  return false;
}

// The first readable match wins, so a lower-numbered archive hides the same name in later ones.
// The buffer comes from malloc and is the caller's to free; on failure the result is null and
// size_out is left untouched.
char* Varnel::ReadFile(const char* path, int* size_out) {
  if (!path || !size_out) return nullptr;
  if (!on_) return ReadFromDisk(path, size_out);
  if (archives_.empty()) {
    ShowError("Varnel usage is on, but can't find any Varnel Files!!!!!", "Varnel ERROR!");
    ready_ = false;
    return nullptr;
  }
  std::string name = NormalisePath(path);
  for (ARCHIVE& archive : archives_) {
    for (const ENTRY& entry : archive.entries) {
      if (!Matches(entry, name)) continue;
      char* buffer = static_cast<char*>(std::malloc(entry.size ? entry.size : 1));
      if (!buffer) continue;  // try the later copies, then the disk
      // Reads of one archive share its file position, so each must seek first.
      if (std::fseek(archive.file, static_cast<long>(entry.offset), SEEK_SET) != 0 ||
          std::fread(buffer, 1, entry.size, archive.file) != entry.size) {
        KERNEL_LOG("Varnel could not read " << entry.name << " from " << archive.file_name);
        std::free(buffer);
        continue;
      }
      *size_out = static_cast<int>(entry.size);
      return buffer;
    }
  }
  // The disk is asked for the normalised name, without its leading "..\", whereas with varnels off
  // the path is passed as given.
  return ReadFromDisk(name.c_str(), size_out);
}

bool Varnel::FileExist(const char* path) {
  if (!path) return false;
  // With archives loaded, their entries alone decide and the disk is not consulted.
  if (on_ && !archives_.empty()) return Holds(NormalisePath(path));
  if (platform::file_exists(path)) return true;
  if (on_)
    KERNEL_LOG("Varnel::FileExist off tried to locate -> " << path << " on disk, file not found!");
  else
    KERNEL_LOG("Varnel off tried to locate -> " << path << " on disk, file not found!");
  return false;
}
