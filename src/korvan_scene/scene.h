#pragma once
// SCENE: the one scene of the client: the actors of the current region in creation order, the
// region's terrain actor, the camera record the game-play views write, the effect manager, the
// tracking records that keep muzzle flashes and trails on their meshes, the sky and stars and the
// hit effect. Game objects reach it through SCENE_BASE; the current view renders it once a frame.
// Its line of sight finds the first object or ground on a segment.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "korvan_scene/fx.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/scene_base.h"

class ACTOR;
class KV_REFERENCE;
class TERRAIN;
struct geObject;
struct geMatrix;

// The camera record: the game-play views write its position and angles; Apply hands them to the
// display camera. Field of view and range are kept for the game.
class CAMERA {
 public:
  virtual ~CAMERA() = default;
  virtual void Apply();
  void SetValue64(double fov) { field_of_view = fov; }
  void SetRange(double near_distance, double far_distance) {
    near_range = near_distance;
    far_range = far_distance;
  }

  double position[4] = {0, 0, 0, 1};
  double angles[4] = {0, 0, 0, 1};
  double field_of_view = 0.78539816339744828;  // pi / 4
  double near_range = 0.0;
  double far_range = 35000.0;
};

// Keeps an effect on a tagged mesh of an actor's model.
struct TRACKING_RECORD {
  ACTOR* owner = nullptr;  // null once the actor is gone
  char mName[64] = {0};    // the effect template
  char mTagToMesh[16] = {0};
  float offset = 0.0f;     // along the tag mesh's x axis
  CFx* effect = nullptr;   // made on the first frame the tag mesh is found
};

class SCENE : public SCENE_BASE {
 public:
  SCENE();
  ~SCENE() override;
  SCENE(const SCENE&) = delete;
  SCENE& operator=(const SCENE&) = delete;

  // ---- What the game model uses.
  // A new actor of the model list for the object, appended to the actor list; null when the
  // model does not load.
  ACTOR_BASE* NewActor(const char* model, KV_JITTER* object, const VECTOR4D& position,
                       const VECTOR4D& angles) override;
  void KillFxOfOwner(ACTOR_BASE* owner) override;
  FX_BASE* CreateFx(const char* name, const char* property_set, const VECTOR4D& position,
                    ACTOR_BASE* owner) override;
  void AddTrackingRecord(const char* effect, ACTOR_BASE* owner, const char* mesh, double offset) override;

  // ---- The scene's own operations.
  // The effect of the template, preferring its "s_" variant while the display's alpha is off.
  CFx* CreateFx(const char* name, double x, double y, double z, ACTOR* owner);
  // Draws one frame: 0 after a drawn frame or without terrain, 1 when the display refused a step.
  int32_t Render();
  // Replaces the hit effect by a new one at the local player.
  CFx* HitEffect();
  void AddTrackingRecord(const char* name, ACTOR* owner, const char* mesh, float offset);
  // Every tracking record of the actor loses its owner.
  void ForgetActor(ACTOR* actor);
  // Takes the actor off the actor list.
  void Unlink(ACTOR* actor);
  void OnEffectRemoved(CFx* effect);
  // Unlinks every actor (their objects still own them), empties the tracking list and deletes
  // the terrain actor.
  void Clear();
  int32_t RestartPulse();
  bool LoadSky();
  void ReleaseSky();
  void SetSkyLevel(float level);
  void ScrollSky();
  // Puts the shadow matrix on the ground under the point (whose z becomes the ground + 5), in the
  // slope, with the object's heading; answers the point's height above the ground.
  double PlaceShadow(double point[3], const geMatrix* object, geMatrix* shadow);
  double PlaceShadowUnderObject(geObject* object, geMatrix* shadow);
  void UpdateTracking();

  // The region's terrain actor, owned by the scene from here on (a previous one is deleted).
  void SetTerrain(TERRAIN* terrain);
  TERRAIN* GetTerrain() const { return terrain_; }

