// The names in the player's files (the camp marks and the buddy list) as the client writes and
// reads them back: any bytes (a name from the server) written as one script word are one word to
// Tcl and come back as the same bytes, and whatever a hand-edited file hands add_campmark as its
// arguments is read without fault. A file holding the name as the client writes it, and as an
// older client wrote it (a Tcl list element of its raw bytes), on lines ended either way, reads
// back, through the client's reader of those files (one command at a time), as the same bytes on
// every line. The input is
// the bytes of one name.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvan_client/gameplay/interface_commands.h"
#include "korvan_client/ui/player_files.h"
#include "shared_kernel/tcl_interp.h"

namespace {

std::vector<std::string> kept_words;

int Keep(Tcl_Interp*, int argc, const char* argv[]) {
  if (argc != 2) return TCL_ERROR;
  kept_words.push_back(tcl::WordBytes(argv[1]));
  return TCL_OK;
}

// The file the names are written into, made once for the run.
const std::string& NamesFile() {
  static const std::string name = [] {
    char pattern[] = "/tmp/korvan_fuzz_names_XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) std::abort();
    close(descriptor);
    return std::string(pattern);
  }();
  return name;
}

// The file of the name on four lines (written now, written by an older client; each ended by a
// line feed and by a carriage return and a line feed) read back: four times the name's bytes. The
// reader takes a command of up to 64 lines: a name of more line feeds is only written the way the
// client writes it now (on one line).
void ReadBackFromAFile(const std::string& bytes) {
  static Tcl_Interp* interp = [] {
    Tcl_Interp* made = tcl::CreateInterp();
    tcl::CreateCommand(made, "keep", &Keep);
    std::atexit([] { std::remove(NamesFile().c_str()); });
    return made;
  }();
  std::string script;
  const bool older = std::count(bytes.begin(), bytes.end(), '\n') < 62;
  for (const std::string& word : {tcl::QuoteBytes(bytes), tcl::QuoteWord(bytes.c_str())}) {
    if (!older && word != tcl::QuoteBytes(bytes)) break;
    script += "keep " + word + "\nkeep " + word + "\r\n";
  }
  std::FILE* file = std::fopen(NamesFile().c_str(), "wb");
  if (!file) std::abort();
  const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
  if (std::fclose(file) != 0 || !written) std::abort();
  kept_words.clear();
  if (KV_ReadPlayerList(interp, NamesFile().c_str(), "NAMES FAILED: ") != PlayerFileRead::Read ||
      kept_words != std::vector<std::string>(older ? 4 : 2, bytes))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // A name is a C text in the client: it ends at a zero byte.
  bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
  const std::string word = tcl::QuoteBytes(bytes);
  for (const char c : word)
    if (c < 0x20 || c >= 0x7F) std::abort();
  const tcl::ListWords words(nullptr, word.c_str());
  if (!words.Ok() || words.Count() != 1 || tcl::WordBytes(words[0]) != bytes) std::abort();
  (void)ReadCampMarkArgs(bytes.c_str(), bytes.c_str(), bytes.c_str(), bytes.c_str());
  ReadBackFromAFile(bytes);
  return 0;
}
