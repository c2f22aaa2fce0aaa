#pragma once
// ACTOR: the visual object of one game object: up to four level-of-detail engine objects (index 0
// the finest), a shadow object, an animation set, one attached effect and the pose the game
// object gives it. The scene creates, updates and (after expiry) deletes actors; the display draws
// them (DISPLAY::RenderActor) and projects them onto the screen; the game object poses, animates,
// re-equips and finally deletes its actor.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "korvan_shared/scene_base.h"

struct geObject;
struct geMesh;
struct geMatrix;
class ANIMATION;
class KV_JITTER;
class SCENE;

class ACTOR : public ACTOR_BASE {
 public:
  // The largest single-precision float: the threshold of a level without a distance limit.
  static constexpr double kNoLimit = 3.4028234663852886e38;

  ACTOR();
  // The given pose; visible; the shading model handed to the display with every model.
  ACTOR(const VECTOR4D& position, const VECTOR4D& angles, int32_t shading_model);
  // Leaves the scene (its tracking records forget it), kills its effects and destroys its
  // models, animation set and shadow.
  ~ACTOR() override;

  // Rebuilds the matrix when the pose or the level changed, places the shadow and the attached
  // effect, and steps the animation. Marks the actor expired (and does nothing else) once its
  // expiry tick has passed.
  bool Update() override;
  // Loads the model list (up to four levels, finest first, each "file" or {file distance}) for
  // the game object; false when no finest level could be loaded.
  virtual bool Load(const char* model, KV_JITTER* object);
  bool PlayAnimation(int32_t index, int32_t mode, int32_t ignored = 0) override;
  virtual bool QueueAnimation(int32_t index, int32_t mode, int32_t ignored = 0);
  // False while an animation runs; otherwise as PlayAnimation.
  bool PlayAnimationIfIdle(int32_t index, int32_t mode, int32_t ignored = 0) override;
  // Sets the animation set's phase; without a set the assertion line "No animations loaded"
  // (written once per actor, as for playing and queueing).
  bool SetAnimationPhase(float phase) override;
  // Steps the animation at the applied level (a stopped actor's stays where it is); false without
  // an animation set.
  virtual bool UpdateAnimation();
  virtual void HaltAnimation();
  virtual void ResumeAnimation();
  // A stopped actor's animation holds its pose; started again, it steps on.
  void SetAnimationRunning(bool on) override { animation_paused_ = !on; }
  bool IsAnimationPaused() const { return animation_paused_; }
  // SwapClump on every loaded level.
  virtual void SwapClumpAllLevels(const char* clump, const char* path, bool destroy);
  // Puts the model read from `path` in place of the named mesh of the level object. The removed
  // mesh's object is answered, or destroyed (and null answered) with `destroy`.
  virtual geObject* SwapClump(const char* clump, const char* path, int32_t level, bool destroy);
  // Puts the weapon models of a level list into the "weapon" mesh of each level; a leading '*'
  // takes the "wr_" models; levels the list does not reach get the placeholder.
  virtual bool SetWeaponModel(const char* text);
  virtual bool AttachWeapon(bool second);
  // The world matrix of the "head" mesh, or null.
  virtual geMatrix* GetHeadMatrix();
  // Copies the source's mesh matrices onto the finest level, mesh by mesh in depth-first order.
  virtual int32_t CopyPose(geObject* source);
  // Turns the named mesh of every level by the rotation, always from its matrix before the first
  // turn.
  virtual bool RotateClump(const char* clump, const float axis[3], double angle);
  // Points the named mesh's x axis at the world point.
  virtual bool AimClump(const char* clump, const VECTOR4D& point);

  // The game object's operations.
  void SelectLod(float squared_distance) override;
  bool GetMuzzlePosition(VECTOR4D& position) override;
  bool Attach(const char* clump, const char* path, int flag) override;
  void SetWeaponModels(const char* static_model, const char* active_model, bool flag) override;
  bool RotateNode(const char* part, const float axis[3], double angle) override { return RotateClump(part, axis, angle); }

  // Hides (halting the animations) or shows the actor; answers true.
  bool SetHidden(bool hide);
  // The actor expires `seconds` from now; the scene then deletes it.
  void SetExpiry(float seconds) override;
  // geSetObjectAlpha on every level object.
  void SetAlpha(float opacity) override;
  bool IsExpired() const { return expiry == kExpired; }
  // The named mesh of the finest level (exact name), or null.
  geMesh* FindMesh(const char* name);
  // Loads the shadow model: "shadow_j.msh" for the generic jitter model, else the prototype's
  // "shadow".
  void CreateShadow(KV_JITTER* object, bool jitter);

  // The level object at a level (0 to 4), or null.
  geObject* LevelObject(int32_t level) const;
  // The level object at the applied level, the one drawn and projected.
  geObject* GetRootMesh() const { return LevelObject(applied_level); }
  bool IsVisible() const { return visible != 0; }
  ANIMATION* Animation() const { return animation_.get(); }
  const geMatrix* CurrentMatrix() const { return current_matrix_; }

  // The game-play state's input mode (1 and 5 show every actor at its finest level); the client
  // installs it. Answers the source it replaces.
  using INPUT_MODE_SOURCE = int32_t (*)();
  static INPUT_MODE_SOURCE SetInputModeSource(INPUT_MODE_SOURCE source);

  static constexpr uint32_t kExpired = 0xffffffffu;

  VECTOR4D applied_position{0.0, 0.0, 0.0, 1.0};
  VECTOR4D applied_angles{0.0, 0.0, 0.0, 1.0};
  geObject* levels[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};  // the fifth stays null
  double thresholds[4] = {0, 0, 0, 0};  // distance limits; 0 for a level not loaded
  int32_t applied_level = 0;
  int32_t requested_level = 0;
  geObject* shadow = nullptr;
  uint16_t objectType = 0;  // the game object's type (2 building)
  char weapon_names[2][64] = {{0}, {0}};
  uint8_t shadow_only = 0;  // the generic jitter model: the shadow is drawn, not the model
  float box[6] = {0, 0, 0, 0, 0, 0};  // bounding box of the finest level
  int32_t shadingModel = 2;  // 2 smooth, 1 flat
  uint32_t expiry = 0;       // tick; 0 none, kExpired expired
  SCENE* scene = nullptr;    // the scene whose list holds the actor, or none
  // Where the scene's list holds the actor (while `scene` is set): an actor leaves the list at
  // once, however many actors the scene holds.
  std::list<ACTOR*>::iterator scene_place;

 private:
  void DestroyLevels();
  // The log line for an animation asked of an actor whose model has none, once per actor: the
  // game asks every frame.
  void TellNoAnimations();

  geMatrix* current_matrix_ = nullptr;  // the applied level object's matrix
  std::map<std::string, geMatrix> saved_clumps_;  // each turned mesh as it was before its first turn
  std::unique_ptr<ANIMATION> animation_;
  bool told_no_animations_ = false;
  bool animation_paused_ = false;
  double cos_[3] = {1, 1, 1};
  double sin_[3] = {0, 0, 0};
};

// True when a model or texture name from a prototype stays inside the asset folders and archives:
// not empty, not absolute, no drive and no ".." component.
bool KV_ConfinedAssetName(const char* name);
// The same test; a name that fails it is logged as refused.
bool KV_ConfinedAssetNameOrLogged(const char* name);
