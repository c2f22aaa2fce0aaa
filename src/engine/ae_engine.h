#pragma once
// The animation engine's start and end. It keeps no resources of its own: both answer 0.
#include <cstdint>

int32_t aeInitialize();
int32_t aeTerminate();
