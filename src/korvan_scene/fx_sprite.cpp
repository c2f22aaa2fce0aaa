/*
 * Builds an animated quad from a list of pictures and plays it, growing it if asked through a
 * one-axis physics object. Create takes back a held sprite of the same name or builds the engine
 * sprite, its object and its quad; both paths then read the playback values of the template. Start
 * seeds the growth and begins the animation, Update advances both and flags the end, and the
 * setters and Render work on the engine object.
 */
#include <cstdlib>

#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "engine/ge_sprite.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/property_set.h"
#include "platform/crt.h"

namespace {
constexpr int kMaxPictures = 256;

// The quad's four corners: position, then texture coordinates mirrored by the flags.
void Corners(float w, float h, const float offset[3], bool mirrorU, bool mirrorV, float out[4][5]) {
  const float fu = mirrorU ? 1.0f : 0.0f, fv = mirrorV ? 1.0f : 0.0f;
  // The offset is the quad's centre: a width of 4 with an x offset of 1 spans x from -1 to 3.
  const float x0 = offset[0] - w / 2, x1 = offset[0] + w / 2, y0 = offset[1] - h / 2, y1 = offset[1] + h / 2;
  const float corners[4][5] = {{x0, y0, offset[2], fu, fv},
                               {x1, y0, offset[2], 1 - fu, fv},
                               {x1, y1, offset[2], 1 - fu, 1 - fv},
                               {x0, y1, offset[2], fu, 1 - fv}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) out[i][j] = corners[i][j];
}
}  // namespace

CFx* CFxSprite::Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float /*position*/[3],
                       CFx* spawner) {
  PROPERTY_ACCESS access(set);
  // The cast is unchecked, so a held effect under this name must be a sprite. It skips the build
  // below and keeps its pictures, frame count and initial size.
  CFxSprite* sprite = static_cast<CFxSprite*>(manager->FindHeldFx(name));
  float flip[2];
  access.GetFloatList("flip_uv", flip, 2);
  if (!sprite) {
    const char* pictures[kMaxPictures];
    const char* list = set->Get("pics");
    const int count = list ? access.GetFileList(list, pictures, kMaxPictures) : 0;
    if (count < 1) return nullptr;
    sprite = new CFxSprite();
    sprite->mManager = manager;
    sprite->mDrawable = 1;
    float size[2], offset[3];
    access.GetFloatList("dimensions", size, 2);
    access.GetFloatList("offset", offset, 3);
    float corners[4][5];
    Corners(size[0], size[1], offset, flip[0] != 0.0f, flip[1] != 0.0f, corners);
    sprite->mFrameCount = count;
    // Each step needs the pointer from the one before, so the chain stops at the first failure;
    // the destructor then releases the engine sprite if one was made.
    bool ok = geCreateSprite(corners, count, pictures, &sprite->mSprite) == 0 && sprite->mSprite;
    ok = ok && geGetSpriteObject(sprite->mSprite, &sprite->mObject) == 0 && sprite->mObject;
    ok = ok && geGetObjectRootMesh(sprite->mObject, &sprite->mQuad) == 0 && sprite->mQuad;
    ok = ok && DISPLAY::AddMesh(sprite->mObject, 3, 0) == 0;
    // Measured once, before any growth, so that Start can set a reused sprite back to its built
    // size.
    if (ok) ok = geGetObjectSize(sprite->mObject, &sprite->mInitialSize) == 0;
    if (!ok) {
      delete sprite;
      return nullptr;
    }
  }
  sprite->mFrameRate = access.GetFloat("fps", 12.0f);
  // Update compares the animation time with this: 24 pictures at the default 12 fps last 2
  // seconds.
  sprite->mPlayTime = static_cast<float>(sprite->mFrameCount) / sprite->mFrameRate;
  // Only the key's presence counts, whatever its value.
  sprite->mLoop = set->Get("loop") != nullptr;
  sprite->mExpansionAccel = access.GetFloat("start_expansion_accel", 0.0f);
  sprite->mExpansionSpeed = access.GetFloat("start_expansion_vel", 0.0f);
  sprite->mExpansionCap = access.GetFloat("max_vel", 0.0f);
  // A negative flip asks for a coin toss at each Create, held sprites included. The build above
  // took it as nonzero, so mirrored, and the texture coordinates are rewritten here.
  const bool randomU = flip[0] < 0.0f, randomV = flip[1] < 0.0f;
  if (randomU) flip[0] = static_cast<float>(platform::crt_rand() & 1);
  if (randomV) flip[1] = static_cast<float>(platform::crt_rand() & 1);
  if ((randomU || randomV) && sprite->mQuad) {
    // Zero size and offset will do, because only columns 3 and 4, the texture coordinates, are
    // used.
    const float zero[3] = {0, 0, 0};
    float corners[4][5];
    Corners(0, 0, zero, flip[0] != 0.0f, flip[1] != 0.0f, corners);
    for (int i = 0; i < 4; ++i) geSetMeshVertexUV(sprite->mQuad, i, &corners[i][3]);
    geUpdateMeshRenderers(sprite->mQuad);
  }
  sprite->mRotation = access.GetFloat("rotation_theta", 0.0f);
  manager->AddFx(name, sprite);
  sprite->mSpawner = spawner;
  return sprite;
}

