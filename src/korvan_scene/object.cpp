/*
 * Loads an actor's models and carries its pose, level of detail, shadow, attached effect and
 * animation into engine objects. Load fills the levels from a model list, makes the applied pose
 * differ from the wanted one and calls Update, which compares the two and writes matrices only
 * when something differs. SelectLod merely records a wanted level; the next Update moves the
 * animation and the current matrix over to it. The clump methods look meshes up by name in the
 * loaded levels, so they need a successful Load first. Load, CreateShadow and SetWeaponModel test
 * a model name with the confined-name check before building a path from it.
 */
#include "korvan_scene/object.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_mesh.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "korvan_scene/animation.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

namespace {

constexpr uint16_t kBuilding = 2;
constexpr uint16_t kProjectile = 11;
// Bounds the text SetWeaponModel accepts and, with 8 bytes more for the folder prefix, the path it
// builds.
constexpr size_t kWeaponBuffer = 256;

// One source shared by all actors; while it is null, SelectLod takes the mode as 0 and chooses
// levels by distance.
int32_t (*input_mode_source)() = nullptr;

// Only writes a log line and returns, so the caller has to leave its method itself.
void Assert(const char* expression, const std::string& message) {
  KERNEL_LOG("ASSERT FAILED: " << expression << " - " << message);
}

bool IsItem(uint16_t type) { return type >= 4 && type <= 7; }

// Shadow opacity from the height above the ground: opaque up to 50, 0.1 from 400 on.
float ShadowOpacity(double height) {
  if (height <= 50.0) return 1.0f;
  if (height >= 400.0) return 0.1f;
  // The factor is 0.9 / 350, which makes the line meet both limits: height 225 gives 1 - 175 ×
  // 0.0025714284 = 0.55, and just under 400 it is close to 0.1.
  return static_cast<float>(1.0 - (height - 50.0) * 0.0025714284);
}

}  // namespace

bool KV_ConfinedAssetName(const char* name) {
  if (!name || !*name) return false;
  // A colon is refused anywhere in the name, not just after a first letter.
  if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  // No ".." component: the name stays below the folder it is read from.
  const char* part = name;
  while (true) {
    // Both slash kinds separate components on every platform. "a/../b" is cut into "a", ".." and
    // "b" and refused at the second; "..a" has length 3 and passes. An empty component, as after a
    // trailing slash, passes too.
    const size_t length = std::strcspn(part, "/\\");
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (!part[length]) return true;
    part += length + 1;
  }
}

bool KV_ConfinedAssetNameOrLogged(const char* name) {
  if (KV_ConfinedAssetName(name)) return true;
  KERNEL_LOG("Refused asset name outside the asset folders: " << (name ? name : ""));
  return false;
}

ACTOR::ACTOR() = default;

ACTOR::ACTOR(const VECTOR4D& position_, const VECTOR4D& angles_, int32_t shading_model) : shadingModel(shading_model) {
  position = position_;
  angles = angles_;
}

ACTOR::~ACTOR() {
  // An actor that is in no scene skips this block. The scene is copied to a local first, so the
  // calls after Unlink do not depend on what it leaves in the member.
  if (SCENE* owner = scene) {
    owner->Unlink(this);
    owner->ForgetActor(this);
    // Every effect this actor owns goes with it (not only the attached one): an effect kept
    // with its owner gone would reach the freed actor when it is killed or purged.
    owner->Effects().KillFxOfOwner(this);
  }
  DestroyLevels();
  animation_.reset();
  DISPLAY::DestroyMesh(shadow);
  shadow = nullptr;
}

ACTOR::INPUT_MODE_SOURCE ACTOR::SetInputModeSource(INPUT_MODE_SOURCE source) {
  const INPUT_MODE_SOURCE previous = input_mode_source;
  input_mode_source = source;
  return previous;
}

geObject* ACTOR::LevelObject(int32_t level) const {
  if (level < 0 || level > 4) return nullptr;
  return levels[level];
}

void ACTOR::DestroyLevels() {
  // The current matrix belongs to a level object: it goes with them.
  current_matrix_ = nullptr;
  // The thresholds are cleared with the objects because a zero threshold means "not loaded" to
  // SelectLod and SwapClumpAllLevels. The fifth entry is never filled and needs no clearing.
  for (int i = 0; i < 4; ++i) {
    DISPLAY::DestroyMesh(levels[i]);
    levels[i] = nullptr;
    thresholds[i] = 0.0;
  }
}

