#pragma once
// What the game model uses of the scene: the scene creates the visual actor of a game object and
// the effects shown around it, and kills the effects an actor owns; the game object then poses,
// shows, hides, scales and finally deletes its actor. The scene implements SCENE_BASE, its actors
// derive from ACTOR_BASE and its effects from FX_BASE, so that the game model never includes the
// scene's own headers.
#include <cstdint>

#include "shared_kernel/vector4d.h"

class ACTOR_BASE;
class KV_JITTER;
class KV_REFERENCE;

// An effect of the scene, owned by the scene's effect manager: the game model places and moves it
// and lets it go; the manager deletes it.
class FX_BASE {
 public:
  FX_BASE() = default;
  FX_BASE(const FX_BASE&) = delete;
  FX_BASE& operator=(const FX_BASE&) = delete;

  // Ends the effect.
  virtual void Release() {}
  // Puts the effect at a point; the last argument is the effect's start flag.
  virtual void Place(float /*x*/, float /*y*/, float /*z*/, int /*flag*/) {}
  // Moves a placed effect to a point.
  virtual void Move(float /*x*/, float /*y*/, float /*z*/) {}
  // The effect's one value, such as a hot spot's strength.
  virtual void SetValue(float /*value*/) {}
  // Points the effect (and its child effects) along a unit direction.
  virtual void SetDirection(const VECTOR4D& /*direction*/) {}

  ACTOR_BASE* owner = nullptr;  // the actor the effect belongs to, or none

 protected:
  virtual ~FX_BASE() = default;
};

class ACTOR_BASE {
 public:
  ACTOR_BASE() = default;
  ACTOR_BASE(const ACTOR_BASE&) = delete;
  ACTOR_BASE& operator=(const ACTOR_BASE&) = delete;
  // The game object deletes its actor when it lets it go.
  virtual ~ACTOR_BASE() = default;

  // Takes the pose written into position and angles.
  virtual bool Update() = 0;
  // Chooses the level of detail from the squared distance to the local player.
  virtual void SelectLod(float /*squaredDistance*/) {}
  // Scales the actor's model uniformly by the factor (the engine object's matrix).
  virtual void ScaleModel(float /*factor*/) {}
  // Loads the mesh and hangs it on the model at the named attachment point; false when it cannot.
  virtual bool Attach(const char* /*point*/, const char* /*mesh*/, int /*flag*/) { return false; }
  // The world position of the model's "muzzle" point (w 0) written into `position`; false, and
  // `position` unchanged, when the model has none.
  virtual bool GetMuzzlePosition(VECTOR4D& /*position*/) { return false; }
  // Shows weapon models on the actor: each text a list of level-of-detail model names; a text
  // beginning with "*" takes the rover variant; "placeholder.msh" shows the empty placeholder.
  virtual void SetWeaponModels(const char* /*staticModel*/, const char* /*activeModel*/, bool /*flag*/) {}
  // Plays the animation of a role of the actor's animation set (the avatar's 6 is "death") in a
  // mode with a count; false, and nothing played, while the set is not loaded.
  virtual bool PlayAnimation(int /*role*/, int /*mode*/, int /*count*/) { return false; }
  // As PlayAnimation, but nothing is played while an animation is in progress.
  virtual bool PlayAnimationIfIdle(int /*role*/, int /*mode*/, int /*count*/) { return false; }
  // Where the playing animation stops, as a fraction of its length (0 to 1); false while the set
  // is not loaded.
  virtual bool SetAnimationPhase(float /*phase*/) { return false; }
  // Starts (true) or stops (false) the actor's animation where it stands; a stopped actor keeps
  // its pose until it is started again.
  virtual void SetAnimationRunning(bool /*on*/) {}
  // The opacity of every material of the actor's model (1 = opaque).
  virtual void SetAlpha(float /*opacity*/) {}
  // The actor expires that many seconds from now; the scene then deletes it.
  virtual void SetExpiry(float /*seconds*/) {}
  // Turns the named part of every level of the model about the axis to the angle (radians),
  // always from the part's original pose; false when the model has no such part.
  virtual bool RotateNode(const char* /*part*/, const float /*axis*/[3], double /*angle*/) { return false; }

  VECTOR4D position{0.0, 0.0, 0.0, 1.0};
  VECTOR4D angles{0.0, 0.0, 0.0, 1.0};
  uint8_t visible = 1;      // only visible actors are drawn
  uint8_t translucent = 0;  // drawn at half opacity
  FX_BASE* buildEffect = nullptr;  // the effect shown while the object is being built
  FX_BASE* attachedEffect = nullptr;  // an effect that travels with the actor (a projectile's trail)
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
  // A new effect of the named template (with the property set's name, or none) at the position for
  // the owner actor (or none); null when the template is unknown or the scene has no effects.
  virtual FX_BASE* CreateFx(const char* /*name*/, const char* /*propertySet*/, const VECTOR4D& /*position*/,
                            ACTOR_BASE* /*owner*/) {
    return nullptr;
  }
  // What lies first on the segment from start to end (x, y, z): a game object's collision box, as
  // far as the filter (object, data) lets it, or the ground. True when something was hit: `object`
  // then holds the object (empty for the ground) and `point` the point hit; false leaves both as
  // they were. A scene without a world hits nothing.
  virtual bool LineOfSight(const VECTOR4D& /*start*/, const VECTOR4D& /*end*/, bool (*/*filter*/)(KV_JITTER*, void*),
                           void* /*data*/, KV_REFERENCE& /*object*/, VECTOR4D& /*point*/) {
    return false;
  }
  // Keeps the named effect at the actor's attachment point (or tagged part), with the effect's value.
  virtual void AddTrackingRecord(const char* /*effect*/, ACTOR_BASE* /*owner*/, const char* /*point*/,
                                 double /*value*/) {}
};

// The display's mode flag: the display sets it to 1 or 0 while it sets up its window and video
// mode. Crystal rocks show their plain model while it is set and their "s_" model while it is not.
extern uint8_t display_mode_flag;
