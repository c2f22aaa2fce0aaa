/*
 * Draws a ribbon through the recent positions of a moving point. While started, each normal Update
 * pushes one segment centre and two edge offsets into two ring buffers; offsets 2s and 2s + 1
 * belong to segment s, so the buffers must fill and drain in step. A kill or the vertex limit
 * switches to tailing off, where each Update drops the oldest segment until none is left and the
 * base class kill runs. Render turns what the buffers hold into one triangle list, oldest segment
 * first.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/ge_lists.h"
#include "engine/ge_math.h"
#include "engine/ge_random.h"
#include "engine/ge_renderer.h"
#include "engine/ge_texture_table.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/property_set.h"

// ---- The ring buffer.

template <typename T>
bool CFxQueue<T>::Init(int32_t capacity) {
  if (mQueue) {
    FX_ASSERT("mQueue == 0", "Queue already initialized");
    return false;
  }
  if (capacity < 1) return false;
  // A failed allocation gives null instead of throwing; the capacity stays 0 and Create drops the
  // strip.
  mQueue = new (std::nothrow) T[static_cast<size_t>(capacity)];
  mHead = mTail = mSize = 0;
  mCapacity = mQueue ? capacity : 0;
  return mQueue != nullptr;
}

template <typename T>
void CFxQueue<T>::Push(const T& element) {
  if (!mQueue) {
    FX_ASSERT("mQueue != 0", "Queue not initialized");
    return;
  }
  mQueue[mTail] = element;
  mTail = (mTail + 1) % mCapacity;
  // In a full ring the tail stands on the head, so the write above replaced the oldest element and
  // the head must move on. With capacity 3, pushing A to D puts D in slot 0 and leaves the head at
  // 1, on B.
  if (mSize == mCapacity)
    mHead = (mHead + 1) % mCapacity;
  else
    ++mSize;
}

template <typename T>
const T* CFxQueue<T>::At(int32_t index) const {
  if (!mQueue) {
    FX_ASSERT("mQueue != 0", "Queue not initialized");
    return nullptr;
  }
  if (index < 0 || index >= mSize) {
    FX_ASSERT("(index >= 0) && (index < mSize)", "index out of range");
    return nullptr;
  }
  // Index 0 is the oldest element: with capacity 3 and the head at 2, index 1 is slot 0. The
  // pointer leads into the ring itself, so a later Push can change what it shows.
  return &mQueue[(index + mHead) % mCapacity];
}

template <typename T>
void CFxQueue<T>::PopFront() {
  // This also keeps a queue that was never initialized, with capacity 0, away from the modulo.
  if (mSize <= 0) return;
  --mSize;
  mHead = (mHead + 1) % mCapacity;
}

// The members are defined here and not in the header, so each element type used elsewhere needs
// its own instantiation.
template class CFxQueue<CFxStrip::OFFSET>;
template class CFxQueue<CFxStrip::SEGMENT>;

// ---- The strip.

namespace {
// The most segments a ribbon keeps beyond its newest: two vertices each, and the renderers draw
// no list of more vertices than kGeMaxListVertices, so a longer ribbon would vanish once grown
// (and a template asking for millions would fill memory, one segment a frame).
constexpr int32_t kMaxSegments = kGeMaxListVertices / 2 - 1;

// The width or opacity factor of segment s of n + 1 (0 the oldest) from the front and back values.
float Shape(float front, float back, int32_t type, int32_t s, int32_t n) {
  // n must be at least 1, which Render ensures by returning early.
  const float t = static_cast<float>(s) / static_cast<float>(n);
  float v = back + (front - back) * t;
  // Type 1 falls to zero at the newest end, type 2 at the oldest and type 3 at both. With front
  // and back at 1 and t = 0.25 they give 0.75, 0.25 and about 0.71.
  switch (type) {
    case 1: v *= static_cast<float>(n - s) / static_cast<float>(n); break;
    case 2: v *= t; break;
    case 3: v *= geSinDeg(t * 180.0f); break;
    default: break;
  }
  return v;
}

}  // namespace

CFx* CFxStrip::Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float /*position*/[3],
                      CFx* spawner) {
  PROPERTY_ACCESS access(set);
  int32_t maxSegments = access.GetInt("max_segments");
  if (maxSegments < 0) {
    KERNEL_LOG("Effect " << name << ": max_segments " << maxSegments << " refused");
    return nullptr;
  }
  if (maxSegments > kMaxSegments) {
    KERNEL_LOG("Effect " << name << ": max_segments " << maxSegments << " held to " << kMaxSegments);
    maxSegments = kMaxSegments;
  }
  CFxStrip* strip = new CFxStrip();
  strip->mDrawable = 1;
  strip->mManager = manager;
  strip->mMaxSegments = maxSegments;
  strip->mMaxVertices = access.GetInt("max_vertices");
  // Room for one segment beyond the maximum and two offsets for each: 10 gives 11 segments and 22
  // offsets. The exact ratio makes both rings overwrite the same segment once full.
  if (!strip->mVertices.Init(2 * maxSegments + 2) || !strip->mSegments.Init(maxSegments + 1)) {
    delete strip;
    return nullptr;
  }
  strip->mWidth = access.GetFloat("width", 0.0f);
  if (access.GetFloatList("mean_color", strip->mMeanColor, 3) == 0)
    strip->mMeanColor[0] = strip->mMeanColor[1] = strip->mMeanColor[2] = 1.0f;
  access.GetFloatList("delta_color", strip->mColorSpread, 3);
  strip->mTaperType = access.GetInt("taper_type");
  strip->mAlphaType = access.GetInt("alpha_type");
  float pair[2];
  if (access.GetFloatList("taper_fb", pair, 2) == 0) pair[0] = pair[1] = 1.0f;
  strip->mTaperFront = pair[0];
  strip->mTaperBack = pair[1];
  const int alphas = access.GetFloatList("alpha_fb", pair, 2);
  if (alphas == 0) pair[0] = pair[1] = 1.0f;
  // A single opacity serves both ends.
  if (alphas == 1) pair[1] = pair[0];
  strip->mAlphaFront = pair[0];
  strip->mAlphaBack = pair[1];
  access.GetFloatList("twist_sv", pair, 2);
  strip->mTwistAngle = pair[0];
  strip->mTwistStep = pair[1];
  if (geCreateMatrix(&strip->mOrientation) != 0 || !strip->mOrientation) {
    // Cleared so that the destructor does not try to destroy a matrix after a failed creation.
    strip->mOrientation = nullptr;
    delete strip;
    return nullptr;
  }
  if (const char* texture = set->Get("texture")) {
    geTextureSurfaceRequest request{};
    geTexture* loaded = nullptr;
    // A texture that does not load is no failure: the strip is kept and drawn with a null texture.
    if (geLoadTexture(texture, &request, &loaded) == 0 && loaded) {
      strip->mTexture = loaded;
      DISPLAY::AddTextureToRenderers(loaded);
      geAddTextureRef(loaded);
    }
  }
  manager->AddFx(name, strip);
  strip->mSpawner = spawner;
  return strip;
}