// Builds the levels in list order and stops at the first entry that cannot be used, keeping those
// already loaded. If that entry is the first one, there is no finest level and the load fails. The
// old levels are destroyed before the list is examined, so a failed load does not bring the
// previous model back.
bool ACTOR::Load(const char* model, KV_JITTER* object) {
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  DestroyLevels();
  tcl::ListWords replacements(nullptr, prototype ? prototype->Get("texture_replace") : nullptr);
  tcl::ListWords list(nullptr, model);
  if (!model || !list.Ok()) return false;
  for (int i = 0; i < 4 && i < list.Count(); ++i) {
    tcl::ListWords element(nullptr, list[i]);
    if (!element.Ok()) break;
    double threshold;
    // A bare file name gets no distance limit. A pair gives the distance in hundreds of units:
    // {tank.msh 50} yields a threshold of 5000.
    if (element.Count() == 1)
      threshold = kNoLimit;
    else if (element.Count() == 2)
      threshold = std::atof(element[1]) * 100.0;
    else
      break;
    if (!KV_ConfinedAssetNameOrLogged(element[0])) break;
    geObject* level = DISPLAY::LoadMeshInstance((std::string("mesh/") + element[0]).c_str());
    if (!level) break;
    // A malformed replacement list, or an entry that is not a pair, is skipped without failing the
    // load. The second word of a pair is tested like a model name before it is used as a texture.
    for (int r = 0; replacements.Ok() && r < replacements.Count(); ++r) {
      tcl::ListWords pair(nullptr, replacements[r]);
      if (pair.Ok() && pair.Count() == 2 && KV_ConfinedAssetNameOrLogged(pair[1]))
        geReplaceObjectTexture(level, pair[0], pair[1]);
    }
    // The item's own measured size is passed back with the origin as centre, so the fit is about
    // placing the model around the origin.
    if (IsItem(objectType)) {
      float centre[3], size = 0.0f;
      const float origin[3] = {0, 0, 0};
      if (geGetObjectCenterAndSize(level, centre, &size) == kGeNoError) geFitObjectToSize(level, origin, size);
    }
    // Merging happens only for a building that contains a "paddock" mesh. That mesh has to be
    // detached and destroyed first, or it would become part of the merged geometry.
    if (objectType == kBuilding) {
      geMesh* paddock = nullptr;
      if (geFindMeshByName(level, "paddock", &paddock, 0) == kGeNoError && paddock) {
        geDetachMesh(paddock);
        geDestroyMesh(paddock);
        // A merge that fails (a part without area: scaled to nothing or beyond a float's range)
        // leaves the parts as they were, already tidied when the model was read: the building is
        // drawn from them unmerged. Tidying them again would turn mirrored parts' corners back.
        if (const int32_t merged = geMergeObjectMeshes(level); merged == kGeNoError)
          geOptimizeObject(level);
        else
          KERNEL_LOG("the parts of " << element[0] << " could not be merged: " << GeErrorName(merged)
                                     << "; the building is drawn from them as they are");
      }
    }
    // The display gets the model after textures, fitting and merging are done. On failure the
    // model is not yet in `levels`, so nothing else would free it: it is destroyed here.
    if (DISPLAY::AttachMesh(level, shadingModel) != kGeNoError) {
      DISPLAY::DestroyMesh(level);
      break;
    }
    levels[i] = level;
    thresholds[i] = threshold;
  }
  if (!levels[0]) return false;

  // The whole list text is compared, ignoring case, so only a plain "jitter.msh" counts as the
  // generic model; an entry with a distance such as {jitter.msh 50} does not.
  const bool jitter = strcasecmp(model, "jitter.msh") == 0;
  // Only a building other than the generic model goes without a separate shadow object.
  if (!(objectType == kBuilding && !jitter)) CreateShadow(object, jitter);
  if (jitter || (prototype && prototype->Get("anims"))) {
    // The old set is destroyed before the new one is constructed for the same actor; assigning
    // alone would build the new one while the old one still existed.
    animation_.reset();
    animation_ = std::make_unique<ANIMATION>(this, 1);
    // The generic model gets an empty set with nothing loaded into it. For other models a failed
    // animation load fails the whole Load, although the levels are already in place.
    if (!jitter) {
      if (!animation_->LoadFromPrototype(object)) return false;
      if (objectType == kProjectile) PlayAnimation(ANIMATION::kDefault, 4);
    }
  }
  // Must come before Update, which uses box[2] to set the model's height.
  geGetObjectBoundingBox(levels[0], box);
  // A pose unlike the wanted one, so that the update rebuilds the matrix.
  applied_position = VECTOR4D(position.x + 1.0, position.y + 1.0, position.z + 1.0, 1.0);
  // Each of the three angles is made to differ, so Update recomputes all three sine and cosine
  // pairs.
  applied_angles = VECTOR4D(angles.x + 1.0, angles.y + 1.0, angles.z + 1.0, 1.0);
  Update();
  return true;
}

