#pragma once
// KV_CLIENT_CONTEXT: the client's answers to the game code's KV_CONTEXT. Every answer is a
// process-wide object owned elsewhere; the context owns nothing. The region-server connection and
// the path finder are not given to the game code (the interface's defaults log and answer null).
#include "korvan_shared/context.h"

class KV_CLIENT_CONTEXT : public KV_CONTEXT {
 public:
  int32_t Query() override { return 32; }
  COLLISION_CONTEXT* CollisionContext() override;
  KV_REFERENCE& CurrentRegion() override;
  GRID* Grid() override;
  HEIGHTMAP* HeightMap() override;
  KV_SET* RemovalSet() override;
  SCENE_BASE* Scene() override;
};