CFxStrip::~CFxStrip() {
  if (mOrientation) geDestroyMatrix(mOrientation);
  if (mTexture) {
    DISPLAY::RemoveTextureFromRenderers(mTexture);
    geReleaseTexture(mTexture);
  }
}

// The first kill only starts the tailing off. A kill while the strip is already tailing off, also
// when the vertex limit began it, goes straight to the base class without waiting for the
// remaining segments.
void CFxStrip::Kill() {
  if (mTailingOff) {
    CFx::Kill();
    return;
  }
  mTailingOff = true;
  // The tail runs on after the owner may be gone: a killed strip forgets it now, as every killed
  // effect does.
  DetachOwner();
  // Spawned effects are killed now, not when the tail has run out.
  for (CFx* child = mSpawnList; child; child = child->mSpawnNext) child->Kill();
}

void CFxStrip::Reset() {
  CFx::Reset();
  mTailingOff = false;
  // Clearing only rewinds the indices; the memory stays for the next use.
  mVertices.Clear();
  mSegments.Clear();
}

bool CFxStrip::Update() {
  if (mFlags & kStarted) {
    if (mTailingOff) {
      // Two offsets leave with each segment, or the pairing would slip. The tail shrinks by
      // updates, not by time: 30 segments take 30 updates.
      mVertices.PopFront();
      mVertices.PopFront();
      mSegments.PopFront();
      if (mSegments.Size() == 0) {
        CFx::Kill();
        return CFx::Update();
      }
    } else if (mMaxVertices != 0 && mVertices.Size() > mMaxVertices) {
      // A limit of 0 means none. This update neither adds nor drops a segment; the dropping begins
      // with the next one. The ring holds at most 2 * mMaxSegments + 2 offsets, so a limit that
      // high is never passed.
      mTailingOff = true;
    } else {
      float a;
      if (mTwistAngle < 0.0f) {
        geRandomFloat(180.0f, 180.0f, &a);
      } else {
        a = mTwistAngle;
        float next = mTwistAngle + mTwistStep;
        // The angle must not go below zero, since a negative one selects the other branch. One
        // correction is enough for steps up to a full turn: 350 + 20 becomes 10, and 10 - 20
        // becomes 350.
        if (next < 0.0f)
          next += 360.0f;
        else if (next > 360.0f)
          next -= 360.0f;
        mTwistAngle = next;
      }
      const float h = mWidth * 0.5f;
      const float c = geCosDeg(a), s = geSinDeg(a);
      const geVector zero{0, 0, 0};
      geTranslateMatrix(mOrientation, &zero, 0);
      // The two edges lie opposite each other, half a width from the centre: width 2 at angle 0
      // gives y = -1 and y = 1 before the orientation is applied. They stay relative to the
      // centre, which Render adds after the taper.
      geVector o1{0.0f, -c * h, s * h}, o2{0.0f, c * h, -s * h};
      geTransformPoint(mOrientation, &o1, &o1);
      geTransformPoint(mOrientation, &o2, &o2);
      mVertices.Push(OFFSET{{o1.x, o1.y, o1.z}});
      mVertices.Push(OFFSET{{o2.x, o2.y, o2.z}});
      SEGMENT segment{{mCurrent[0], mCurrent[1], mCurrent[2]}, {0, 0, 0}};
      // One zero spread turns the jitter off for all three channels, and Render makes the same
      // test. The jitter is drawn once per segment, so a segment keeps its colour as it ages.
      if (mColorSpread[0] != 0.0f && mColorSpread[1] != 0.0f && mColorSpread[2] != 0.0f)
        for (int i = 0; i < 3; ++i) geRandomFloat(0.0f, mColorSpread[i], &segment.jitter[i]);
      mSegments.Push(segment);
    }
  }
  return CFx::Update();
}

