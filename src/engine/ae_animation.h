#pragma once
// Key-frame animation: an animation is a list of frames, each frame a list of keys, each key the
// transform of one mesh named by its depth-first index in its object. An object plays up to two
// animations through its instance, a primary slot and a secondary slot whose keys win for the
// meshes they move. Frames come from a process-wide clock and frame rate, or from a current frame
// stepped once per update; neighbouring frames can be blended.
#include <cstdint>

#include "engine/ge_object.h"

// Key types and the bytes of their data.
constexpr int32_t kAeKeyMatrix = 0;             // 4x3 matrix, rows 0..2 rotation and scale, row 3 translation
constexpr int32_t kAeKeyQuaternion = 2;         // x, y, z, w
constexpr int32_t kAeKeyQuaternionTranslation = 3;  // x, y, z, w, then translation x, y, z
constexpr int32_t kAeKeyIdentity = 6;           // no data
// Data size of a key type; -1 for a type without one.
int32_t aeKeyDataSize(int32_t type);

struct aeKey {
  int32_t mesh;  // depth-first index of the mesh the key drives
  int32_t type;
  void* data;    // owned, aeKeyDataSize(type) bytes
};

struct aeFrame {
  int32_t index;
  int32_t keyCount;
  aeKey* keys;    // owned; every frame lists its keys in the same mesh order
  uint32_t mask;  // 0xffffffff until aeSetObjectAnimation computes it
};

struct aeAnimation {
  int32_t frameCount;
  int32_t keyCount;  // over all frames
  aeFrame* frames;   // owned
  char* name;        // owned or null
  int32_t boundCount;
  geMesh** meshes;   // owned; entry i is the mesh of index i of the object bound last
  uint32_t nodeMask;  // bit (i mod 32): some key moves mesh i
  int32_t userDataSize;
  void* userData;  // owned
};

struct aeAnimationSlot {
  aeAnimation* animation;
  int32_t mode;
  int32_t interpolate;
  int32_t clock;
  int32_t firstFrame;
  int32_t frameCount;
  int32_t currentFrame;
  int32_t endFrame;
  float startTime;
};

struct aeAnimationInstance {
  aeAnimationSlot slots[2];  // primary, secondary
};

struct aeAnimationDescriptor {
  int32_t mode;
  int32_t interpolate;
  int32_t clock;
  int32_t firstFrame;
  int32_t frameCount;
};

int32_t aeSetClock(float t);  // kGeIndexOutOfRange unless t >= 0
int32_t aeGetClock(float* t);
int32_t aeSetFrameRate(float rate);
int32_t aeGetFrameRate(float* rate);

int32_t aeGetAnimationNumFrames(const aeAnimation* animation, int32_t* count);
int32_t aeDestroyAnimation(aeAnimation* animation);
int32_t aeDestroyAnimationInstance(aeAnimationInstance* instance);
// Refuses, before anything changes: a key naming a mesh the object does not have
// (kGeIndexOutOfRange), and a clock-driven slot without a period (kGeSizeOutOfRange: fewer than 2
// frames in the primary slot, none in the secondary).
int32_t aeSetObjectAnimation(aeAnimation* animation, geObject* object, const aeAnimationDescriptor* descriptor,
                             int32_t secondary);
int32_t aeClearSecondaryAnimation(geObject* object);
int32_t aeUpdateAnimation(geObject* object);
int32_t aeConvertAnimationToQuaternions(aeAnimation* animation);
int32_t aeMoveAnimationToObject(geObject* from, geObject* to);
// kGeIndexOutOfRange when a key names a mesh the object does not have.
int32_t aeBindAnimationToObject(aeAnimation* animation, geObject* object);
int32_t aeSetAnimationNode(aeAnimationInstance* instance, int32_t index, geMesh* mesh);
// A null key gives the identity.
int32_t aeKeyToMatrix(const aeKey* key, geMatrix* out);
int32_t aeIsIdentityKey(const aeKey* key, float tolerance, int32_t* flag);
