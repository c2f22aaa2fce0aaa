#pragma once
// The millisecond tick count that the scene, its actors, their animations and the effects time
// by: the monotonic clock counted from the process start (1 at the start) unless a test installs
// its own. The count wraps after 49.7 days: ticks are compared by their difference, never by size.
#include <cstdint>
#include <functional>

uint32_t SceneTickCount();
// How far tick `a` lies after tick `b` (negative: before), across a wrap of the count.
inline int32_t TickDifference(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// The tick `seconds` after `tick` (before it for a negative time), the product seconds x 1000
// truncated toward zero. A time longer than 2^30 ms (about 12 days, far beyond any session) is cut
// to that, either way, so that the tick stays well within what a difference of ticks holds; one
// that is not a number is no time.
uint32_t TickAfterSeconds(uint32_t tick, float seconds);
// Installs the tick source (null: the monotonic clock again).
void SetSceneTickSource(std::function<uint32_t()> source);