void ACTOR::CreateShadow(KV_JITTER* object, bool jitter) {
  DISPLAY::DestroyMesh(shadow);
  shadow = nullptr;
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  const char* name = jitter ? "shadow_j.msh" : (prototype ? prototype->Get("shadow") : nullptr);
  // Set before the early returns, so the flag matches the model even when no shadow can be loaded.
  shadow_only = jitter ? 1 : 0;
  if (!name || !KV_ConfinedAssetNameOrLogged(name)) return;
  geObject* read = nullptr;
  if (geReadAssetFile(&read, (std::string("mesh/") + name).c_str()) != kGeNoError || !read) return;
  geOptimizeObject(read);
  const int32_t code = DISPLAY::AddMesh(read, jitter ? 3 : 0, 1);
  if (code != kGeNoError) KERNEL_LOG("Error creating shadow: " << GeErrorName(code));
  geSetObjectShadingModel(read, 3);
  shadow = read;
}

// Compares the wanted pose and level with the applied ones and does the matrix, shadow and effect
// work only on a difference; the animation is stepped on each call of a live actor. True comes
// back for an expired actor, but also from UpdateAnimation, so IsExpired is the way to tell an
// expired one.
bool ACTOR::Update() {
  // The first call after the tick has passed turns `expiry` into the kExpired marker, and later
  // calls stop at the next test without reading the clock.
  if (expiry != 0 && expiry != kExpired && TickDifference(SceneTickCount(), expiry) > 0) {
    expiry = kExpired;
    return true;
  }
  if (expiry == kExpired) return true;
  const double p[4] = {position.x, position.y, position.z, position.w};
  const double ap[4] = {applied_position.x, applied_position.y, applied_position.z, applied_position.w};
  const double a[4] = {angles.x, angles.y, angles.z, angles.w};
  const double aa[4] = {applied_angles.x, applied_angles.y, applied_angles.z, applied_angles.w};
  bool moved = false, turned = false;
  for (int i = 0; i < 4; ++i) {
    moved = moved || p[i] != ap[i];
    turned = turned || a[i] != aa[i];
  }
  const bool switched = requested_level != applied_level;
  if (moved || turned || switched) {
    // Starts from the finest level's matrix whichever level is drawn. That matrix is written on
    // each change below, so after a plain move it still holds the current rotation and only the
    // translation needs replacing.
    if (levels[0]) geGetObjectMatrix(levels[0], &current_matrix_);
    geMatrix m{};
    if (current_matrix_) geGetMatrix(current_matrix_, &m);
    if (turned || switched) {
      // Only changed angles are recomputed; a level switch without a turn rebuilds the rotation
      // from the stored values.
      for (int i = 0; i < 3; ++i) {
        if (a[i] != aa[i]) {
          cos_[i] = std::cos(-a[i]);
          sin_[i] = std::sin(-a[i]);
        }
      }
      // The rows of the result are the model's axes. With angles.y = π/2 and the others 0, c1 is 0
      // and s1 is -1, so row 0 becomes (0, 1, 0) and row 1 (-1, 0, 0): the model's x axis points
      // along world y. angles.y is thus the turn about the vertical axis.
      const double c0 = cos_[0], s0 = sin_[0], c1 = cos_[1], s1 = sin_[1], c2 = cos_[2], s2 = sin_[2];
      m.m[0] = static_cast<float>(s2 * s0 * s1 + c0 * c1);
      m.m[1] = static_cast<float>(s2 * s0 * c1 - c0 * s1);
      m.m[2] = static_cast<float>(c2 * s0);
      m.m[4] = static_cast<float>(c2 * s1);
      m.m[5] = static_cast<float>(c2 * c1);
      m.m[6] = static_cast<float>(-s2);
      m.m[8] = static_cast<float>(c0 * s2 * s1 - s0 * c1);
      m.m[9] = static_cast<float>(s0 * s1 + c0 * s2 * c1);
      m.m[10] = static_cast<float>(c2 * c0);
      m.m[3] = m.m[7] = m.m[11] = 0.0f;
      m.m[15] = 1.0f;
      applied_angles = angles;
    }
    applied_position = position;
    // The model stands on its position.
    m.m[12] = static_cast<float>(position.x);
    m.m[13] = static_cast<float>(position.y);
    // With box[2] = -40 and position.z = 100 the origin goes to 140, which puts the lowest point
    // at 100. The finest level's box serves for every level, so a switch does not shift the
    // height.
    m.m[14] = static_cast<float>(position.z - box[2]);
    if (current_matrix_) geSetMatrix(current_matrix_, &m);
    // Has to run before `applied_level` is overwritten, since it needs the level the animation is
    // leaving as well as the one it goes to.
    if (switched && animation_) aeMoveAnimationToObject(LevelObject(applied_level), LevelObject(requested_level));
    applied_level = requested_level;
    // A coarser level receives the same matrix as the finest, and the current matrix then points
    // to it, so the shadow and effect below follow the drawn level.
    if (applied_level != 0 && current_matrix_) {
      if (geObject* level = LevelObject(applied_level)) {
        geGetObjectMatrix(level, &current_matrix_);
        if (current_matrix_) geSetMatrix(current_matrix_, &m);
      }
    }
    if (shadow && current_matrix_ && scene && DISPLAY::GetVideoSet().shadows) {
      geMatrix* shadow_matrix = nullptr;
      if (geGetObjectMatrix(shadow, &shadow_matrix) == kGeNoError && shadow_matrix) {
        double point[3] = {position.x, position.y, position.z};
        // PlaceShadow is handed the shadow's matrix to place it and answers the height that sets
        // the opacity. A building's shadow keeps its opacity whatever the height.
        const double height = scene->PlaceShadow(point, current_matrix_, shadow_matrix);
        if (objectType != kBuilding) geSetObjectAlpha(shadow, ShadowOpacity(height));
      }
    }
    // The cast also gives null when no effect is attached. Orientation and position are passed on
    // separately because an effect can keep either one for itself.
    if (auto* effect = dynamic_cast<CFx*>(attachedEffect)) {
      if (!(effect->mFlags & CFx::kKeepOrientation) && current_matrix_) effect->SetOrientation(current_matrix_->m);
      if (!(effect->mFlags & CFx::kKeepPosition))
        effect->SetPosition(static_cast<float>(position.x), static_cast<float>(position.y),
                            static_cast<float>(position.z));
    }
  }
  return UpdateAnimation();
}

