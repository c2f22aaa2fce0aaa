#pragma once
// SCENE: the actors bound to game objects, drawn by the current view, and the region's terrain
// actor with its force field. The global scene is emptied at shutdown. Game objects reach it
// through SCENE_BASE.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "korvan_shared/collision_context.h"
#include "korvan_shared/scene_base.h"

class ACTOR;
class KV_REFERENCE;
class TERRAIN;

class SCENE : public SCENE_BASE {
 public:
  SCENE();
  ~SCENE() override;

  // Empties the actor list and the tracking records and deletes the terrain actor.
  void Clear();
  size_t ActorCount() const { return actors_.size(); }

  // No model can be loaded before the display's mesh loading exists: answers null.
  ACTOR_BASE* NewActor(const char* model, KV_JITTER* object, const VECTOR4D& position,
                       const VECTOR4D& angles) override;
  // No effects exist yet: nothing to kill.
  void KillFxOfOwner(ACTOR_BASE* owner) override;

  // The region's terrain actor, owned by the scene from here on (a previous one is deleted).
  void SetTerrain(TERRAIN* terrain);
  TERRAIN* GetTerrain() const { return terrain_; }

  // Restarts the force field's 2000 ms pulse at opaque; answers the new pulse offset.
  int32_t RestartPulse();
  int32_t PulseOffset() const { return pulseOffset_; }

  // What lies first on the segment from start to end (x, y, z of each): a game object's collision
  // box or the terrain. True when something was hit: `object` then holds the object (empty when
  // the terrain is nearer) and `point` the point hit. With false both are left as they were.
  // Objects are tested with a beam 1 wide and, when that finds none and the pointer may pick
  // objects, with a beam 300 wide through WideBeamFilter.
  bool LineOfSight(const VECTOR4D& start, const VECTOR4D& end, BEAM_FILTER filter, void* data, KV_REFERENCE& object,
                   VECTOR4D& point) override;
  // The second pass's filter: `data` is a WIDE_BEAM_FILTER.
  struct WIDE_BEAM_FILTER {
    BEAM_FILTER filter;
    void* data;
  };
  static bool WideBeamFilter(KV_JITTER* object, void* data);

  // The world the line of sight looks into: the collision context of the region (none: no
  // objects are found) and the pointer's object-pick flag (set while none is given).
  void SetCollisionContext(COLLISION_CONTEXT* context) { collision_ = context; }
  void SetWidePickFlag(std::function<bool()> flag) { widePick_ = std::move(flag); }

  // The millisecond tick count the scene times by; tests give their own clock.
  uint32_t TickCount() const;
  void SetTickSource(std::function<uint32_t()> source) { tickSource_ = std::move(source); }

  // The global scene.
  static SCENE& Global();

 private:
  std::vector<ACTOR*> actors_;
  TERRAIN* terrain_ = nullptr;
  int32_t pulseOffset_ = 0;
  COLLISION_CONTEXT* collision_ = nullptr;
  std::function<bool()> widePick_;
  std::function<uint32_t()> tickSource_;
};