  // What lies first on the segment from start to end (x, y, z of each): a game object's collision
  // box or the terrain. True when something was hit: `object` then holds the object (empty when
  // the terrain is nearer) and `point` the point hit. With false both are left as they were.
  // Objects are tested with a beam 1 wide and, when that finds none and the pointer may pick
  // objects, with a beam 300 wide through WideBeamFilter.
  bool LineOfSight(const VECTOR4D& start, const VECTOR4D& end, BEAM_FILTER filter, void* data, KV_REFERENCE& object,
                   VECTOR4D& point) override;
  // The second pass's filter: `data` is a WIDE_BEAM_FILTER.
  struct WIDE_BEAM_FILTER {
    BEAM_FILTER filter;
    void* data;
  };
  static bool WideBeamFilter(KV_JITTER* object, void* data);

  // The world the line of sight looks into: the collision context of the region (none: no
  // objects are found) and the pointer's object-pick flag (set while none is given).
  void SetCollisionContext(COLLISION_CONTEXT* context) { collision_ = context; }
  void SetWidePickFlag(std::function<bool()> flag) { widePick_ = std::move(flag); }
  COLLISION_CONTEXT* GetCollisionContext() const { return collision_; }
  bool HasWidePickFlag() const { return static_cast<bool>(widePick_); }
  // The game-play state's 3D overlays, drawn after the effects; the client installs them.
  void SetOverlayHook(void (*overlays)()) { overlays_ = overlays; }
  bool HasOverlayHook() const { return overlays_ != nullptr; }

  size_t ActorCount() const { return actors_.size(); }
  const std::list<ACTOR*>& Actors() const { return actors_; }
  const std::list<TRACKING_RECORD>& TrackingRecords() const { return tracking_; }
  FX_MANAGER& Effects() { return fx_; }
  CAMERA& Camera() { return camera_; }
  CFx* CurrentHitEffect() const { return hit_effect_; }
  int32_t PulseOffset() const { return pulse_offset_; }
  geObject* Sky() const { return sky_; }
  geObject* Stars() const { return stars_; }
  float SkyScroll() const { return sky_scroll_; }
  float SkyLevel() const { return sky_level_; }
  // The millisecond tick count the scene, its actors and the effects time by; tests give their
  // own clock (null: the monotonic clock again).
  uint32_t TickCount() const;
  static void SetTickSource(std::function<uint32_t()> source);

  // The hooks the display calls for the sky and the effects, pointing at the global scene.
  static void InstallDisplayHooks();
  static SCENE& Global();

 private:
  int32_t DrawSky();
  // Takes a tracking record out of the list and its indexes; answers the record after it.
  std::list<TRACKING_RECORD>::iterator EraseTracking(std::list<TRACKING_RECORD>::iterator record);

  std::list<ACTOR*> actors_;
  TERRAIN* terrain_ = nullptr;
  CAMERA camera_;
  FX_MANAGER fx_{this};
  std::list<TRACKING_RECORD> tracking_;
  // The tracking records by their actor and by their effect: an actor or an effect that goes
  // reaches its own records at once, however many records the scene keeps.
  std::unordered_multimap<const ACTOR*, std::list<TRACKING_RECORD>::iterator> tracking_by_owner_;
  std::unordered_multimap<const CFx*, std::list<TRACKING_RECORD>::iterator> tracking_by_effect_;
  CFx* hit_effect_ = nullptr;
  int32_t pulse_offset_ = 0;
  geObject* sky_ = nullptr;
  geObject* stars_ = nullptr;
  float sky_scroll_ = 0.0f;
  float sky_level_ = 0.0f;
  // The software renderer's switches: wrapped perspective textures, perspective correction off,
  // polygon tags, span buffer.
  int32_t software_switches_[4] = {0, 0, 0, 0};
  void (*overlays_)() = nullptr;
  COLLISION_CONTEXT* collision_ = nullptr;
  std::function<bool()> widePick_;
};
