/*
 * Plays key-frame animations on objects by writing a pose matrix for each mesh that a key names.
 * aeSetObjectAnimation must come first: it checks the keys, fills a slot, computes the masks and
 * binds the mesh table. aeUpdateAnimation then selects a frame for each slot, takes one key per
 * mesh, turns it into the pose and finally steps the frame counters. The clock and the rate are
 * shared by all objects, and the clock moves only when aeSetClock is called. Animations are not
 * owned by the slots that play them, so freeing an instance leaves them alive.
 */
#include "engine/ae_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {

// The frame position of a clock-driven slot is (clock - startTime) * rate: 0.5 after the start at
// rate 30 is position 15. While the rate is still 0, every such slot stays at position 0.
struct AnimationState {
  float clock = 0.0f;
  float rate = 0.0f;
};
AnimationState g_state;

// What one slot contributes at this moment.
struct Selection {
  // Stays null for a slot without an animation, which aeUpdateAnimation counts as a frame with no
  // keys.
  const aeFrame* frame = nullptr;
  const aeFrame* next = nullptr;  // set when the slot blends
  // How far the slot is from frame towards next: position 3.25 gives 0.25.
  float t = 0.0f;
};

bool Blends(const aeAnimationSlot& slot) { return slot.interpolate && slot.clock; }

// Turns a slot into the frame to show, and a second one to blend with when it interpolates by the
// clock. The slot must have an animation, since it is read at once.
int32_t Select(const aeAnimationSlot& slot, bool secondary, Selection* out) {
  const aeAnimation* a = slot.animation;
  const int32_t f = a->frameCount;
  if (!a->frames) return kGeInternalError;
  if (!slot.clock) {
    // A counted slot uses currentFrame as it stands, so a firstFrame outside the animation ends
    // here as an error instead of a read past the frames.
    if (slot.currentFrame < 0 || slot.currentFrame >= f) return kGeIndexOutOfRange;
    out->frame = &a->frames[slot.currentFrame];
    return kGeNoError;
  }
  // The period differs by slot. With 5 frames the primary repeats after 4, treating the last frame
  // as the end of the cycle, while the secondary repeats after 5 and blends frame 4 back into
  // frame 0.
  const int32_t m = secondary ? f : f - 1;
  // A period of 0 would make fmod return NaN, which cannot be converted to an index.
  if (m < 1) return kGeSizeOutOfRange;
  double w = (static_cast<double>(g_state.clock) - static_cast<double>(slot.startTime)) *
             static_cast<double>(g_state.rate);
  // An infinite or NaN clock or rate would also reach the index conversion, so it falls back to
  // position 0.
  if (!std::isfinite(w)) w = 0.0;
  if (!slot.interpolate) {
    // Adding 0.5 before truncating picks the nearest frame: with a period of 4, position 2.6 shows
    // frame 3 and 3.6 wraps to frame 0. fmod keeps the sign of its first operand, so fabs keeps
    // the index from going negative.
    out->frame = &a->frames[static_cast<int32_t>(std::fabs(std::fmod(std::trunc(w + 0.5), m)))];
    return kGeNoError;
  }
  const double c = std::trunc(w);
  const int32_t frame = static_cast<int32_t>(std::fabs(std::fmod(c, m)));
  int32_t next = (frame + 1) % m;
  // The primary slot blends its second-to-last frame into its last.
  if (!secondary && next == 0) next = m;
  out->frame = &a->frames[frame];
  out->next = &a->frames[next];
  out->t = static_cast<float>(w - c);
  return kGeNoError;
}

// Also rejects a key without data, because BlendKeys reads both data blocks unchecked.
bool IsRotationKey(const aeKey* key) {
  return key && (key->type == kAeKeyQuaternion || key->type == kAeKeyQuaternionTranslation) && key->data;
}