// Walks from the finest permitted level to coarser ones while the distance exceeds the current
// level's limit. With thresholds 1000 and 3000, factor 1 and a squared distance of 4,000,000,
// level 0 is passed (1,000,000 is less) and level 1 is kept (9,000,000 is not). The result takes
// effect in the next Update.
void ACTOR::SelectLod(float squared_distance) {
  const int32_t mode = input_mode_source ? input_mode_source() : 0;
  if (mode == 1 || mode == 5) {
    requested_level = 0;
    return;
  }
  // The setting rules out the finest level only if a second one is loaded, which its nonzero
  // threshold shows.
  const int start = DISPLAY::GetSettings().med_lod_min && thresholds[1] != 0.0 ? 1 : 0;
  const double f = DISPLAY::GetVideoSet().model_detail ? DISPLAY::GetDetailFactor() : 1.0;
  int i = start;
  // At i = 3 this reads the fifth entry, which stays null and ends the walk at the last real
  // level.
  while (i < 4 && levels[i + 1]) {
    const double limit = thresholds[i] * f;
    // Squaring the limit saves a square root. It is done in double because kNoLimit squared, about
    // 1.2e77, would overflow a float; no finite distance passes it.
    if (!(limit * limit < static_cast<double>(squared_distance))) break;
    ++i;
  }
  requested_level = i;
}

