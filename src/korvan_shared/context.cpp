/*
 * Fallbacks for a host that overrides neither service: the call is logged and callers must handle
 * null.
 */
#include "korvan_shared/context.h"

#include "shared_kernel/kernel.h"

SECURE_CONNECTION* KV_CONTEXT::RegionServer() {
  KERNEL_LOG("SYSTEM FAILED: " << "KV_CONTEXT: RegionServer not available.");
  return nullptr;
}

PATHFINDER* KV_CONTEXT::Pathfinder() {
  KERNEL_LOG("SYSTEM FAILED: " << "KV_CONTEXT::Pathfinder not available.");
  return nullptr;
}
