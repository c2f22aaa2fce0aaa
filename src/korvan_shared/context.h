#pragma once
// KV_CONTEXT: the services of the hosting program that the shared game code reaches. The game code
// never calls the host directly: an object asks its dictionary for the context and the context for
// the service. The client implements it; tests supply their own.
#include <cstdint>

class COLLISION_CONTEXT;
class GRID;
class HEIGHTMAP;
class KV_REFERENCE;
class KV_SET;
class PATHFINDER;
class SCENE_BASE;
class SECURE_CONNECTION;

class KV_CONTEXT {
 public:
  virtual ~KV_CONTEXT() = default;

  // An integer the per-frame step of an unbuilt object asks for and does not use.
  virtual int32_t Query() = 0;
  // The collision context of the current region.
  virtual COLLISION_CONTEXT* CollisionContext() = 0;
  // The one reference that holds the current region; its target may be empty.
  virtual KV_REFERENCE& CurrentRegion() = 0;
  // The placement grid.
  virtual GRID* Grid() = 0;
  // The terrain of the current region, or null while no terrain is loaded.
  virtual HEIGHTMAP* HeightMap() = 0;
  // The region-server connection. Not available to the game code: logs and answers null.
  virtual SECURE_CONNECTION* RegionServer();
  // The set that collects the objects to be retired at the end of the frame.
  virtual KV_SET* RemovalSet() = 0;
  // The path finder. Not available to the game code: logs and answers null.
  virtual PATHFINDER* Pathfinder();
  // The scene that shows the objects.
  virtual SCENE_BASE* Scene() = 0;
};