// The spherical blend of two rotation keys into `out` (a type 3 key with room for its data).
int32_t BlendKeys(const aeKey* a, const aeKey* b, float t, aeKey* out, float* data) {
  const float* da = static_cast<const float*>(a->data);
  const float* db = static_cast<const float*>(b->data);
  const bool ta = a->type == kAeKeyQuaternionTranslation, tb = b->type == kAeKeyQuaternionTranslation;
  // A key without a translation counts as translation 0: blending 8 with none at t = 0.25 gives 6.
  // The buffer needs room for 7 floats, since these three are written whatever the resulting type.
  for (int k = 0; k < 3; ++k) data[4 + k] = (ta ? (1.0f - t) * da[4 + k] : 0.0f) + (tb ? t * db[4 + k] : 0.0f);
  geQuaternion qa{da[0], da[1], da[2], da[3]}, qb{db[0], db[1], db[2], db[3]}, q;
  int32_t result = geSlerpQuaternion(&qa, &qb, t, &q);
  if (result != kGeNoError) return result;
  data[0] = q.x;
  data[1] = q.y;
  data[2] = q.z;
  data[3] = q.w;
  out->type = ta || tb ? kAeKeyQuaternionTranslation : kAeKeyQuaternion;
  // The result borrows the caller's buffer, which must outlive it. The mesh index is left for the
  // caller to set.
  out->data = data;
  return kGeNoError;
}

// Advances the frame counter once per update. Mode 3 and the modes not listed hold the current
// frame. A clock-driven slot is stepped too, but Select ignores its counter.
void Step(aeAnimationSlot& slot) {
  if (!slot.animation) return;
  const int32_t f = slot.animation->frameCount;
  switch (slot.mode) {
    case 1:
      // Reaching endFrame switches to the holding mode: firstFrame 2 with frameCount 3 shows 2, 3,
      // 4 and then stays on 4.
      if (++slot.currentFrame >= slot.endFrame) slot.mode = 3;
      break;
    case 2:
      if (--slot.currentFrame < slot.endFrame) slot.mode = 3;
      break;
    case 4:
      if (++slot.currentFrame >= f) slot.currentFrame = 0;
      break;
    case 5:
      // Wraps to frame 1, so frame 0 is shown only at the start: 4 frames play as 0, 1, 2, 3, 1,
      // 2, 3.
      if (++slot.currentFrame >= f) slot.currentFrame = 1;
      break;
    case 6:
      if (--slot.currentFrame < 0) slot.currentFrame = f - 1;
      break;
    default:
      break;
  }
}

// Frames that are counted must be there, and so must the keys of each frame.
int32_t CheckFrames(const aeAnimation* animation) {
  if (animation->frameCount > 0 && !animation->frames) return kGeInternalError;
  for (int32_t f = 0; f < animation->frameCount; ++f)
    if (animation->frames[f].keyCount > 0 && !animation->frames[f].keys) return kGeInternalError;
  return kGeNoError;
}

// Every key must name a mesh of the object it drives.
int32_t CheckKeys(const aeAnimation* animation, int32_t meshCount) {
  // Must run before the loop below, which reads the frames and keys without testing them for null.
  int32_t result = CheckFrames(animation);
  if (result != kGeNoError) return result;
  for (int32_t f = 0; f < animation->frameCount; ++f) {
    const aeFrame& frame = animation->frames[f];
    for (int32_t k = 0; k < frame.keyCount; ++k)
      if (frame.keys[k].mesh < 0 || frame.keys[k].mesh >= meshCount) return kGeIndexOutOfRange;
  }
  return kGeNoError;
}

// Fills the table with the object's meshes in depth-first order, at most `count` of them.
int32_t FillTable(geMesh** table, int32_t count, geObject* object) {
  // An object without meshes leaves the table as it was.
  if (!object->root) return kGeNoError;
  int32_t n = 0;
  for (geMesh* m = object->root; m && n < count;) {
    table[n++] = m;
    // Goes to the first child, else to the next sibling, else up to the nearest ancestor that has
    // one. Climbing past the top gives null and ends the walk, so no recursion or stack is needed.
    if (m->firstChild) {
      m = m->firstChild;
      continue;
    }
    while (m && !m->next) m = m->parent;
    if (m) m = m->next;
  }
  return kGeNoError;
}

}  // namespace

