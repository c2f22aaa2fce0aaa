#include "korvan_scene/tick.h"

#include <utility>

#include "platform/clock.h"
#include "platform/crt.h"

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

uint32_t TickAfterSeconds(uint32_t tick, float seconds) {
  constexpr int32_t kLongest = 1 << 30;
  return tick + static_cast<uint32_t>(platform::truncate_held<int32_t>(seconds * 1000.0f, -kLongest, kLongest));
}

void SetSceneTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }
