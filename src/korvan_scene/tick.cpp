#include "korvan_scene/tick.h"

#include <utility>

#include "platform/clock.h"

namespace {
std::function<uint32_t()>& TickSource() {
  static std::function<uint32_t()> source;
  return source;
}
}  // namespace

uint32_t SceneTickCount() {
  const auto& source = TickSource();
  return source ? source() : static_cast<uint32_t>(platform::monotonic_ms());
}

void SetSceneTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }
