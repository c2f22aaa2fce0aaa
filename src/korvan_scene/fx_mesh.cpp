/*
 * Shows an engine object loaded from an asset file, which can grow, pulse, lie on the terrain and
 * travel. Create re-uses a held mesh or loads one, then measures its initial length, on which
 * Start and SetScaleFactor build. Update handles pulse and growth before CFxMoving::Update handles
 * the travel, and the setters for place and heading work on the object's own matrix.
 */
#include <cmath>

#include "engine/ge_math.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_renderer.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/property_set.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/tick.h"

namespace {
geVector Cross(const geVector& a, const geVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace

CFx* CFxMesh::Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float /*position*/[3],
                     CFx* spawner) {
  CFxMesh* mesh = static_cast<CFxMesh*>(manager->FindHeldFx(name));
  if (mesh && !(mesh->mInitialLength > 0.0f)) {
    KERNEL_LOG("Binning invalid reused mesh fx");
    delete mesh;  // on no list any more
    mesh = nullptr;
  }
  if (mesh) {
    // Growth may have changed the object's size; it must be back at its first size before it is
    // measured again below.
    geScaleObjectToSize(mesh->mHier, mesh->mInitialLength);
  } else {
    const char* file = set->Get("mesh");
    if (!file) return nullptr;
    mesh = new CFxMesh();
    mesh->mManager = manager;
    mesh->mDrawable = 1;
    if (geReadAssetFile(&mesh->mHier, file) != 0 || !mesh->mHier) {
      mesh->mHier = nullptr;
      delete mesh;
      return nullptr;
    }
    if (DISPLAY::AddMesh(mesh->mHier, 3, 1) != 0) {
      // Destroyed here and not by the destructor, which would also take the mesh off a display it
      // never joined.
      geDestroyObject(mesh->mHier);
      mesh->mHier = nullptr;
      delete mesh;
      return nullptr;
    }
  }
  PROPERTY_ACCESS access(set);
  mesh->mExpansionAccel = access.GetFloat("start_expansion_accel", 0.0f);
  mesh->mExpansionSpeed = access.GetFloat("start_expansion_vel", 0.0f);
  mesh->mExpansionCap = access.GetFloat("max_vel", 0.0f);
  geGetObjectSize(mesh->mHier, &mesh->mInitialLength);
  if (!(mesh->mInitialLength > 0.0f)) {
    KERNEL_LOG("Something's wrong with the mesh size!");
    delete mesh;
    return nullptr;
  }
  manager->AddFx(name, mesh);
  mesh->mFlags = static_cast<uint8_t>(mesh->mFlags & ~(kGroundAligned | kHotSpot));
  if (set->Get("shadow_align")) mesh->mFlags |= kGroundAligned;
  if (set->Get("transium_hotspot")) mesh->mFlags |= kHotSpot;
  mesh->mSpawner = spawner;
  return mesh;
}

CFxMesh::~CFxMesh() {
  if (mHier) {
    DISPLAY::RemoveMesh(mHier);
    geDestroyObject(mHier);
  }
}

void CFxMesh::Start() {
  mExpansion.mPosition[0] = mInitialLength;
  mExpansion.mVelocity[0] = mExpansionSpeed;
  mExpansion.mAcceleration[0] = mExpansionAccel;
  mExpansion.mMaxSpeed = mExpansionCap;
  mExpansion.Start();
  CFx::Start();
}

bool CFxMesh::Update() {
  if (mFlags & kStarted) {
    if (mFlags & kHotSpot) {
      // One pulse lasts 4000 ticks and follows half a sine wave, held between 0.7 and 0.98: phase
      // 400 gives about 0.52 and is raised to 0.7, phase 1000 gives about 0.795, and phase 2000
      // gives 1.0 and is cut to 0.98.
      const uint32_t phase = (SceneTickCount() + mStartTick) % 4000u;
      float a = geSinDeg(static_cast<float>(phase) * 0.00025f * 180.0f) * 0.7f + 0.3f;
      if (a < 0.7f)
        a = 0.7f;
      else if (a > 0.98f)
        a = 0.98f;
      SetFade(a);
    }
    // With all three at 0 the size is left alone, so one set by SetScaleFactor stays; otherwise
    // each step overwrites it.
    if (mExpansionAccel != 0.0f || mExpansionSpeed != 0.0f || mExpansionCap != 0.0f) {
      mExpansion.Update();
      if (mHier) geScaleObjectToSize(mHier, mExpansion.mPosition[0]);
    }
  }
  return CFxMoving::Update();
}

void CFxMesh::Render(geCamera* camera) {
  if (!mHier) {
    FX_ASSERT("mHier", "NULL mesh hierarchy");
    return;
  }
  geRenderObject(camera, mHier);
}

float CFxMesh::GetSize() {
  float size = 0.0f;
  if (mHier) geGetObjectSize(mHier, &size);
  return size;
}

void CFxMesh::SetPosition(float x, float y, float z) {
  if (mHier) {
    const float p[3] = {x, y, z};
    geTranslateObject(mHier, p, 0);
    geMatrix* matrix = nullptr;
    // Runs after the move, so the placing starts from the new position.
    if ((mFlags & kGroundAligned) && mManager && mManager->Scene() && geGetObjectMatrix(mHier, &matrix) == 0 &&
        matrix)
      mManager->Scene()->PlaceShadowUnderObject(mHier, matrix);
  }
  CFx::SetPosition(x, y, z);
}

void CFxMesh::SetDirection(const VECTOR4D& direction) {
  geMatrix* m = nullptr;
  if (!mHier || geGetObjectMatrix(mHier, &m) != 0 || !m) return;
  geVector a{m->m[0], m->m[1], m->m[2]};
  geNormalize(&a, &a);
  geVector d{static_cast<float>(direction.x), static_cast<float>(direction.y), static_cast<float>(direction.z)};
  geVector c = Cross(d, a);
  // The cross product is zero when the direction is parallel to the old first axis, so z stands
  // in. For a = d = (1, 0, 0), c becomes (0, 0, 1) and a becomes (0, 1, 0).
  if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) c = {0.0f, 0.0f, 1.0f};
  a = Cross(c, d);
  geNormalize(&a, &a);
  geNormalize(&c, &c);
  geNormalize(&d, &d);
  // Copying first keeps the translation and the last column, which the loop leaves untouched.
  geMatrix r = *m;
  const geVector rows[3] = {a, c, d};
  for (int i = 0; i < 3; ++i) {
    r.m[i * 4 + 0] = rows[i].x;
    r.m[i * 4 + 1] = rows[i].y;
    r.m[i * 4 + 2] = rows[i].z;
  }
  geSetMatrix(m, &r);
}

