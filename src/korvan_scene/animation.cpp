/*
 * Loads an actor's animations into slots by role and plays them on the engine object of one of its
 * levels. LoadAnims fills the slots; Play starts one and notes the tick, and Update, called
 * repeatedly, moves the pose on and halts the animation when its time is up. The mode, the frame
 * count and the start tick that Play leaves behind decide when that is.
 */
#include "korvan_scene/animation.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ge_object_file.h"
#include "korvan_scene/object.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// Roles may share a slot: "turnleft" and "move" are both 1, "turnright" and "stop" both 2. When a
// model names both, the later pair in its list wins.
struct ROLE {
  const char* name;
  int32_t slot;
};

// Searched in this order; the first match gives the slot.
constexpr ROLE kRoles[] = {{"default", 0}, {"turnleft", 1}, {"turnright", 2}, {"shoot", 5}, {"jump", 3},
                           {"land", 4},    {"move", 1},     {"stop", 2},      {"death", 6}};

constexpr float kFrameRate = 15.0f;
constexpr size_t kPathSize = 128;

// Only logs; the caller goes on and has to leave by itself.
void Assert(const char* expression, const char* message) {
  KERNEL_LOG("ASSERT FAILED: " << expression << " - " << message);
}

}  // namespace

int32_t ANIMATION::RoleSlot(const char* role) {
  if (!role) return -1;
  for (const ROLE& r : kRoles)
    if (strcasecmp(role, r.name) == 0) return r.slot;
  return -1;
}

ANIMATION::ANIMATION(ACTOR* owner, int32_t mode) : owner_(owner), mode_(mode) {
  request_ = {mode, 1, 1, 0, 0};
  aeSetFrameRate(kFrameRate);
}

// The set owns its animations; slots that were never filled are null.
ANIMATION::~ANIMATION() {
  for (aeAnimation* animation : anims_)
    if (animation) aeDestroyAnimation(animation);
}

// Null also comes back, without a log line, for a slot in range that holds no animation.
aeAnimation* ANIMATION::Slot(int32_t index) const {
  if (anims_.empty()) {
    Assert("mElements", "No elements");
    return nullptr;
  }
  if (index < 0) {
    Assert("index >= 0", "Index is negative");
    return nullptr;
  }
  if (static_cast<size_t>(index) >= anims_.size()) {
    Assert("index < mSize", "Index beyond range");
    return nullptr;
  }
  return anims_[static_cast<size_t>(index)];
}

bool ANIMATION::LoadFromPrototype(KV_JITTER* object) {
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  return LoadAnims(prototype ? prototype->Get("anims") : nullptr);
}

// The text is a Tcl list of role and name pairs: "{move walk} {death fall}" fills slots 1 and 6
// and leaves the others null. Unknown roles and short pairs are passed over. False means no text
// or a malformed list; pairs read before the malformed one stay loaded.
bool ANIMATION::LoadAnims(const char* text) {
  if (!text) return false;
  tcl::ListWords pairs(nullptr, text);
  if (!pairs.Ok()) return false;
  for (const char* element : pairs) {
    tcl::ListWords parts(nullptr, element);
    if (!parts.Ok()) return false;
    if (parts.Count() < 2) continue;
    const int32_t slot = RoleSlot(parts[0]);
    if (slot < 0) continue;
    if (anims_.size() < static_cast<size_t>(slot) + 1) anims_.resize(static_cast<size_t>(slot) + 1, nullptr);
    const char* name = parts[1];
    // The sizeof counts the terminator, so a name of 121 characters passes (6 + 121 = 127) and one
    // of 122 is skipped.
    if (sizeof("mesh/") + std::strlen(name) >= kPathSize) {
      Assert("sizeof(\"mesh/\")+strlen(argv[1]) < sizeof(name)", "Anim name too long");
      continue;
    }
    char path[kPathSize];
    std::snprintf(path, sizeof(path), "mesh/%s", name);
    // A later pair for the same slot replaces the earlier animation, which nothing plays yet.
    aeAnimation*& entry = anims_[static_cast<size_t>(slot)];
    if (entry) aeDestroyAnimation(entry);
    entry = nullptr;
    if (aeReadAnimationFile(path, &entry) != kGeNoError) {
      entry = nullptr;
      KERNEL_LOG("SYSTEM FAILED: " << "Error constructing animation: " << path);
    }
    if (aeConvertAnimationToQuaternions(entry) != kGeNoError) KERNEL_LOG("error playing animation");
  }
  return true;
}