void CFxStrip::Render(geCamera* camera) {
  const int32_t n = mSegments.Size() - 1;
  // A single segment spans no area, and n is the divisor in Shape.
  if (n <= 0) return;
  const int32_t count = mVertices.Size();
  struct VERTEX {
    float x, y, z, u, v;
    uint32_t colour;
  };
  static_assert(sizeof(VERTEX) == 24, "the pre-lit vertex layout");
  auto* vertices = static_cast<VERTEX*>(DISPLAY::AllocFromEngineHeap(static_cast<uint32_t>(count) * 24u));
  auto* indices = static_cast<int32_t*>(DISPLAY::AllocFromEngineHeap(static_cast<uint32_t>(count) * 4u));
  if (vertices && indices) {
    const bool jitter = mColorSpread[0] != 0.0f && mColorSpread[1] != 0.0f && mColorSpread[2] != 0.0f;
    float taper = 1.0f, alpha = 1.0f;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t s = i / 2;
      const SEGMENT* segment = mSegments.At(s);
      const OFFSET* offset = mVertices.At(i);
      if (!segment || !offset) break;
      // Worked out at the even vertex and kept for the odd one, so both edges of a segment match.
      if (i % 2 == 0) {
        taper = Shape(mTaperFront, mTaperBack, mTaperType, s, n);
        alpha = Shape(mAlphaFront, mAlphaBack, mAlphaType, s, n);
      }
      float o[3] = {offset->v[0], offset->v[1], offset->v[2]};
      if (taper != 1.0f)
        for (float& c : o) c *= taper;
      float rgb[3];
      for (int k = 0; k < 3; ++k) {
        rgb[k] = mMeanColor[k];
        if (jitter) rgb[k] = std::fmin(1.0f, std::fmax(0.0f, mMeanColor[k] + segment->jitter[k]));
      }
      float u = (i % 2 == 0) ? 1.0f : 0.0f;
      // v alternates between 0 and 1 along the ribbon, so the picture is mirrored from one segment
      // to the next.
      const float v = (s % 2 == 1) ? 1.0f : 0.0f;
      if (s == 0) {
        // The two offsets are opposites, so negating them swaps the edges of the oldest segment; u
        // is swapped too, so each edge keeps its side of the picture.
        for (float& c : o) c = -c;
        u = 1.0f - u;
      }
      // Colours and opacities beyond 0 to 1 are held to the byte's ends, so that a bright colour
      // stays bright instead of running into the neighbouring byte.
      const uint32_t colour =
          (geColorByte(alpha) << 24) | (geColorByte(rgb[0]) << 16) | (geColorByte(rgb[1]) << 8) | geColorByte(rgb[2]);
      vertices[i] = VERTEX{segment->position[0] + o[0], segment->position[1] + o[1], segment->position[2] + o[2], u, v,
                           colour};
      indices[i] = i;
    }
    geTriangleList list{};
    list.flags = kGeTriangleListPrelit | kGeTriangleListFilter;
    for (int k = 0; k < 3; ++k) list.colour[k] = mMeanColor[k];
    list.lightingMode = 3;
    list.alpha = mAlphaFront;
    list.texture = mTexture;
    // The ribbon filters as the rendering context does.
    list.filterMode = DISPLAY::GetRenderingContext(DISPLAY::GetRendererIndex()).word[5].i;
    list.vertexCount = count;
    list.vertices = vertices;
    list.indexKind = 2;
    list.indexCount = count;
    list.indices = indices;
    // The vertices are already in world space, so no earlier object transform may apply to them.
    geResetWorldTransform(camera);
    geRenderTriangleList(camera, &list);
  }
  DISPLAY::FreeToEngineHeap(vertices);
  DISPLAY::FreeToEngineHeap(indices);
}

