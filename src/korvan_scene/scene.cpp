/*
 * Builds, updates and draws the client's scene, and answers what a line of sight hits first.
 * Actors enter the list through NewActor and leave it through Unlink, Clear or the destructor;
 * they are deleted by their owning objects or, once expired, by Render. Render runs the frame in a
 * fixed order: actor updates, sky, terrain, actors, force field, tracked effects, overlays.
 * Tracking records live in one list, and two indexes hold iterators into it, so additions and
 * removals must keep all three in step. The sky, the sky scroll and the pulse take their time from
 * the same millisecond tick count.
 */
#include "korvan_scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/ae_animation.h"
#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_mesh.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_renderer.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_scene/display.h"
#include "korvan_scene/object.h"
#include "korvan_scene/terrain.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint16_t kSceneBuilding = 2;
constexpr uint32_t kPulsePeriod = 2000;   // milliseconds
constexpr uint32_t kSkyPeriod = 75000;    // one tile of sky texture
constexpr size_t kFxNameSize = 128;
constexpr double kNarrowBeam = 1.0;
constexpr double kWideBeam = 300.0;
constexpr double kWideBeamNearest = 500.0;  // planar distance from the local player
constexpr double kPickAbove = 100.0;        // a wide-beam pick points this far above the object

// Point at fraction f of the way from start to end: 0 gives start, 1 gives end. f is not clamped,
// and w is set to 1 whatever the inputs hold.
VECTOR4D Along(const VECTOR4D& start, const VECTOR4D& end, double f) {
  return VECTOR4D(start.x + f * (end.x - start.x), start.y + f * (end.y - start.y), start.z + f * (end.z - start.z),
                  1.0);
}

double SquaredDistance(const VECTOR4D& a, const VECTOR4D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}


// Only logs: the caller carries on afterwards and has to handle the bad input itself.
void SceneAssert(const char* expression, const std::string& message) {
  KERNEL_LOG("ASSERT FAILED: " << expression << " - " << message);
}

// A null object reads as type 0, so NewActor can be called without a game object and then takes
// the ordinary shading.
uint16_t ObjectType(KV_JITTER* object) { return object ? static_cast<uint16_t>(object->GetId().GetType()) : 0; }

