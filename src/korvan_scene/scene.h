#pragma once
// SCENE: the actors bound to game objects, drawn by the current view. The global scene is emptied
// at shutdown. Game objects reach it through SCENE_BASE.
#include <cstddef>
#include <vector>

#include "korvan_shared/scene_base.h"

class ACTOR;

class SCENE : public SCENE_BASE {
 public:
  // Empties the actor list and the tracking records.
  void Clear();
  size_t ActorCount() const { return actors_.size(); }

  // No model can be loaded before the display's mesh loading exists: answers null.
  ACTOR_BASE* NewActor(const char* model, KV_JITTER* object, const VECTOR4D& position,
                       const VECTOR4D& angles) override;
  // No effects exist yet: nothing to kill.
  void KillFxOfOwner(ACTOR_BASE* owner) override;

  // The global scene.
  static SCENE& Global();

 private:
  std::vector<ACTOR*> actors_;
};