// Sizes are counts of 4-byte floats: 12 for a matrix, 4 for a quaternion, 7 with a translation.
// Types 1, 4 and 5 have a size although aeKeyToMatrix does not evaluate them. A size of 0 means a
// valid type without data, unlike -1.
int32_t aeKeyDataSize(int32_t type) {
  switch (type) {
    case 0:
      return 48;
    case 1:
      return 36;
    case 2:
      return 16;
    case 3:
      return 28;
    case 4:
    case 5:
      return 12;
    case 6:
      return 0;
    default:
      return -1;
  }
}

int32_t aeSetClock(float t) {
  // Written as a negated test so that NaN is refused along with negative times.
  if (!(t >= 0.0f)) return kGeIndexOutOfRange;
  g_state.clock = t;
  return kGeNoError;
}

int32_t aeGetClock(float* t) {
  if (!t) return kGeNullPtrParam;
  *t = g_state.clock;
  return kGeNoError;
}

int32_t aeSetFrameRate(float rate) {
  g_state.rate = rate;
  return kGeNoError;
}

int32_t aeGetFrameRate(float* rate) {
  if (!rate) return kGeNullPtrParam;
  *rate = g_state.rate;
  return kGeNoError;
}

int32_t aeGetAnimationNumFrames(const aeAnimation* animation, int32_t* count) {
  if (!animation || !count) return kGeNullPtrParam;
  *count = animation->frameCount;
  return kGeNoError;
}

int32_t aeDestroyAnimation(aeAnimation* animation) {
  if (!animation) return kGeNullPtrParam;
  // Checked before anything is freed, so an inconsistent animation is refused whole rather than
  // half released.
  if (CheckFrames(animation) != kGeNoError) return kGeInternalError;
  for (int32_t f = 0; f < animation->frameCount; ++f) {
    aeFrame& frame = animation->frames[f];
    for (int32_t k = 0; k < frame.keyCount; ++k)
      if (frame.keys[k].data) utFree(frame.keys[k].data);
    if (frame.keys) utFree(frame.keys);
  }
  // Only the table is freed; the meshes belong to the object. Slots that still point to this
  // animation are not cleared, so they must not be updated afterwards.
  if (animation->meshes) utFree(animation->meshes);
  if (animation->frames) utFree(animation->frames);
  if (animation->name) utFree(animation->name);
  if (animation->userData) utFree(animation->userData);
  return utFree(animation);
}

int32_t aeDestroyAnimationInstance(aeAnimationInstance* instance) {
  if (!instance) return kGeNullPtrParam;
  // Frees the slots but not their animations, and does not clear the object's pointer to the
  // instance.
  return utFree(instance);
}