void CFxStrip::GetPosition(float out[3]) const {
  std::copy_n(mCurrent, 3, out);
}

void CFxStrip::SetPosition(float x, float y, float z) {
  // Only recorded here; the next Update makes the segment, so several moves between two updates
  // leave just one.
  mCurrent[0] = x;
  mCurrent[1] = y;
  mCurrent[2] = z;
  CFx::SetPosition(x, y, z);
}

void CFxStrip::SetOrientation(const float* matrix) {
  if (!mOrientation) return;
  geMatrix given;
  for (int i = 0; i < 16; ++i) given.m[i] = matrix[i];
  geCopyMatrix(&given, mOrientation);
}

void CFxStrip::SetDirection(const VECTOR4D& direction) {
  if (!mOrientation) return;
  float* m = mOrientation->m;
  // The old first row is copied out before the rows are overwritten, because it becomes the third.
  // The second is its cross product with the direction, and the new first is the part of the
  // direction square to it: (1, 0, 0) with direction (0, 1, 0) gives the rows (0, 1, 0), (0, 0,
  // 1), (1, 0, 0).
  const geVector a{m[0], m[1], m[2]};
  const geVector d{static_cast<float>(direction.x), static_cast<float>(direction.y), static_cast<float>(direction.z)};
  const geVector c{a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x};
  const geVector first{c.y * a.z - c.z * a.y, c.z * a.x - c.x * a.z, c.x * a.y - c.y * a.x};
  const geVector rows[3] = {first, c, a};
  for (int i = 0; i < 3; ++i) {
    m[i * 4 + 0] = rows[i].x;
    m[i * 4 + 1] = rows[i].y;
    m[i * 4 + 2] = rows[i].z;
  }
}