void ACTOR::SetExpiry(float seconds) {
  expiry = TickAfterSeconds(SceneTickCount(), seconds);
  // 0 and kExpired are not ticks here: a wrapped count that lands on one takes its neighbour.
  if (expiry == 0) expiry = 1;
  if (expiry == kExpired) expiry = kExpired - 1;
}

void ACTOR::SetAlpha(float opacity) {
  for (geObject* level : levels)
    if (level) geSetObjectAlpha(level, opacity);
}

bool ACTOR::PlayAnimation(int32_t index, int32_t mode, int32_t) {
  if (!animation_) {
    TellNoAnimations();
    return false;
  }
  return animation_->Play(index, mode, applied_level);
}

bool ACTOR::QueueAnimation(int32_t index, int32_t mode, int32_t) {
  if (!animation_) {
    TellNoAnimations();
    return false;
  }
  return animation_->Queue(index, mode);
}

// Without an animation set this falls through to PlayAnimation, which logs the lack once and
// answers false.
bool ACTOR::PlayAnimationIfIdle(int32_t index, int32_t mode, int32_t ignored) {
  if (animation_ && animation_->IsRunning()) return false;
  return PlayAnimation(index, mode, ignored);
}

bool ACTOR::SetAnimationPhase(float phase) {
  if (!animation_) {
    TellNoAnimations();
    return false;
  }
  return animation_->SetPhase(phase);
}

void ACTOR::TellNoAnimations() {
  if (told_no_animations_) return;
  told_no_animations_ = true;
  // The model the server's data gave the object may have none: nothing is played.
  KERNEL_LOG("ANIMATION: the model has no animations; they are skipped");
}

bool ACTOR::UpdateAnimation() {
  if (!animation_) return false;
  // A paused actor answers true although nothing is stepped, and Update passes that on.
  if (animation_paused_) return true;
  return animation_->Update(applied_level);
}

void ACTOR::HaltAnimation() {
  if (animation_) animation_->Halt(applied_level);
}

// Does nothing in this class, so showing a hidden actor does not by itself restart what
// HaltAnimation stopped; a derived class can override it.
void ACTOR::ResumeAnimation() {}

bool ACTOR::SetHidden(bool hide) {
  if (hide) {
    HaltAnimation();
    visible = 0;
  } else {
    ResumeAnimation();
    visible = 1;
  }
  return true;
}

geMesh* ACTOR::FindMesh(const char* name) {
  geMesh* mesh = nullptr;
  if (!levels[0] || !name || geFindMeshByName(levels[0], name, &mesh, 1) != kGeNoError) return nullptr;
  return mesh;
}

// Read from the finest level, whichever one is drawn. Elements 12 to 14 of the world matrix are
// the translation.
bool ACTOR::GetMuzzlePosition(VECTOR4D& out) {
  geMesh* muzzle = FindMesh("muzzle");
  geMatrix* world = nullptr;
  if (!muzzle || geGetMeshWorldMatrix(muzzle, nullptr, &world) != kGeNoError || !world) return false;
  out = VECTOR4D(world->m[12], world->m[13], world->m[14], 0.0);
  return true;
}

// Null is answered on failure and also after a successful swap with `destroy`, so the result alone
// does not tell the two apart. Without `destroy` the caller receives the object holding the
// removed mesh and has to destroy it.
geObject* ACTOR::SwapClump(const char* clump, const char* path, int32_t level, bool destroy) {
  geObject* object = level >= 0 && level < 4 ? levels[level] : nullptr;
  if (!object) return nullptr;
  geMesh* old_clump = nullptr;
  if (!clump || geFindMeshByName(object, clump, &old_clump, 1) != kGeNoError || !old_clump) return nullptr;
  geObject* read = nullptr;
  if (!path || geReadAssetFile(&read, path) != kGeNoError || !read) return nullptr;
  geMesh* root = nullptr;
  if (geOptimizeObject(read) != kGeNoError || geGetObjectRootMesh(read, &root) != kGeNoError || !root) {
    geDestroyObject(read);
    return nullptr;
  }
  // Everything that can fail on a bad name or file has been done by now with the actor untouched.
  // The level is taken out of the display while its meshes change and is added again once the new
  // one is in place.
  DISPLAY::RemoveMesh(object);
  int32_t code = geSwapMeshes(old_clump, root);
  geMatrix* local = nullptr;
  geMatrix copy{};
  // The new mesh takes over the local matrix of the one it replaces, so it sits where the old one
  // was mounted.
  if (code == kGeNoError) code = geGetMeshMatrix(old_clump, &local);
  if (code == kGeNoError) code = geGetMatrix(local, &copy);
  if (code == kGeNoError) code = geSetMeshMatrix(root, copy.m);
  if (code == kGeNoError) code = DISPLAY::AddMesh(object, 2, 1);
  if (code != kGeNoError) {
    KERNEL_LOG("Error swapping clump: " << GeErrorName(code));
    geDestroyObject(read);
    return nullptr;
  }
  if (destroy) {
    geDestroyObject(read);
    return nullptr;
  }
  return read;
}