// A negative level stands for the level the owner has applied now.
geObject* ANIMATION::LevelObject(int32_t level) const {
  if (!owner_) return nullptr;
  return owner_->LevelObject(level < 0 ? owner_->applied_level : level);
}

// The model comes with the object's prototype, which the server's data names: it need not have an
// animation for every role the game plays (a death, a jump). A role it lacks is skipped, and said
// once for the set, since the game may ask again every frame.
bool ANIMATION::CheckIndex(int32_t index) {
  // This tests the range only; a null slot inside it passes, so callers test the pointer too.
  if (index >= 0 && static_cast<size_t>(index) < anims_.size()) return true;
  if (!told_missing_) {
    told_missing_ = true;
    KERNEL_LOG("ANIMATION: the model has no animation for slot " << index << "; it is skipped");
  }
  return false;
}

bool ANIMATION::Play(int32_t index, int32_t mode, int32_t level) {
  if (!CheckIndex(index)) return false;
  geObject* object = LevelObject(level);
  aeAnimation* animation = anims_[static_cast<size_t>(index)];
  mode_ = mode;
  // The assignment resets every field, so the frame count has to be read after it.
  request_ = {mode, 1, 1, 0, 0};
  if (animation) aeGetAnimationNumFrames(animation, &request_.frameCount);
  if (animation && object) {
    aeSetObjectAnimation(animation, object, &request_, 0);
    aeUpdateAnimation(object);
    // This translation is dropped and root_ starts at zero, so root_ holds only what Update
    // extracts.
    float ignored[3];
    geExtractRootTranslation(object, ignored);
  }
  root_[0] = root_[1] = root_[2] = 0.0f;
  played_ = 1;
  running_ = 1;
  index_ = index;
  start_tick_ = SceneTickCount();
  return true;
}

// Notes the slot and the tick but starts nothing: running_, index_ and start_tick_ keep their
// values.
bool ANIMATION::Queue(int32_t index, int32_t mode) {
  if (!CheckIndex(index)) return false;
  aeAnimation* animation = anims_[static_cast<size_t>(index)];
  mode_ = mode;
  request_ = {mode, 1, 1, 0, 0};
  if (animation) aeGetAnimationNumFrames(animation, &request_.frameCount);
  played_ = 1;
  queued_index_ = index;
  queued_tick_ = SceneTickCount();
  return true;
}

void ANIMATION::Halt(int32_t level) {
  if (secondary_ == 1) {
    if (aeClearSecondaryAnimation(LevelObject(level)) != kGeNoError) KERNEL_LOG("error halting animation");
  } else {
    // Play gave the engine the address of this request.
    request_.mode = 0;
  }
  running_ = 0;
}

// False tells that the animation ended in this call; once halted, later calls answer true at the
// top.
bool ANIMATION::Update(int32_t level) {
  if (!running_) return true;
  // For 31 frames at 15 a second the length is 30 / 15 * 1000 - 100 = 1900 ms.
  float rate = kFrameRate;
  if (aeGetFrameRate(&rate) != kGeNoError) KERNEL_LOG("error getting frame rate");
  // Play-once modes end 100 ms before the last frame is due.
  const double length = (static_cast<double>(request_.frameCount) - 1.0) / rate * 1000.0 - 100.0;
  const uint32_t now = SceneTickCount();
  switch (mode_) {
    case 0:
      return false;
    case 1:
    case 2:
      if (static_cast<double>(TickDifference(now, start_tick_)) >= length) {
        Halt(-1);
        return false;
      }
      break;
    // Mode 3 stops part of the way: phase 0.5 of 1900 ms ends at 950 ms, and phase 0 at the first
    // Update.
    case 3:
      if (static_cast<double>(TickDifference(now, start_tick_)) >= std::floor(length * phase_)) {
        Halt(-1);
        return false;
      }
      break;
    // Other modes have no time limit and run until Halt.
    default:
      break;
  }
  if (geObject* object = LevelObject(level)) {
    aeUpdateAnimation(object);
    geExtractRootTranslation(object, root_);
  }
  return true;
}

// The negated test also refuses NaN. The start tick is kept, so the phase is measured from the
// last Play.
bool ANIMATION::SetPhase(float phase) {
  if (!(phase >= 0.0f && phase <= 1.0f)) return false;
  mode_ = 3;
  phase_ = phase;
  return true;
}
