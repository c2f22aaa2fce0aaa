// The names in the player's files (the camp marks and the buddy list) as the client writes and
// reads them back: any bytes (a name from the server) written as one script word are one word to
// Tcl and come back as the same bytes, and whatever a hand-edited file hands add_campmark as its
// arguments is read without fault. The input is the bytes of one name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "korvan_client/gameplay/interface_commands.h"
#include "shared_kernel/tcl_interp.h"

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
  return 0;
}
