// URLs come from pages and servers: parsing and composing any text must stay inside its buffers.
// Host names never reach a name server here; only the parts and the composition are exercised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared_urlio/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The first line is the URL, the rest the base it is resolved against.
  std::string base;
  if (size_t nl = text.find('\n'); nl != std::string::npos) {
    base = text.substr(nl + 1);
    text.resize(nl);
  }
  URL url(text);
  (void)url.GetSchemePart();
  (void)url.GetAuthorityPart();
  for (int mask = 0; mask <= URL::kAll; ++mask) {
    std::string out;
    URL::Compose(out, text, base, mask);
  }
  (void)URL::Resolve(text, base);
  (void)URL::GetHostAndPath(text);
  return 0;
}
