#include "korvan_client/ui/player_files.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// A word left open closes within a few lines (a name with a line end or two); past this many, the
// line that opened it is damaged. The bound keeps a file of damaged lines read in linear time.
constexpr size_t kMostLinesOfOneCommand = 64;

// What the client knows of one of the player's files in this run.
struct PLAYER_FILE {
  bool unreadable = false;               // there, but not read: never written over
  std::vector<std::string> kept_lines;  // damaged lines, written back as they stood
  bool failure_told = false;            // a failed save was told, until one succeeds
};

std::map<std::string, PLAYER_FILE>& Files() {
  static std::map<std::string, PLAYER_FILE> files;
  return files;
}

PLAYER_NOTICE_HOOK notice_hook = nullptr;

// The file as the player finds it ("../shoutlist.tcl"), which also keys its record.
std::string Shown(const char* path) { return platform::native_path(path ? path : ""); }

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// A file found there but not readable: logged each time, told when it was not so at the last look.
// While it stays so, no save writes over it.
void FoundUnreadable(PLAYER_FILE& file, const std::string& shown, const char* failure_text, const std::string& why) {
  KERNEL_LOG(failure_text << "cannot read " << shown << " (" << why << ")");
  if (!file.unreadable)
    KV_TellPlayer(shown + " cannot be read (" + why +
                  "):\nit is left as it is, and what changes in it in this run is not kept.");
  file.unreadable = true;
}

PlayerFileRead LookAt(PLAYER_FILE& file, const std::string& shown, const char* path, const char* failure_text) {
  std::string why;
  const platform::FileState state = platform::file_state(path, &why);
  if (state != platform::FileState::Unreadable) {
    file.unreadable = false;
    return state == platform::FileState::Missing ? PlayerFileRead::Missing : PlayerFileRead::Read;
  }
  FoundUnreadable(file, shown, failure_text, why);
  return PlayerFileRead::Unreadable;
}

}  // namespace

PLAYER_NOTICE_HOOK SetPlayerNoticeHook(PLAYER_NOTICE_HOOK hook) {
  const PLAYER_NOTICE_HOOK previous = notice_hook;
  notice_hook = hook;
  return previous;
}

void KV_TellPlayer(const std::string& text) {
  KERNEL_LOG("PLAYER FILES: " << OneLine(text));
  if (notice_hook) notice_hook(text);
}

PlayerFileRead KV_LookAtPlayerFile(const char* path, const char* failure_text) {
  const std::string shown = Shown(path);
  return LookAt(Files()[shown], shown, path, failure_text);
}

PlayerFileRead KV_ReadPlayerList(Tcl_Interp* interp, const char* path, const char* failure_text) {
  const std::string shown = Shown(path);
  PLAYER_FILE& file = Files()[shown];
  file.kept_lines.clear();
  file.failure_told = false;
  const PlayerFileRead looked = LookAt(file, shown, path, failure_text);
  if (looked != PlayerFileRead::Read) return looked;
  errno = 0;
  const std::optional<std::vector<char>> bytes = platform::read_whole_file(path);
  if (!bytes) {
    FoundUnreadable(file, shown, failure_text, std::strerror(errno ? errno : EIO));
    return PlayerFileRead::Unreadable;
  }

  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes->size();) {
    size_t end = start;
    while (end < bytes->size() && (*bytes)[end] != '\n') ++end;
    lines.emplace_back(bytes->data() + start, end - start);
    start = end + 1;
  }
  int first_damaged = 0;
  std::string first_why;
  for (size_t line = 0; line < lines.size();) {
    // The command starting on this line: as many lines as close it.
    std::string command;
    size_t next = line;
    bool whole = false;
    while (next < lines.size() && next - line < kMostLinesOfOneCommand && !whole) {
      command += lines[next++] + "\n";
      whole = tcl::CommandComplete(command);
    }
    if (whole && tcl::EvalBytes(interp, command.data(), command.size()) == TCL_OK) {
      line = next;
      continue;
    }
    const std::string result = whole ? tcl::GetResult(interp) : "a word is left open";
    KERNEL_LOG(failure_text << result << " (" << shown << " line " << line + 1 << ")");
    std::string kept = lines[line];
    if (!kept.empty() && kept.back() == '\r') kept.pop_back();
    file.kept_lines.push_back(kept);
    if (!first_damaged) {
      first_damaged = static_cast<int>(line) + 1;
      first_why = result;
    }
    ++line;
  }
  if (first_damaged) {
    const size_t count = file.kept_lines.size();
    KV_TellPlayer(shown + ": " + std::to_string(count) + (count == 1 ? " line" : " lines") +
                  " could not be read (line " + std::to_string(first_damaged) + ": " + OneLine(first_why) +
                  "):\nthe other lines were read, and the damaged ones are kept in the file as they stand.");
  }
  return PlayerFileRead::Read;
}

bool KV_SavePlayerFile(const char* path, const std::string& text, const char* line_end) {
  const std::string shown = Shown(path);
  PLAYER_FILE& file = Files()[shown];
  if (file.unreadable) {
    KERNEL_LOG("PLAYER FILES: " << shown << " is left as it is: it could not be read");
    return false;
  }
  std::string whole = text;
  for (const std::string& line : file.kept_lines) whole += line + (line_end ? line_end : "\n");
  errno = 0;
  if (platform::replace_file(path, whole, 0644)) {
    file.failure_told = false;
    return true;
  }
  const std::string why = std::strerror(errno ? errno : EIO);
  if (file.failure_told) {
    KERNEL_LOG("PLAYER FILES: " << shown << " was not saved (" << why << ")");
  } else {
    file.failure_told = true;
    KV_TellPlayer(shown + " was not saved (" + why + "):\nthe file keeps what it held before.");
  }
  return false;
}
