/*
 * Decides whether leaving a region is held back and for how long, all state between attempts being
 * the caller's stamp.
 */
#include "korvan_client/simulation/exit_delay.h"

#include "korvan_datatype/object_base.h"

namespace {

constexpr uint32_t kFirstCampLeftAtOnce = 999999;
constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kDelayUs = 10 * kSecondUs;
constexpr int64_t kWindowUs = 30 * kSecondUs;

}  // namespace

bool HoldsExitDelay(const KV_REFERENCE& region) {
  const KV_OBJECT_ID id = region.GetId();
  return region && region.GetState() == KV_OBJECT_BASE::kResolved && id.GetTag() == 0 &&
         id.number < kFirstCampLeftAtOnce;
}

int ExitDelaySecondsLeft(int64_t& stamp, int64_t now) {
  if (stamp == 0) stamp = now;
  int64_t elapsed = now - stamp;
  // Strictly greater: at exactly 30 seconds the attempt still goes on, at 31 it waits 10 again.
  if (elapsed > kWindowUs) {
    stamp = now;
    elapsed = 0;
  }
  // Returning here keeps 0 for "go on": 9.9 seconds in still gives 1.
  if (elapsed >= kDelayUs) return 0;
  // The whole seconds gone count: 2.5 seconds in, 8 are left.
  return static_cast<int>(kDelayUs / kSecondUs - elapsed / kSecondUs);
}

std::string ExitDelayMessage(int seconds) {
  return "External camp exit delay: try again in " + std::to_string(seconds) + " seconds\n";
}