void CFxMesh::SetOrientation(const float* matrix) {
  geMatrix* m = nullptr;
  if (mHier && geGetObjectMatrix(mHier, &m) == 0 && m) {
    // The given matrix overwrites all 16 values, so the object's place is saved first and put back
    // afterwards.
    const geVector t{m->m[12], m->m[13], m->m[14]};
    geMatrix given;
    for (int i = 0; i < 16; ++i) given.m[i] = matrix[i];
    geCopyMatrix(&given, m);
    geTranslateMatrix(m, &t, 0);
  }
  CFx::SetOrientation(matrix);
}

void CFxMesh::SetFade(float fade) {
  if (mHier) geSetObjectAlpha(mHier, fade);
}

void CFxMesh::SetScaleFactor(float factor) {
  if (mInitialLength == 0.0f) {
    FX_ASSERT("mInitialLength", "Initial length has not been set");
    return;
  }
  if (!(mInitialLength > 0.0f)) {
    FX_ASSERT("mInitialLength > 0", "Something's wrong with mInitialLength");
    return;
  }
  if (factor == 0.0f) FX_ASSERT("factor", "Zero factor passed to SetScaleFactor()");
  // Relative to the initial length and not the current one, so repeated calls do not compound:
  // length 40 and factor 1.5 give 60 each time.
  if (mHier) geScaleObjectToSize(mHier, factor * mInitialLength);
}
