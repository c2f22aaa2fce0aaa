#pragma once
// What the game model uses of the scene: the scene creates the visual actor of a game object and
// kills the effects an actor owns; the game object then poses, shows, hides and finally deletes
// its actor. The scene implements SCENE_BASE and its actors derive from ACTOR_BASE, so that the
// game model never includes the scene's own headers.
#include <cstdint>

#include "shared_kernel/vector4d.h"

class KV_JITTER;

class ACTOR_BASE {
 public:
  ACTOR_BASE() = default;
  ACTOR_BASE(const ACTOR_BASE&) = delete;
  ACTOR_BASE& operator=(const ACTOR_BASE&) = delete;
  // The game object deletes its actor when it lets it go.
  virtual ~ACTOR_BASE() = default;

  // Takes the pose written into position and angles.
  virtual bool Update() = 0;

  VECTOR4D position{0.0, 0.0, 0.0, 1.0};
  VECTOR4D angles{0.0, 0.0, 0.0, 1.0};
  uint8_t visible = 1;      // only visible actors are drawn
  uint8_t translucent = 0;  // drawn at half opacity
};

class SCENE_BASE {
 public:
  virtual ~SCENE_BASE() = default;

  // A new actor of the model (a file name or a level-of-detail list, passed on unchanged; may be
  // null) for the game object, linked into the scene; null when the model cannot be loaded.
  virtual ACTOR_BASE* NewActor(const char* model, KV_JITTER* object, const VECTOR4D& position,
                               const VECTOR4D& angles) = 0;
  // Kills every active effect whose owner is the actor (the scene's effect manager).
  virtual void KillFxOfOwner(ACTOR_BASE* owner) = 0;
};
