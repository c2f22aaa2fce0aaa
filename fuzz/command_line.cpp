// The start-up command line: any text splits into arguments that stay inside the kernel's copy,
// and arguments that come split already reach the kernel exactly as given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared_kernel/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KERNEL::SetStartupArgs(nullptr, nullptr, text.c_str(), 1);
  size_t total = 0;
  for (int i = 0; i < KERNEL::GetArgCount(); ++i) total += std::strlen(KERNEL::GetArg(i));
  (void)total;

  // The same bytes as an argument vector, split at zero bytes.
  std::vector<std::string> words{"korvan"};
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      words.emplace_back(text, start, i - start);
      start = i + 1;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  KERNEL::SetStartupArgs(nullptr, static_cast<int>(argv.size()), argv.data(), 1);
  if (KERNEL::GetArgCount() != static_cast<int>(argv.size())) std::abort();
  for (size_t i = 1; i < argv.size(); ++i)
    if (std::strcmp(KERNEL::GetArg(static_cast<int>(i)), argv[i]) != 0) std::abort();
  return 0;
}