void ACTOR::SwapClumpAllLevels(const char* clump, const char* path, bool destroy) {
  // A zero threshold marks the end of the loaded levels. A level without the named mesh is passed
  // over and the others are still swapped.
  for (int level = 0; level < 4 && thresholds[level] != 0.0; ++level) SwapClump(clump, path, level, destroy);
}

// Answers true whether or not a mesh was swapped.
bool ACTOR::Attach(const char* clump, const char* path, int flag) {
  SwapClumpAllLevels(clump, path, flag != 0);
  return true;
}

bool ACTOR::SetWeaponModel(const char* text) {
  // The list and its terminator fit the 256-byte buffer after a leading '*'; an empty text is
  // refused rather than taken as an empty list.
  if (!text || !*text || std::strlen(text) >= kWeaponBuffer - 1) {
    Assert("strlen(staticModel)-1 < 256", "String too long");
    return false;
  }
  const bool weapon_form = text[0] == '*';
  const char* list_text = weapon_form ? text + 1 : text;
  tcl::ListWords list(nullptr, list_text);
  if (!list.Ok()) return false;
  int level = 0;
  // Only the file name of each entry counts; a distance after it is ignored, as the actor's own
  // thresholds choose the level. "*gun.msh gun2.msh" puts mesh/wr_gun.msh into level 0 and
  // mesh/wr_gun2.msh into level 1, and the placeholder goes into the rest.
  for (; level < 4 && level < list.Count(); ++level) {
    tcl::ListWords element(nullptr, list[level]);
    if (!element.Ok() || element.Count() < 1) break;
    if (!KV_ConfinedAssetNameOrLogged(element[0])) break;
    // The longest accepted text has 254 characters. After a '*' a name has at most 253, which with
    // "mesh/wr_" and the terminator makes 262 of the 264 bytes.
    char path[kWeaponBuffer + 8];
    std::snprintf(path, sizeof(path), weapon_form ? "mesh/wr_%s" : "mesh/%s", element[0]);
    SwapClump("weapon", path, level, true);
  }
  // Continues at the level where the list ended or an entry was refused, so no later level keeps
  // its former weapon. SwapClump does nothing for levels that are not loaded.
  for (; level < 4; ++level) SwapClump("weapon", "mesh/placeholder.msh", level, true);
  return true;
}

void ACTOR::SetWeaponModels(const char* static_model, const char*, bool) { SetWeaponModel(static_model); }

bool ACTOR::AttachWeapon(bool second) {
  const char* name = weapon_names[second ? 1 : 0];
  // An empty name means there is no weapon to attach and counts as success. Otherwise the name is
  // used as the full path, without a "mesh/" prefix.
  if (!*name) return true;
  SwapClumpAllLevels("weapon", name, true);
  return true;
}

geMatrix* ACTOR::GetHeadMatrix() {
  geMesh* head = FindMesh("head");
  geMatrix* world = nullptr;
  if (!head || geGetMeshWorldMatrix(head, nullptr, &world) != kGeNoError) return nullptr;
  return world;
}