CFxSprite::~CFxSprite() {
  // The renderers let go of the object before the sprite it came from is destroyed.
  if (mSprite) {
    DISPLAY::RemoveMesh(mObject);
    geDestroySprite(mSprite);
  }
}

void CFxSprite::Start() {
  mExpansion.mPosition[0] = mInitialSize;
  mExpansion.mVelocity[0] = mExpansionSpeed;
  mExpansion.mMaxSpeed = mExpansionCap;
  mExpansion.mAcceleration[0] = mExpansionAccel;
  mExpansion.Start();
  if (mSprite) geStartSpriteAnimation(mSprite, mFrameRate);
  CFx::Start();
}

bool CFxSprite::Update() {
  if ((mFlags & kStarted) && mSprite) {
    if (geUpdateSpriteAnimation(mSprite) != 0) return false;
    float t = 0.0f;
    if (geGetSpriteAnimationTime(mSprite, &t) != 0) return false;
    if (t > mPlayTime && !mLoop) {
      // The animation was already advanced above, so a one-shot sprite is put back on its last
      // picture at each update past its play time: frame 7 of 8.
      if (geSetSpriteFrame(mSprite, static_cast<float>(mFrameCount - 1)) != 0) return false;
      mFlags |= kFinished;
    }
    if (mExpansionAccel != 0.0f || mExpansionSpeed != 0.0f || mExpansionCap != 0.0f) {
      mExpansion.Update();
      // The physics x is an absolute size, not a factor, hence the call that scales to a size.
      geScaleObjectToSize(mObject, mExpansion.mPosition[0]);
    }
  }
  return CFxMoving::Update();
}

void CFxSprite::Render(geCamera* camera) {
  if (mObject) geRenderObject(camera, mObject);
}

float CFxSprite::GetSize() {
  float size = 0.0f;
  if (mObject) geGetObjectSize(mObject, &size);
  return size;
}

void CFxSprite::SetFade(float fade) {
  if (mObject) geSetObjectAlpha(mObject, fade);
}

void CFxSprite::SetScaleFactor(float factor) {
  if (mObject) geScaleObject(mObject, factor);
}

void CFxSprite::SetPosition(float x, float y, float z) {
  if (mObject) {
    const float p[3] = {x, y, z};
    geTranslateObject(mObject, p, 0);
  }
  CFx::SetPosition(x, y, z);
}

void CFxSprite::Reset() {
  CFxMoving::Reset();
  mRotation = 0.0f;
}