int32_t aeSetObjectAnimation(aeAnimation* animation, geObject* object, const aeAnimationDescriptor* descriptor,
                             int32_t secondary) {
  if (!animation || !object || !descriptor) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  int32_t result = CheckKeys(animation, object->meshCount);
  if (result != kGeNoError) return result;
  // A clock-driven slot takes its frame as a remainder: there must be a period to divide by.
  if (descriptor->clock && animation->frameCount < (secondary ? 1 : 2)) return kGeSizeOutOfRange;
  // One instance serves both slots, so setting the secondary animation keeps the primary one
  // playing.
  if (!object->animation) {
    void* block = nullptr;
    if ((result = utAlloc(sizeof(aeAnimationInstance), &block)) != kGeNoError) return result;
    object->animation = static_cast<aeAnimationInstance*>(block);
  }
  aeAnimationSlot& slot = object->animation->slots[secondary ? 1 : 0];
  slot.animation = animation;
  slot.mode = descriptor->mode;
  slot.interpolate = descriptor->interpolate;
  slot.clock = descriptor->clock;
  slot.firstFrame = descriptor->firstFrame;
  slot.frameCount = descriptor->frameCount;
  // Starting from the current clock puts the slot at position 0 now, whatever the clock has
  // reached.
  slot.startTime = g_state.clock;
  switch (slot.mode) {
    case 0:
    case 4:
    case 5:
      slot.currentFrame = slot.endFrame = 0;
      break;
    case 1:
      slot.currentFrame = slot.firstFrame;
      // endFrame is the last frame shown, not one past it: first 2 and count 3 give 4.
      slot.endFrame = slot.firstFrame + slot.frameCount - 1;
      break;
    case 3:
      slot.currentFrame = slot.endFrame = slot.firstFrame;
      break;
    default:
      break;
  }
  float tolerance = 0.0f;
  // The engine's minimum distance serves as the tolerance, so keys that differ from the identity
  // by less do not claim their mesh.
  geGetMinDistance(&tolerance);
  animation->nodeMask = 0;
  for (int32_t f = 0; f < animation->frameCount; ++f) {
    aeFrame& frame = animation->frames[f];
    frame.mask = 0;
    for (int32_t k = 0; k < frame.keyCount; ++k) {
      int32_t identity = 0;
      aeIsIdentityKey(&frame.keys[k], tolerance, &identity);
      // Meshes 32 apart share a bit: index 35 sets bit 3, as index 3 does.
      if (!identity) frame.mask |= 1u << (static_cast<uint32_t>(frame.keys[k].mesh) % 32);
    }
    // The union over all frames tells aeUpdateAnimation whether this animation claims a mesh, even
    // in frames where its key is the identity.
    animation->nodeMask |= frame.mask;
  }
  return aeBindAnimationToObject(animation, object);
}

int32_t aeClearSecondaryAnimation(geObject* object) {
  if (!object) return kGeNullPtrParam;
  // Drops the reference only; the animation stays with whoever owns it.
  if (object->animation) object->animation->slots[1].animation = nullptr;
  return kGeNoError;
}

int32_t aeUpdateAnimation(geObject* object) {
  if (!object) return kGeNullPtrParam;
  aeAnimationInstance* instance = object->animation;
  if (!instance || (!instance->slots[0].animation && !instance->slots[1].animation)) return kGeInternalError;
  const aeAnimationSlot& primary = instance->slots[0];
  const aeAnimationSlot& second = instance->slots[1];
  Selection sp, ss;
  int32_t result;
  // Both slots are resolved before any pose is written, so a failed selection leaves the object as
  // it was.
  if (primary.animation && (result = Select(primary, false, &sp)) != kGeNoError) return result;
  if (second.animation && (result = Select(second, true, &ss)) != kGeNoError) return result;
  const int32_t kp = sp.frame ? sp.frame->keyCount : 0;
  const int32_t ks = ss.frame ? ss.frame->keyCount : 0;
  // Keys of the two slots are paired by position in their frames, which needs equal counts unless
  // one side has none.
  if (kp && ks && kp != ks) return kGeUnimplemented;
  const int32_t count = std::min(std::max(kp, ks), object->meshCount);
  const aeAnimation* table = primary.animation ? primary.animation : second.animation;
  for (int32_t i = 0; i < count; ++i) {
    const aeKey* key_p = i < kp ? &sp.frame->keys[i] : nullptr;
    const aeKey* key_s = i < ks ? &ss.frame->keys[i] : nullptr;
    if (key_p && key_s && key_p->mesh != key_s->mesh) return kGeUnimplemented;
    // One of the two keys exists here, because count is at most the larger key count.
    const int32_t index = key_p ? key_p->mesh : key_s->mesh;
    if (index < 0 || index >= table->boundCount) return kGeIndexOutOfRange;
    geMesh* mesh = table->meshes[index];
    if (!mesh) continue;
    const uint32_t bit = 1u << (static_cast<uint32_t>(index) % 32);
    // When neither slot claims the mesh, key stays null and aeKeyToMatrix resets the pose to the
    // identity.
    const aeKey* key = nullptr;
    const aeAnimationSlot* from = nullptr;
    const Selection* chosen = nullptr;
    if (second.animation && (second.animation->nodeMask & bit) && key_s) {
      key = key_s;
      from = &second;
      chosen = &ss;
    } else if (primary.animation && (primary.animation->nodeMask & bit) && key_p) {
      key = key_p;
      from = &primary;
      chosen = &sp;
    }
    aeKey blended{};
    // Backs the blended key's data, so it must live until aeKeyToMatrix has read it.
    float data[7];
    if (key && Blends(*from) && chosen->next && i < chosen->next->keyCount) {
      const aeKey* other = &chosen->next->keys[i];
      // Keys of other types are shown unblended, as the earlier of the two frames has them.
      if (IsRotationKey(key) && IsRotationKey(other)) {
        blended.mesh = key->mesh;
        if ((result = BlendKeys(key, other, chosen->t, &blended, data)) != kGeNoError) return result;
        key = &blended;
      }
    }
    geMatrix* pose = nullptr;
    geGetMeshPoseMatrix(mesh, &pose);
    if ((result = aeKeyToMatrix(key, pose)) != kGeNoError) return result;
  }
  // Stepping after posing lets the starting frame be shown once before the counter moves. An error
  // above returns without stepping.
  Step(instance->slots[0]);
  Step(instance->slots[1]);
  return kGeNoError;
}