namespace {

// Callback of the mesh walk in CopyPose; the integer argument carries the address of the vector.
// The matrix is copied by value, so later changes to the source do not reach the collected pose.
int32_t CollectMatrix(geMesh* mesh, intptr_t user) {
  geMatrix* m = nullptr;
  auto* out = reinterpret_cast<std::vector<geMatrix>*>(user);
  if (geGetMeshMatrix(mesh, &m) == kGeNoError && m) out->push_back(*m);
  return kGeNoError;
}

int32_t CollectMesh(geMesh* mesh, intptr_t user) {
  reinterpret_cast<std::vector<geMesh*>*>(user)->push_back(mesh);
  return kGeNoError;
}

}  // namespace

// Meshes are paired by their place in the walk, not by name, so both objects need the same mesh
// order for a sensible pose.
int32_t ACTOR::CopyPose(geObject* source) {
  if (!levels[0] || !source) return kGeNullPtrParam;
  int32_t n = 0;
  int32_t code = geGetObjectNumMeshes(levels[0], &n);
  if (code != kGeNoError) return code;
  std::vector<geMatrix> matrices;
  std::vector<geMesh*> meshes;
  if ((code = geForEachMeshInObject(source, &CollectMatrix, reinterpret_cast<intptr_t>(&matrices))) != kGeNoError)
    return code;
  if ((code = geForEachMeshInObject(levels[0], &CollectMesh, reinterpret_cast<intptr_t>(&meshes))) != kGeNoError)
    return code;
  // The shortest count wins: 12 source matrices on a model of 10 meshes set the first 10. An error
  // in the loop below leaves the matrices set so far in place.
  const size_t count = std::min({matrices.size(), meshes.size(), static_cast<size_t>(n)});
  for (size_t i = 0; i < count; ++i)
    if ((code = geSetMeshMatrix(meshes[i], matrices[i].m)) != kGeNoError) return code;
  return kGeNoError;
}

bool ACTOR::RotateClump(const char* clump, const float axis[3], double angle) {
  for (int level = 0; level < 4; ++level) {
    geMesh* mesh = nullptr;
    geMatrix* local = nullptr;
    if (!levels[level] || geFindMeshByName(levels[level], clump, &mesh, 1) != kGeNoError || !mesh ||
        geGetMeshMatrix(mesh, &local) != kGeNoError || !local)
      return false;
    // The first matrix seen under this name is stored, and try_emplace leaves it alone for the
    // other levels and later calls. Angles therefore do not add up: 0.1 and then 0.3 about the
    // same axis leaves the mesh turned by 0.3, not 0.4.
    const geMatrix& before = saved_clumps_.try_emplace(clump, *local).first->second;
    const geVector v{axis[0], axis[1], axis[2]};
    geMatrix rotation{}, turned{};
    if (geRotationMatrixAxisAngle(angle, &v, &rotation) != kGeNoError ||
        geMultiplyMatrices(&rotation, &before, &turned) != kGeNoError ||
        geSetMeshMatrix(mesh, turned.m) != kGeNoError)
      return false;
  }
  return true;
}

// Works on the finest level only, as FindMesh searches no other.
bool ACTOR::AimClump(const char* clump, const VECTOR4D& point) {
  geMesh* mesh = FindMesh(clump);
  geMatrix* world = nullptr;
  geMatrix* local = nullptr;
  if (!mesh || geGetMeshWorldMatrix(mesh, nullptr, &world) != kGeNoError || !world ||
      geGetMeshMatrix(mesh, &local) != kGeNoError || !local)
    return false;
  const geVector to{static_cast<float>(point.x) - world->m[12], static_cast<float>(point.y) - world->m[13],
                    static_cast<float>(point.z) - world->m[14]};
  geVector d{}, side{}, up{}, row1{local->m[4], local->m[5], local->m[6]};
  geNormalize(&to, &d);
  // The new rows go into a copy of the local matrix, which keeps its translation, so the mesh
  // stays where it is mounted.
  geMatrix m = *local;
  geCrossProduct(&row1, &d, &side);
  geVector side_n{}, up_n{};
  geNormalize(&side, &side_n);
  geCrossProduct(&side, &d, &up);
  geNormalize(&up, &up_n);
  m.m[0] = d.x, m.m[1] = d.y, m.m[2] = d.z;
  m.m[8] = side_n.x, m.m[9] = side_n.y, m.m[10] = side_n.z;
  m.m[4] = up_n.x, m.m[5] = up_n.y, m.m[6] = up_n.z;
  return geSetMeshMatrix(mesh, m.m) == kGeNoError;
}
