// The per-frame step of playfield objects: terrain following, hovering and spinning of loose
// items, rising out of the ground while being built, sinking into it while being dismantled, and
// the switch between the built and the unbuilt model.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/jitter_sound.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr double kTwentyPi = 20.0 * std::numbers::pi;
// A loose item floats this high above the terrain, rising at kHoverRate units a second.
constexpr double kJitterUpdateHoverHeight = 100.0;
constexpr double kHoverRate = 20.0;
// The continuous sounds of an object under construction and of an unbuilt one.
constexpr uint8_t kBuildingSound = 50;
constexpr uint8_t kUnbuiltSound = 41;
// The work loop that runs while an object is being dismantled.
constexpr uint8_t kDismantleSound = 4;

bool IsHoveringItem(uint16_t type) {
  return type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_MODIFIER || type == OBJECT_TYPE_ARMOR ||
         type == OBJECT_TYPE_GEAR;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Terms of the step

uint32_t KV_JITTER::GetBuildTime() const { return prototype ? prototype->build_time : 0; }

double KV_JITTER::GetHeightOffset() const { return prototype ? prototype->height_offset : 0.0; }

bool KV_JITTER::FindTerrainHeight(double x, double y, double* height) const {
  KV_CONTEXT* context = GetContext();
  HEIGHTMAP* map = context ? context->HeightMap() : nullptr;
  if (!map) return false;
  *height = map->GetHeight(x, y);
  return true;
}

double KV_JITTER::TerrainHeight(double x, double y) const {
  double height = 0.0;
  return FindTerrainHeight(x, y, &height) ? height : 0.0;
}

bool KV_JITTER::NamesHolder() const { return !_Container.IsEmpty() && _Container.GetType() != OBJECT_TYPE_REGION; }

bool KV_JITTER::InCurrentRegion() const {
  KV_CONTEXT* context = GetContext();
  return context && !_Container.IsEmpty() && _Container == context->CurrentRegion().GetId();
}

// ---------------------------------------------------------------------------------------------
// Update

void KV_JITTER::Update(double dt) {
  KV_CONTEXT* context = GetContext();
  const KV_OBJECT_ID region = context ? context->CurrentRegion().GetId() : KV_OBJECT_ID();
  if (_Container != region) return;
  if (buildTimer > 0.0f) {
    Build(dt);
    return;
  }
  // The host's first operation is asked for an unbuilt object; it may change the object.
  if (!built_in && context) context->Query();
  const uint32_t buildTime = GetBuildTime();
  if (built_in && IsHoveringItem(GetId().GetType())) {
    if (onGround) {
      const double ground = TerrainHeight(position.x, position.y);
      if (ground + kJitterUpdateHoverHeight >= position.z) {
        hoverOffset += static_cast<float>(kHoverRate * dt);
        position.z = ground + hoverOffset;
      }
      // An item without a build time has no spin rate: it floats without turning.
      if (CanSpin() && position.z >= ground + kJitterUpdateHoverHeight && buildTime > 0)
        orientation.y += dt * kTwentyPi / buildTime;
    } else {
      hoverOffset = 0.0f;
    }
  } else if (onGround) {
    position.z = TerrainHeight(position.x, position.y);
  }
  if (paddock.GetState() == kResolved) {
    if (buildTime > 0) orientation.y += dt * kTwentyPi / buildTime;
    return;
  }
  Integrate(dt);
}

// ---------------------------------------------------------------------------------------------
// Graphics

void KV_JITTER::UpdateGraphics() {
  if (_Container.GetType() != OBJECT_TYPE_REGION) return;
  if (buildTimer != 0.0f) {
    SetScenePose(position, orientation);
  } else if (onGround) {
    SyncSceneObject();
  } else {
    SetScenePose(position, displayOrientation);
  }
  UpdateSceneLod();
}

void KV_JITTER::UpdateSceneLod() {
  UpdateSounds();
  if (!actor) return;
  // Without the local player's object there is no distance: the actor keeps its detail.
  const auto* player = dynamic_cast<const KV_JITTER*>(local_player.Get());
  if (!player) return;
  const double dx = position.x - player->position.x;
  const double dy = position.y - player->position.y;
  const double dz = position.z - player->position.z;
  actor->SelectLod(static_cast<float>(dx * dx + dy * dy + dz * dz));
}

void KV_JITTER::ReloadSounds() {
  if (JITTER_SOUNDS* s = GetJitterSounds()) s->ClearSounds(*this);
  if (!prototype) return;
  soundIds[0] = prototype->activate_sound;
  soundIds[1] = prototype->continuous_sound;
  soundIds[2] = prototype->explode_sound;
}

void KV_JITTER::RefreshModel(uint8_t built) {
  if (built) {
    ReloadSounds();
    if (buildTimer > 0.0f) soundIds[1] = kBuildingSound;
    LoadStaticModel();
  } else {
    if (JITTER_SOUNDS* s = GetJitterSounds()) s->ClearSounds(*this);
    soundIds[1] = kUnbuiltSound;
    LoadGenericModel();
  }
  if (InCurrentRegion()) StartSound(2);
}

void KV_JITTER::PlaceCollisionBody() {
  KV_CONTEXT* context = GetContext();
  if (COLLISION_CONTEXT* collision = context ? context->CollisionContext() : nullptr)
    collision->Place(body, position);
}

void KV_JITTER::PlaceOnPlayfield() {
  // Without terrain the item keeps the height it came with.
  double ground = 0.0;
  if (FindTerrainHeight(position.x, position.y, &ground)) position.z = ground;
  RefreshModel(built_in);
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  SetScenePose(origin, origin);
  LoadCollision();
  SyncSceneObject();
  PlaceCollisionBody();
}

namespace {

// The frame of the steps under way, and how many steps are open in it.
uint32_t step_frame = 0;
int open_steps = 0;

}  // namespace

KV_JITTER::STEP_FRAME::STEP_FRAME() {
  // A frame that wrapped round to 0 would match every object never stepped.
  if (open_steps++ == 0 && ++step_frame == 0) ++step_frame;
}

KV_JITTER::STEP_FRAME::~STEP_FRAME() { --open_steps; }

void KV_JITTER::StepOnce(double seconds) {
  const STEP_FRAME frame;
  if (stepped_in_frame == step_frame) return;
  stepped_in_frame = step_frame;
  Update(seconds);
}

// ---------------------------------------------------------------------------------------------
// Building and dismantling

void KV_JITTER::Build(double dt) {
  changed = 1;
  const uint32_t buildTime = GetBuildTime();
  // Nothing to rise through without a build time: the build is done at once.
  if (buildTime > 0) {
    const double ground = TerrainHeight(position.x, position.y);
    // The first step shows the build effect; a step held at the start by something in the way
    // moves the one it has instead of making another.
    FX_BASE* shown = actor ? actor->buildEffect : nullptr;
    if (buildTimer == static_cast<float>(buildTime) && !shown) {
      const char* fx = prototype ? prototype->Get("fx_build") : nullptr;
      KV_CONTEXT* context = GetContext();
      SCENE_BASE* scene = context ? context->Scene() : nullptr;
      if (fx && scene) {
        const VECTOR4D at(position.x, position.y, ground, 1.0);
        if (FX_BASE* effect = scene->CreateFx(fx, nullptr, at, actor)) {
          effect->owner = actor;
          if (actor) actor->buildEffect = effect;
          effect->Place(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), 0);
        }
      }
    } else if (shown) {
      shown->Move(static_cast<float>(position.x), static_cast<float>(position.y),
                               static_cast<float>(std::max(position.z, ground)));
    }

    const double vz = (GetBuildHeight() + GetHeightOffset()) / buildTime;
    velocity = VECTOR4D(0.0, 0.0, vz, 1.0);
    worldVelocity = velocity;
    position.z += dt * vz;
    if (CanSpin()) orientation.y += dt * kTwentyPi / buildTime;

    CONTACT contact;
    SweepTo(position, &contact);
    KV_JITTER* blocker = contact.other ? contact.other->object : nullptr;
    if (!contact.other) {
      buildTimer -= static_cast<float>(dt);
    } else if (blocker && blocker->GetId().GetType() != OBJECT_TYPE_ROVER) {
      // Loose things in the way are thrown clear; a rover has to move by itself.
      KERNEL_LOG("BUILDING: " << GetId() << " Dislodging blocking object: " << blocker->GetId());
      blocker->velocity = VECTOR4D(500.0, 500.0, 500.0, 1.0);
      const int a = platform::crt_rand();
      const int b = platform::crt_rand();
      const int c = platform::crt_rand();
      blocker->displayOrientation = VECTOR4D(a, b, c, 1.0);
      blocker->onGround = 0;
    }
  } else {
    buildTimer = 0.0f;
  }

  if (buildTimer > 0.0f) return;
  buildTimer = 0.0f;
  KillEffects();
  Store(_HitPoints, hitPointsMax);
  ReloadSounds();
  if (InCurrentRegion() && GetId().GetType() != OBJECT_TYPE_GEAR) StartSound(2);
}

