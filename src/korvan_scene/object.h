#pragma once
// ACTOR: the visual object of one game object: up to four level-of-detail engine objects (index 0
// the finest), a shadow object and the pose the game object gives it. The display draws actors
// (DISPLAY::RenderActor) and projects them onto the screen.
#include <cstdint>

#include "korvan_shared/scene_base.h"

struct geObject;

class ACTOR : public ACTOR_BASE {
 public:
  ACTOR() = default;
  ~ACTOR() override = default;

  bool Update() override { return true; }
  // Advances the actor's animations to the animation clock; true when they ran.
  virtual bool UpdateAnimation() { return true; }
  virtual void HaltAnimation() {}
  virtual void ResumeAnimation() {}
  // Hides (halting the animations) or shows the actor; answers true.
  bool SetHidden(bool hide);

  // The level object at the applied level, the one drawn and projected.
  geObject* GetRootMesh() const;
  bool IsVisible() const { return visible != 0; }

  geObject* levels[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};  // the fifth stays null
  int32_t applied_level = 0;
  geObject* shadow = nullptr;
  uint8_t visible = 1;
  uint8_t shadow_only = 0;  // the generic jitter model: the shadow is drawn, not the model
  uint8_t translucent = 0;  // drawn at opacity 0.5
};