geVector SceneCross(const geVector& a, const geVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

void CAMERA::Apply() { DISPLAY::SetCameraOrientation(position, angles); }

SCENE::SCENE() = default;

SCENE::~SCENE() {
  delete terrain_;
  // The records and indexes go before the effects are purged, so an effect reported to
  // OnEffectRemoved during the purge finds no record to erase.
  tracking_.clear();
  tracking_by_owner_.clear();
  tracking_by_effect_.clear();
  fx_.Purge();
  // The actors are not deleted here. With a null scene, a later Unlink-style check or delete no
  // longer reaches into the list that dies with this object.
  for (ACTOR* actor : actors_) actor->scene = nullptr;
}

SCENE& SCENE::Global() {
  static SCENE scene;
  return scene;
}

uint32_t SCENE::TickCount() const { return SceneTickCount(); }

void SCENE::SetTickSource(std::function<uint32_t()> source) { SetSceneTickSource(std::move(source)); }

void SCENE::SetTerrain(TERRAIN* terrain) {
  // Setting the terrain already held must not delete it, hence the comparison. Null is accepted:
  // it drops the old terrain, and Render then draws nothing.
  if (terrain_ != terrain) delete terrain_;
  terrain_ = terrain;
}

ACTOR_BASE* SCENE::NewActor(const char* model, KV_JITTER* object, const VECTOR4D& position, const VECTOR4D& angles) {
  const uint16_t type = ObjectType(object);
  int32_t shading = 2;
  // Buildings take shading 1 unless their prototype answers "smooth_shading"; a building without a
  // prototype also takes 1. Other types keep 2.
  if (type == kSceneBuilding) {
    PROTOTYPE* prototype = object->GetPrototype();
    shading = prototype && prototype->Get("smooth_shading") ? 2 : 1;
  }
  auto* actor = new ACTOR(position, angles, shading);
  actor->objectType = type;
  if (model) {
    // The actor is not yet in the list and has no scene here, so a failed load only needs the
    // delete. A null model skips loading altogether and still gives a listed actor.
    if (!actor->Load(model, object)) {
      delete actor;
      return nullptr;
    }
    if (std::strstr(model, "jitter.msh"))
      actor->attachedEffect = CreateFx("jitter_fx", actor->position.x, actor->position.y, actor->position.z, actor);
  }
  actor->scene = this;
  // The actor keeps its own list position, which lets Unlink erase it without a search. List
  // iterators stay valid while other actors come and go.
  actor->scene_place = actors_.insert(actors_.end(), actor);
  return actor;
}

void SCENE::KillFxOfOwner(ACTOR_BASE* owner) { fx_.KillFxOfOwner(dynamic_cast<ACTOR*>(owner)); }

// The property set argument is ignored. An owner that is not an ACTOR becomes null in the cast, so
// the effect is then made without an owner.
FX_BASE* SCENE::CreateFx(const char* name, const char*, const VECTOR4D& position, ACTOR_BASE* owner) {
  return CreateFx(name, position.x, position.y, position.z, dynamic_cast<ACTOR*>(owner));
}

CFx* SCENE::CreateFx(const char* name, double x, double y, double z, ACTOR* owner) {
  if (!name) return nullptr;
  const float position[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (!DISPLAY::GetSettings().use_alpha) {
    // The 3 covers "s_" and the terminator, so names up to 124 characters fit the 128-byte buffer.
    // With alpha off, "fire" is tried as "s_fire" first; if that gives no effect, or the name is
    // too long, the plain name is used below.
    if (std::strlen(name) + 3 < kFxNameSize) {
      char variant[kFxNameSize];
      std::snprintf(variant, sizeof(variant), "s_%s", name);
      if (CFx* effect = fx_.CreateFx(variant, position, nullptr, owner)) return effect;
    } else {
      SceneAssert("strlen(type)+3 < sizeof(fxName)", "Fx type name is too long for buffer");
    }
  }
  return fx_.CreateFx(name, position, nullptr, owner);
}

CFx* SCENE::HitEffect() {
  if (hit_effect_) hit_effect_->Kill();
  hit_effect_ = nullptr;
  // Without a local player the effect starts at the origin. Render moves it in front of the camera
  // each frame, so this place matters only until then.
  VECTOR4D at(0.0, 0.0, 0.0, 1.0);
  if (KV_JITTER* player = AsJitter(local_player)) at = player->position;
  hit_effect_ = CreateFx("hit_effect_fx", at.x, at.y, at.z, nullptr);
  return hit_effect_;
}

void SCENE::AddTrackingRecord(const char* effect, ACTOR_BASE* owner, const char* mesh, double offset) {
  AddTrackingRecord(effect, dynamic_cast<ACTOR*>(owner), mesh, static_cast<float>(offset));
}

void SCENE::AddTrackingRecord(const char* name, ACTOR* owner, const char* mesh, float offset) {
  TRACKING_RECORD record;
  // A cut name would name another template or mesh: an over-long one makes no record.
  if (!name || std::strlen(name) >= sizeof(record.mName)) {
    SceneAssert("strlen(name) < sizeof(mName)", std::string("Muzzle flash fx name (") + (name ? name : "") + ") too long");
    return;
  }
  if (!mesh || std::strlen(mesh) >= sizeof(record.mTagToMesh)) {
    SceneAssert("strlen(trackMesh) < sizeof(mTagToMesh)", std::string("Tracking mesh name (") + name + ") too long");
    return;
  }
  record.owner = owner;
  std::snprintf(record.mName, sizeof(record.mName), "%s", name);
  std::snprintf(record.mTagToMesh, sizeof(record.mTagToMesh), "%s", mesh);
  record.offset = offset;
  const auto place = tracking_.insert(tracking_.end(), record);
  // Only records with an owner are indexed. One added with a null owner stays in the list until
  // the next UpdateTracking drops it.
  if (owner) tracking_by_owner_.emplace(owner, place);
}

// Clears the owner in each record before dropping the index entries. The records themselves stay
// until the next UpdateTracking, which removes ownerless ones; EraseTracking then skips the owner
// index because the key is null.
void SCENE::ForgetActor(ACTOR* actor) {
  const auto [first, last] = tracking_by_owner_.equal_range(actor);
  for (auto entry = first; entry != last; ++entry) entry->second->owner = nullptr;
  tracking_by_owner_.erase(first, last);
}

namespace {

// Takes the one entry of the record out of an index by owner or by effect.
template <typename INDEX, typename KEY>
void ForgetTrackingEntry(INDEX& index, const KEY* key, std::list<TRACKING_RECORD>::iterator record) {
  // A null owner or effect was never put in the index, so there is nothing to take out.
  if (!key) return;
  const auto [first, last] = index.equal_range(key);
  for (auto entry = first; entry != last; ++entry) {
    // One actor can have several records under the same key, so the entry is recognised by its
    // list position and not by the key alone.
    if (entry->second != record) continue;
    index.erase(entry);
    return;
  }
}

}  // namespace

// The index entries must go first: they are found through the record's owner and effect, and would
// otherwise hold an iterator to a destroyed node. The effect itself is not killed.
std::list<TRACKING_RECORD>::iterator SCENE::EraseTracking(std::list<TRACKING_RECORD>::iterator record) {
  ForgetTrackingEntry(tracking_by_owner_, record->owner, record);
  ForgetTrackingEntry(tracking_by_effect_, record->effect, record);
  return tracking_.erase(record);
}

void SCENE::Unlink(ACTOR* actor) {
  // The stored list position is valid only while the actor belongs to this scene. Clearing the
  // scene afterwards makes a second call do nothing.
  if (actor->scene == this) actors_.erase(actor->scene_place);
  actor->scene = nullptr;
}

void SCENE::OnEffectRemoved(CFx* effect) {
  // Also without terrain: no record may keep an effect that is gone.
  if (hit_effect_ == effect) hit_effect_ = nullptr;
  // The lookup starts afresh each round because EraseTracking removes the very index entry that
  // was found, which invalidates its iterator. Each round takes one entry away, so the loop ends.
  for (auto found = tracking_by_effect_.find(effect); found != tracking_by_effect_.end();
       found = tracking_by_effect_.find(effect))
    EraseTracking(found->second);
}

void SCENE::Clear() {
  // The actors forgotten here are deleted later by their objects, without the scene: their
  // effects go now, so that none keeps an owner that will be gone.
  for (ACTOR* actor : actors_) {
    fx_.KillFxOfOwner(actor);
    actor->scene = nullptr;
  }
  actors_.clear();
  tracking_.clear();
  tracking_by_owner_.clear();
  tracking_by_effect_.clear();
  delete terrain_;
  terrain_ = nullptr;
}

int32_t SCENE::RestartPulse() {
  // Chosen so that offset plus tick count is a multiple of 2000 at this moment, which starts the
  // force field's pulse at full opacity. At tick 5300 the offset is 2000 - 1300 = 700, and 5300 +
  // 700 = 6000. The offset lies between 1 and 2000.
  pulse_offset_ = static_cast<int32_t>(kPulsePeriod - TickCount() % kPulsePeriod);
  return pulse_offset_;
}

void SCENE::UpdateTracking() {
  for (auto it = tracking_.begin(); it != tracking_.end();) {
    TRACKING_RECORD& record = *it;
    if (!record.owner) {
      it = EraseTracking(it);
      continue;
    }
    // The tag mesh is looked up and its world matrix read anew each frame, so the effect follows
    // the model's animation. If the mesh is missing later on, an existing effect keeps its last
    // place and the record stays.
    geMesh* mesh = record.owner->FindMesh(record.mTagToMesh);
    geMatrix* world = nullptr;
    if (mesh && geGetMeshWorldMatrix(mesh, nullptr, &world) == kGeNoError && world) {
      const float* m = world->m;
      float p[3] = {m[12], m[13], m[14]};
      // m[0] to m[2] are the mesh's x axis in the world. With the mesh at (10, 20, 30), an x axis
      // of (0, 1, 0) and offset 2, the effect goes to (10, 22, 30).
      if (record.offset != 0.0f)
        for (int k = 0; k < 3; ++k) p[k] += record.offset * m[k];
      if (record.effect)
        record.effect->SetPosition(p[0], p[1], p[2]);
      else if ((record.effect = CreateFx(record.mName, p[0], p[1], p[2], nullptr)))
        tracking_by_effect_.emplace(record.effect, it);
      if (record.effect) record.effect->SetOrientation(m);
    }
    // A record still without an effect is dropped at once: when the mesh is not found or the
    // effect cannot be made on the first pass, there is no second try.
    if (!record.effect)
      it = EraseTracking(it);
    else
      ++it;
  }
}

int32_t SCENE::Render() {
  if (!terrain_) return 0;
  camera_.Apply();
  aeSetClock(static_cast<float>(TickCount()) * 0.001f);
  // A range loop over the live list: an Update that took its own actor off the list would break
  // the iteration. Expired actors are therefore deleted in the separate loop that follows.
  for (ACTOR* actor : actors_) actor->Update();
  for (auto it = actors_.begin(); it != actors_.end();) {
    // The iterator moves on before the delete, since an actor that unlinks itself while being
    // destroyed erases its own list node.
    ACTOR* actor = *it++;
    if (actor->IsExpired()) delete actor;
  }
  DISPLAY::UpdateDayCycle();
  geCamera* camera = DISPLAY::GetCamera();
  if (!DISPLAY::IsHardware()) {
    geRenderingContext context{};
    context.word[0].i = software_switches_[1];
    context.word[1].i = 20;
    context.word[2].f = 10000.0f;
    context.word[17].i = 3;
    context.word[19].i = software_switches_[3];
    context.word[20].i = 1;
    context.word[25].i = 1;
    context.word[26].i = 0;
    context.word[27].i = software_switches_[2];
    context.word[31].i = software_switches_[0];
    if (geSetRenderingContext(camera, 0x1 | 0x2000 | 0x8000 | 0x10000 | 0x80000 | 0x100000 | 0x200000 | 0x400000,
                              &context) != kGeNoError)
      return 1;
    // The view distance grows with camera height: at z 10000 it stays 20000, at z 18000 it becomes
    // 23000.
    DISPLAY::SetViewDistance(static_cast<float>(std::max(20000.0, camera_.position[2] + 5000.0)));
  }
  if (DISPLAY::BeginFrame() != kGeNoError || DISPLAY::ClearFrame() != kGeNoError) return 1;
  if (sky_ && DISPLAY::GetSettings().use_alpha && DrawSky() != 0) return 1;
  if (DISPLAY::RenderTerrain(terrain_) != 0) return 1;
  // Every actor is drawn, whatever the one before answered.
  for (ACTOR* actor : actors_) DISPLAY::RenderActor(actor);
  if (terrain_->DrawForceField(camera) != 0) return 1;
  // Comes after the actors are updated and drawn and before the effects are, so that tracked
  // effects appear at this frame's mesh positions.
  UpdateTracking();
  if (hit_effect_) {
    geVector p{}, d{};
    if (geGetCameraPosition(camera, &p) == kGeNoError && geGetCameraDirection(camera, &d) == kGeNoError)
      hit_effect_->SetPosition(p.x + 50.0f * d.x, p.y + 50.0f * d.y, p.z + 50.0f * d.z);
  }
  fx_.UpdateAndRender(camera);
  if (overlays_) overlays_();
  if (DISPLAY::EndFrame() != kGeNoError) return 1;
  DISPLAY::FreeEngineHeap();
  return 0;
}

int32_t SCENE::DrawSky() {
  geCamera* camera = DISPLAY::GetCamera();
  const bool hardware = DISPLAY::IsHardware();
  geRenderingContext kept{};
  geGetRenderingContext(camera, &kept);
  // Keeps the answered value, which is handed back to ApplyFrustumFar after the sky is drawn.
  const float far = DISPLAY::ApplyFrustumFar(600000.0f);
  ScrollSky();
  bool depth_off = false;
  if (!hardware) {
    geRenderingContext flat = kept;
    flat.word[0].i = 0;
    flat.word[1].i = 32;
    flat.word[2].f = 100000.0f;
    flat.word[17].i = 0;
    geSetRenderingContext(camera, 0x1 | 0x2000, &flat);
  } else if (kept.word[17].i != 0) {
    geSetZBufferState(camera, 0);
    depth_off = true;
  }
  // The two exact comparisons skip whichever object is fully transparent: level 1 draws no stars,
  // level 0 no sky. In between both are drawn, stars first, so the sky blends over them.
  if (sky_level_ != 1.0f) {
    if (hardware) {
      geRenderingContext fog = kept;
      fog.word[7].i = 0;
      geSetRenderingContext(camera, 0x20, &fog);
    }
    const int32_t drawn = geRenderObject(camera, stars_);
    if (hardware) {
      geRenderingContext fog = kept;
      fog.word[7].i = DISPLAY::GetSettings().FogMode();
      geSetRenderingContext(camera, 0x3e0, &fog);
    }
    if (drawn != kGeNoError) return 1;
  }
  if (sky_level_ != 0.0f && geRenderObject(camera, sky_) != kGeNoError) return 1;
  if (!hardware)
    geSetRenderingContext(camera, 0x1 | 0x2000, &kept);
  else if (depth_off)
    geSetZBufferState(camera, 3);
  DISPLAY::ApplyFrustumFar(far);
  return 0;
}

// Overwrites both pointers, so a loaded sky must go through ReleaseSky first. If either file fails
// to read, both pointers end null; if a later step fails, the answer is false but both objects are
// kept for ReleaseSky.
bool SCENE::LoadSky() {
  if (geReadAssetFile(&sky_, "mesh/sky.msh") != kGeNoError || !sky_) {
    sky_ = nullptr;
    return false;
  }
  if (geReadAssetFile(&stars_, "mesh/stars.msh") != kGeNoError || !stars_) {
    geDestroyObject(sky_);
    sky_ = stars_ = nullptr;
    return false;
  }
  bool ok = geOptimizeObject(stars_) == kGeNoError;
  geMatrix* m = nullptr;
  const geVector sky_at{0, 0, 20000}, stars_at{0, 0, 20750};
  // Each step runs only while ok holds, so the first failure skips all the rest.
  ok = ok && geGetObjectMatrix(sky_, &m) == kGeNoError && geTranslateMatrix(m, &sky_at, 0) == kGeNoError;
  ok = ok && geGetObjectMatrix(stars_, &m) == kGeNoError && geTranslateMatrix(m, &stars_at, 0) == kGeNoError;
  ok = ok && DISPLAY::AddMesh(sky_, 3, 1) == kGeNoError;
  ok = ok && DISPLAY::AddMesh(stars_, 3, 1) == kGeNoError;
  return ok;
}

void SCENE::ReleaseSky() {
  for (geObject** object : {&sky_, &stars_}) {
    if (!*object) continue;
    DISPLAY::RemoveMesh(*object);
    geDestroyObject(*object);
    *object = nullptr;
  }
}

// Fades between day and night: level 0.25 gives the sky alpha 0.25 and the stars 0.75. Without a
// loaded sky the call is lost and the old level stays, so it must follow LoadSky.
void SCENE::SetSkyLevel(float level) {
  if (!sky_) return;
  geMesh* root = nullptr;
  if (geGetObjectRootMesh(sky_, &root) == kGeNoError && root) geSetMeshAlpha(root, level);
  sky_level_ = level;
  if (stars_ && geGetObjectRootMesh(stars_, &root) == kGeNoError && root) geSetMeshAlpha(root, 1.0f - level);
}

void SCENE::ScrollSky() {
  // Runs from 0 up to just below 1: tick 18750 gives 0.25. The jump back to 0 shifts the texture
  // coordinates by one whole tile, which does not show on a repeating texture.
  const float s = static_cast<float>(TickCount() % kSkyPeriod) / static_cast<float>(kSkyPeriod);
  sky_scroll_ = s;
  geMesh* root = nullptr;
  if (!sky_ || geGetObjectRootMesh(sky_, &root) != kGeNoError || !root) return;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      // The root mesh is taken as a 3 by 3 grid of cells with two triangles each, in row order:
      // cell n owns polygons 2n and 2n + 1. The cell at row 1, column 2 is n = 5, polygons 10 and
      // 11. A sky mesh with another polygon order would get scrambled coordinates.
      const int n = 3 * i + k;
      const float u0 = static_cast<float>(k), u1 = static_cast<float>(k + 1);
      const float v0 = static_cast<float>(i) + s, v1 = static_cast<float>(i) + s + 1.0f;
      const float first[6] = {u0, v0, u0, v1, u1, v1};
      const float second[6] = {u1, v1, u1, v0, u0, v0};
      gePolygon* polygon = nullptr;
      if (geGetMeshPolygon(root, 2 * n, &polygon) == kGeNoError) geSetPolygonUVs(polygon, first);
      if (geGetMeshPolygon(root, 2 * n + 1, &polygon) == kGeNoError) geSetPolygonUVs(polygon, second);
    }
  geUpdateMeshRenderers(root);
}

double SCENE::PlaceShadow(double point[3], const geMatrix* object, geMatrix* shadow) {
  // Saved before point[2] is overwritten, because the answer is measured from the original height.
  // Without terrain the ground counts as height 0 with an upright normal.
  const double given_z = point[2];
  const HEIGHTMAP* heights = terrain_ ? &terrain_->heightMap : nullptr;
  const double h0 = heights ? heights->GetHeight(point[0], point[1]) : 0.0;
  point[2] = h0 + 5.0;
  *shadow = *object;
  shadow->m[12] = static_cast<float>(point[0]);
  shadow->m[13] = static_cast<float>(point[1]);
  shadow->m[14] = static_cast<float>(point[2]);
  const VECTOR4D normal = heights ? heights->GetNormal(point[0], point[1]) : VECTOR4D(0.0, 0.0, 1.0, 1.0);
  const geVector n{static_cast<float>(normal.x), static_cast<float>(normal.y), static_cast<float>(normal.z)};
  const geVector r0{object->m[0], object->m[1], object->m[2]};
  // The cross products turn the object's x axis into the ground plane: r1 is perpendicular to the
  // normal and the old axis, and r0n, from r1 and the normal, is the old axis without its part
  // along the normal. On flat ground, x axis (1, 0, 0) gives r1 (0, 1, 0) and r0n (1, 0, 0) again,
  // so the heading is kept.
  const geVector r1 = SceneCross(n, r0);
  const geVector r0n = SceneCross(r1, n);
  shadow->m[0] = r0n.x, shadow->m[1] = r0n.y, shadow->m[2] = r0n.z;
  shadow->m[4] = r1.x, shadow->m[5] = r1.y, shadow->m[6] = r1.z;
  shadow->m[8] = n.x, shadow->m[9] = n.y, shadow->m[10] = n.z;
  return given_z - h0;
}

double SCENE::PlaceShadowUnderObject(geObject* object, geMatrix* shadow) {
  float p[3] = {0, 0, 0};
  geMatrix* m = nullptr;
  // On failure the shadow matrix is left untouched and the answer is 0, the same as for an object
  // exactly at ground height.
  if (geGetObjectPosition(object, p) != kGeNoError || geGetObjectMatrix(object, &m) != kGeNoError || !m) return 0.0;
  double point[3] = {p[0], p[1], p[2]};
  return PlaceShadow(point, m, shadow);
}

void SCENE::InstallDisplayHooks() {
  DISPLAY_SCENE_HOOKS hooks;
  // The hooks capture nothing and go through Global(), so they act on that scene even if another
  // SCENE exists. LoadSky's answer is dropped here.
  hooks.release_sky = [] { Global().ReleaseSky(); };
  hooks.load_sky = [] { Global().LoadSky(); };
  hooks.set_sky_level = [](float level) { Global().SetSkyLevel(level); };
  hooks.purge_effects = [] { Global().Effects().Purge(); };
  hooks.set_effects_detail = [](int32_t level) { Global().Effects().SetDetailLevel(level); };
  DISPLAY::SetSceneHooks(hooks);
}

bool SCENE::WideBeamFilter(KV_JITTER* object, void* data) {
  const auto* outer = static_cast<const WIDE_BEAM_FILTER*>(data);
  // The caller's own filter still applies in the wide pass and is asked first, with its own data.
  if (outer && outer->filter && !outer->filter(object, outer->data)) return false;
  if (const KV_JITTER* player = AsJitter(local_player)) {
    const double dx = std::fabs(object->position.x - player->position.x);
    const double dy = std::fabs(object->position.y - player->position.y);
    // Longer side plus half the shorter one estimates the planar distance without a square root,
    // and is never below the true value. Offsets 400 and 100 give 450 and are refused; 400 and 300
    // give 550 and pass, the true distance being 500.
    if (std::max(dx, dy) + std::min(dx, dy) / 2.0 < kWideBeamNearest) return false;
  }
  if (!object->IsBuilt()) return false;
  switch (object->GetId().GetType()) {
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_GHOST:
      return true;
    case OBJECT_TYPE_BUILDING: {
      const auto* building = dynamic_cast<const KV_BUILDING*>(object);
      return building &&
             (building->_building_type == BUILDING_TURRET || building->_building_type == BUILDING_CHAOS_TURRET);
    }
    default:
      return false;
  }
}

bool SCENE::LineOfSight(const VECTOR4D& start, const VECTOR4D& end, BEAM_FILTER filter, void* data,
                        KV_REFERENCE& object, VECTOR4D& point) {
  bool found = false;
  float f = 1.0f;
  VECTOR4D hitPoint;
  KV_JITTER* hit = nullptr;
  if (collision_) {
    float fraction = 1.0f;
    if (collision_->BeamCollision(start, end, kNarrowBeam, &hit, &fraction, filter, data) && hit) {
      object = hit;
      f = fraction;
      hitPoint = Along(start, end, fraction);
      found = true;
    }
    const bool widePick = widePick_ ? widePick_() : true;
    // Cleared so that an object left over from the narrow pass cannot be taken for a wide-beam
    // hit.
    hit = nullptr;
    WIDE_BEAM_FILTER outer{filter, data};
    if (!found && widePick && collision_->BeamCollision(start, end, kWideBeam, &hit, &fraction, &WideBeamFilter, &outer) &&
        hit) {
      const VECTOR4D c = Along(start, end, fraction);
      const VECTOR4D q(hit->position.x, hit->position.y, hit->position.z + kPickAbove, 1.0);
      // Compares squares, so 20 means the pick point must lie closer to the beam point than about
      // 0.22 of the beam point's distance from start. With c 1000 away, q may be up to about 223
      // from it. The tolerance thus widens with distance.
      if (20.0 * SquaredDistance(q, c) < SquaredDistance(start, c)) {
        object = hit;
        f = fraction;
        hitPoint = q;
        found = true;
      }
    }
  }
  if (terrain_) {
    // With an object found, the ground is tested only as far as that hit, so terrain behind the
    // object cannot win.
    const VECTOR4D& to = found ? hitPoint : end;
    const float from[3] = {static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z)};
    const float until[3] = {static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)};
    float t = 1.0f;
    if (terrain_->heightMap.IntersectSegment(from, until, &t) && t < 1.0f) {
      object = nullptr;
      // t is a fraction of the shortened segment, so it is scaled back to the full one: an object
      // at 0.5 and ground at 0.4 of the way to it give 0.2 of start to end.
      const double along = static_cast<double>(found ? f * t : t);
      const VECTOR4D ground = Along(start, end, along);
      // The height is read again from the map so that the point lies on the ground surface itself.
      // The caller's w is kept.
      point = VECTOR4D(ground.x, ground.y, terrain_->heightMap.GetHeight(ground.x, ground.y), point.w);
      return true;
    }
  }
  if (!found) return false;
  point = VECTOR4D(hitPoint.x, hitPoint.y, hitPoint.z, point.w);
  return true;
}
