#include "korvan_scene/tick.h"

#include <utility>

#include "platform/clock.h"

namespace {
std::function<uint32_t()>& TickSource() {
  static std::function<uint32_t()> source;
  return source;
}

// The monotonic clock at the first count (the start of the client), less one tick: the count
// stays far from its wrap however long the machine has been up.
int64_t OriginMs() {
  static const int64_t origin = platform::monotonic_ms() - 1;
  return origin;
}

}  // namespace

uint32_t SceneTickCount() {
  const auto& source = TickSource();
  if (source) return source();
  const int64_t origin = OriginMs();
  return static_cast<uint32_t>(platform::monotonic_ms() - origin);
}

void SetSceneTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }
