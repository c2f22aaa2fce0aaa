#pragma once
// ANIMATION: the key-frame animations of one actor's model, indexed by role slot, and the state
// of the one that is playing. The set is filled from the "anims" value of the game object's
// prototype, a Tcl list of {role file} pairs; each file is read as "mesh/" + name and played on
// the actor's level-of-detail object at the level asked for (-1: the actor's applied level).
#include <cstdint>
#include <cstddef>
#include <vector>

#include "engine/ae_animation.h"

class ACTOR;
class KV_JITTER;

class ANIMATION {
 public:
  // The role slots of the "anims" list: several roles share a slot.
  static constexpr int32_t kDefault = 0;
  static constexpr int32_t kTurnLeft = 1;
  static constexpr int32_t kTurnRight = 2;
  static constexpr int32_t kJump = 3;
  static constexpr int32_t kLand = 4;
  static constexpr int32_t kShoot = 5;
  static constexpr int32_t kDeath = 6;
  // The slot of a role name (case ignored), or -1 for a role not in the table.
  static int32_t RoleSlot(const char* role);

  // An empty set for the actor; also sets the engine's frame rate to 15 frames a second.
  ANIMATION(ACTOR* owner, int32_t mode);
  ~ANIMATION();
  ANIMATION(const ANIMATION&) = delete;
  ANIMATION& operator=(const ANIMATION&) = delete;

  // Fills the slots from the "anims" value of the object's prototype.
  bool LoadFromPrototype(KV_JITTER* object);
  // Fills the slots from a list of {role file} pairs; true when the text was read to its end.
  bool LoadAnims(const char* text);

  // Starts the slot's animation on the level object; false for a slot the model has none for
  // (beyond its last role).
  bool Play(int32_t index, int32_t mode, int32_t level);
  // Takes the slot and mode for later without starting anything.
  bool Queue(int32_t index, int32_t mode);
  // Stops the model where it is.
  void Halt(int32_t level);
  // Steps the playing animation; false when it has just ended or when its mode is 0.
  bool Update(int32_t level);
  // Mode 3: the animation stops at this fraction of its length. False for a phase outside 0..1.
  bool SetPhase(float phase);

  size_t SlotCount() const { return anims_.size(); }
  aeAnimation* Slot(int32_t index) const;
  bool IsRunning() const { return running_ != 0; }
  int32_t Mode() const { return mode_; }
  float Phase() const { return phase_; }
  int32_t Index() const { return index_; }
  int32_t QueuedIndex() const { return queued_index_; }
  const aeAnimationDescriptor& Request() const { return request_; }
  const float* LastRootTranslation() const { return root_; }

 private:
  geObject* LevelObject(int32_t level) const;
  bool CheckIndex(int32_t index);

  ACTOR* owner_;
  std::vector<aeAnimation*> anims_;  // owned, one per slot; null where no pair filled it
  int32_t secondary_ = 0;
  aeAnimationDescriptor request_{};
  int32_t mode_ = 0;
  float phase_ = 0.0f;
  uint32_t start_tick_ = 0;
  uint32_t queued_tick_ = 0;
  int32_t index_ = 0;
  int32_t queued_index_ = 0;
  float root_[3] = {0, 0, 0};
  uint8_t played_ = 0;
  uint8_t running_ = 0;
  bool told_missing_ = false;
};
