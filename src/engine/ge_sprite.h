#pragma once
// Sprites: a camera-facing quad showing one of its pictures at a time, advanced on the animation
// clock. The quad is an ordinary object with a billboard mesh, drawn by geRenderObject.
#include <cstdint>

struct geMesh;
struct geObject;
struct geMaterial;

struct geSprite {
  geMesh* mesh;  // the root mesh of the sprite's object
  int32_t frameCount;
  geMaterial** frames;  // the mesh's first frameCount materials
  float frame;
  float startTime;
  float lastUpdate;
  float rate;
  int32_t playing;
  geObject* object;  // owned
};

// vertices: four x, y, z, u, v records; count picture names (at least one), picture k is material
// k + 1 of the quad and material 0 is white.
int32_t geCreateSprite(const float (*vertices)[5], int32_t count, const char* const* names, geSprite** out);
int32_t geStartSpriteAnimation(geSprite* sprite, float rate);
int32_t geUpdateSpriteAnimation(geSprite* sprite);
// kGeIndexOutOfRange for a frame whose picture (trunc(frame + 0.5)) is not one of the sprite's.
int32_t geSetSpriteFrame(geSprite* sprite, float frame);
int32_t geGetSpriteAnimationTime(geSprite* sprite, float* time);
int32_t geGetSpriteObject(geSprite* sprite, geObject** out);
int32_t geDestroySprite(geSprite* sprite);