void KV_JITTER::Dismantle(double dt) {
  const uint32_t quarter = GetBuildTime() / 4;
  const double offset = GetHeightOffset();
  if (buildTimer == -static_cast<float>(quarter)) {
    SetActorVisible(1);
    KERNEL_LOG(GetId() << "beginning dismantle...");
    position.z = TerrainHeight(position.x, position.y) + offset;
  }
  const double depth = GetHeight() + offset;
  CONTACT contact;
  if (quarter == 0) {
    // Too short a build time to sink over: the object goes down at once.
    velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    worldVelocity = velocity;
    position.z -= depth;
    body.Sweep(position, &contact, &KV_JITTER::ShouldCollideWith);
    buildTimer = 0.0f;
  } else {
    const double vz = -depth / quarter;
    velocity = VECTOR4D(0.0, 0.0, vz, 1.0);
    worldVelocity = velocity;
    position.z += dt * vz;
    body.Sweep(position, &contact, &KV_JITTER::ShouldCollideWith);
    buildTimer += static_cast<float>(dt);
  }
  if (buildTimer >= 0.0f) {
    KERNEL_LOG("dismantle complete!");
    StopSound(kDismantleSound);
  }
}

void KV_JITTER::FinishDismantle(intptr_t) {
  SetBuilt(0);
  changed = 1;
  buildTimer = 0.0f;
  position.z = TerrainHeight(position.x, position.y);
  if (paddock.GetState() != kResolved) return;
  if (auto* building = dynamic_cast<KV_BUILDING*>(paddock.Get())) {
    // The paddock may hold the last count on this object; it lives until the step is done.
    KV_REFERENCE self(this);
    building->_paddock_objects.Erase(GetId());
    KERNEL_LOG("Removed " << GetId() << " from paddock on dismantling it.");
  }
}

void LayLooseInRegion(const KV_REFERENCE& item, const KV_REFERENCE& region) {
  KV_JITTER* g = AsJitter(item);
  if (!g) return;
  g->SetOwnerId(region.GetId());
  g->SetContainerId(region.GetId());
  g->SetEmbeddedIn(0);
  g->SetBuilt(0);
  g->RefreshModel(0);
  g->SetState(KV_OBJECT_BASE::kUnresolved);
  g->onGround = 1;
  g->OnResolved();
  g->SetState(KV_OBJECT_BASE::kResolved);
  if (auto* r = dynamic_cast<KV_REGION*>(region.Get())) r->Insert(item);
}
