#include "korvan_scene/tick.h"

#include "platform/clock.h"

namespace {
uint32_t (*tick_source)() = nullptr;
}

uint32_t SceneTickCount() {
  return tick_source ? tick_source() : static_cast<uint32_t>(platform::monotonic_ms());
}

void SetSceneTickSource(uint32_t (*source)()) { tick_source = source; }