int32_t aeConvertAnimationToQuaternions(aeAnimation* animation) {
  if (!animation) return kGeNullPtrParam;
  if (CheckFrames(animation) != kGeNoError) return kGeInternalError;
  float min_distance = 0.0f;
  geGetMinDistance(&min_distance);
  for (int32_t f = 0; f < animation->frameCount; ++f) {
    aeFrame& frame = animation->frames[f];
    for (int32_t k = 0; k < frame.keyCount; ++k) {
      aeKey& key = frame.keys[k];
      // Keys converted before an error stay converted, and a later run passes over them.
      if (key.type == kAeKeyQuaternion || key.type == kAeKeyQuaternionTranslation) continue;
      if (key.type != kAeKeyMatrix || !key.data) return kGeUnimplemented;
      geMatrix m;
      aeKeyToMatrix(&key, &m);
      geQuaternion q;
      geMatrixToQuaternion(&m, &q);
      // A translation within the minimum distance is dropped on every axis, giving a 16-byte key
      // instead of a 28-byte one.
      const bool moves = std::fabs(m.m[12]) > min_distance || std::fabs(m.m[13]) > min_distance ||
                         std::fabs(m.m[14]) > min_distance;
      const int32_t type = moves ? kAeKeyQuaternionTranslation : kAeKeyQuaternion;
      void* block = nullptr;
      int32_t result = utAlloc(static_cast<uint32_t>(aeKeyDataSize(type)), &block);
      if (result != kGeNoError) return result;
      auto* d = static_cast<float*>(block);
      d[0] = q.x;
      d[1] = q.y;
      d[2] = q.z;
      d[3] = q.w;
      if (moves) std::memcpy(d + 4, m.m + 12, 3 * sizeof(float));
      // The old data goes only once its replacement is filled, so a failed allocation leaves the
      // key usable.
      utFree(key.data);
      key.data = block;
      key.type = type;
    }
  }
  return kGeNoError;
}

int32_t aeMoveAnimationToObject(geObject* from, geObject* to) {
  if (!from || !to) return kGeNullPtrParam;
  // Keys name meshes by index, so both objects need the same number of them.
  if (from->meshCount != to->meshCount) return kGeMeshCountMismatch;
  aeAnimationInstance* instance = from->animation;
  if (!instance) return kGeObjectHasNoAnimation;
  // Rewrites the existing tables in place with the new object's meshes; the keys and masks stay
  // valid.
  for (aeAnimationSlot& slot : instance->slots)
    if (slot.animation && slot.animation->meshes)
      FillTable(slot.animation->meshes, std::min(slot.animation->boundCount, to->meshCount), to);
  // Cleared before the target is examined, so moving an animation onto its own object frees
  // nothing: the target's pointer is already null.
  from->animation = nullptr;
  if (to->animation && to->animation != instance) aeDestroyAnimationInstance(to->animation);
  to->animation = instance;
  return kGeNoError;
}

