#pragma once
// The millisecond tick count that the scene, its actors, their animations and the effects time
// by: the monotonic clock unless a test installs its own.
#include <cstdint>
#include <functional>

uint32_t SceneTickCount();
// Installs the tick source (null: the monotonic clock again).
void SetSceneTickSource(std::function<uint32_t()> source);
