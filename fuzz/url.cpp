// URLs come from pages and servers: parsing and composing any text must stay inside its buffers.
// Host names never reach a name server here; only the parts and the composition are exercised.
// A "file" URL resolved against a page's never names a file outside the pages' and the art's
// folders.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "htmlengine/asset_request.h"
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
  const std::string resolved = URL::Resolve(text, base);
  (void)URL::GetHostAndPath(text);
  const std::string confined = ConfinedAssetPath(FileUrlPath(resolved));
  if (!confined.empty()) {
    const bool inside = strncasecmp(confined.c_str(), "html/", 5) == 0 || strncasecmp(confined.c_str(), "art/", 4) == 0;
    if (!inside || ("/" + confined + "/").find("/../") != std::string::npos) std::abort();
  }
  return 0;
}