int32_t aeBindAnimationToObject(aeAnimation* animation, geObject* object) {
  if (!animation || !object) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  int32_t result = CheckKeys(animation, object->meshCount);
  if (result != kGeNoError) return result;
  if (animation->meshes) utFree(animation->meshes);
  // Reset before allocating, so a failure leaves an empty table rather than a pointer to freed
  // memory.
  animation->meshes = nullptr;
  animation->boundCount = 0;
  void* block = nullptr;
  if ((result = utAlloc(static_cast<uint32_t>(object->meshCount) * sizeof(geMesh*), &block)) != kGeNoError)
    return result;
  animation->meshes = static_cast<geMesh**>(block);
  animation->boundCount = object->meshCount;
  return geGetObjectMeshList(object, animation->meshes);
}

int32_t aeSetAnimationNode(aeAnimationInstance* instance, int32_t index, geMesh* mesh) {
  if (!instance) return kGeNullPtrParam;
  const aeAnimation* first = instance->slots[0].animation ? instance->slots[0].animation : instance->slots[1].animation;
  if (!first || index < 0 || index >= first->boundCount) return kGeIndexOutOfRange;
  const uint32_t bit = 1u << (static_cast<uint32_t>(index) % 32);
  for (aeAnimationSlot& slot : instance->slots) {
    aeAnimation* a = slot.animation;
    if (!a) continue;
    // A mesh redirects the index and claims it in both animations. Null keeps the table entry but
    // drops the claim, so the pose becomes the identity. Indices sharing the bit, such as 1 and
    // 33, gain or lose the claim together.
    if (mesh) {
      if (index < a->boundCount) a->meshes[index] = mesh;
      a->nodeMask |= bit;
    } else {
      a->nodeMask &= ~bit;
    }
  }
  return kGeNoError;
}

int32_t aeKeyToMatrix(const aeKey* key, geMatrix* out) {
  if (!out) return kGeNullPtrParam;
  if (!key) return geSetIdentity(out);
  const float* d = static_cast<const float*>(key->data);
  if (!d && key->type != kAeKeyIdentity) return kGeNullPtrParam;
  switch (key->type) {
    case kAeKeyMatrix:
      // Widens four rows of 3 to four rows of 4 with a last column of 0, 0, 0, 1. The translation
      // d[9..11] lands in elements 12 to 14.
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) out->m[r * 4 + c] = d[r * 3 + c];
        out->m[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
      }
      return kGeNoError;
    case kAeKeyQuaternion:
    case kAeKeyQuaternionTranslation: {
      geQuaternion q{d[0], d[1], d[2], d[3]};
      geQuaternionToMatrix(&q, out);
      if (key->type == kAeKeyQuaternionTranslation) std::memcpy(out->m + 12, d + 4, 3 * sizeof(float));
      return kGeNoError;
    }
    default:
      return kGeUnimplemented;
  }
}

int32_t aeIsIdentityKey(const aeKey* key, float tolerance, int32_t* flag) {
  if (!key || !flag) return kGeNullPtrParam;
  const float* d = static_cast<const float*>(key->data);
  auto near = [tolerance](float a, float b) { return std::fabs(a - b) <= tolerance; };
  switch (key->type) {
    case kAeKeyMatrix: {
      static const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      *flag = 1;
      // A matrix key without data counts as the identity.
      for (int i = 0; i < 12 && d; ++i)
        if (!near(d[i], identity[i])) *flag = 0;
      return kGeNoError;
    }
    case kAeKeyQuaternion:
      *flag = d && near(d[0], 0) && near(d[1], 0) && near(d[2], 0) && near(d[3], 1) ? 1 : 0;
      return kGeNoError;
    // Reported as moving its mesh without looking at the values.
    case kAeKeyQuaternionTranslation:
      *flag = 0;
      return kGeNoError;
    default:
      // The identity, and the types that are carried but never evaluated: they move nothing.
      *flag = 1;
      return kGeNoError;
  }
}
