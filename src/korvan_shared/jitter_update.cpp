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
#include "korvan_shared/held_objects.h"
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
  StandOnRecordedGround();
}

void KV_JITTER::StandOnRecordedGround() {
  // Its record puts it on the current region's ground while a holder's list still keeps it (the
  // list came first): it stands there, and the region has each such holder let it go, with what it
  // added there.
  const uint16_t type = GetId().GetType();
  if (IsAvatarType(type) || Keepers().empty()) return;
  KV_CONTEXT* context = GetContext();
  const KV_REFERENCE regionReference = context ? context->CurrentRegion() : KV_REFERENCE();
  if (auto* region = dynamic_cast<KV_REGION*>(regionReference.Get()); region && _Container == region->GetId())
    region->Insert(KV_REFERENCE(this));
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

bool KV_JITTER::EnterHolder(bool notify) {
  const KV_REFERENCE container = FindObject(_Container);
  return TakeInto(Resolved(container), embedded_in != 0, notify) == RESULT_OK;
}

uint8_t KV_JITTER::TakeInto(KV_JITTER* holder, bool embed, bool notify) {
  const KV_REFERENCE self(this);
  const KV_REFERENCE keep(holder);  // the holder's entry may free what last held it
  const uint16_t type = GetId().GetType();
  uint8_t result = ERROR_GENERAL;
  if (IsAvatarType(type)) {
    KERNEL_LOG("ERROR: avatar " << GetId() << " stands in the region; no holder takes it");
    return result;
  }
  // A holder that lies within this object (server data naming holders in a ring) is not entered;
  // MayTake logs the refusal. Nor is one that lies nowhere, its record having named a ground that
  // does not list it: it goes when the message that named it ends, and would take the object along.
  if (holder && holder->MayTake(self) && !holder->OnUnlistedGround()) {
    // Other holders whose lists still keep it (lists that named it before the server's word moved
    // it) let it go for the move, with what it added there; the first takes it back should this
    // holder refuse it.
    for (const KV_OBJECT_ID& other : Keepers()) {
      if (other == holder->GetId()) continue;
      const uint8_t wasInstalled = EquippedOnHolder(other);
      if (!LetGoBy(other)) continue;
      if (AddsValues(type)) Unmount();
      if (leftHolder.IsEmpty()) {
        leftHolder = other;
        leftEmbedded = wasInstalled;
      }
    }
    KV_REGION* ground = GroundHolding();
    if (embed) {
      result = notify ? holder->EmbedAndNotify(self) : holder->Embed(self);
    } else {
      result = notify ? holder->ContainAndNotify(self) : holder->contain(self);
    }
    // An answer of success with the object in none of the holder's sets took nothing.
    if (result == RESULT_OK && !HeldBy(*holder)) result = ERROR_GENERAL;
    if (result == RESULT_OK) {
      // Taken from the ground: the region lets it go now, as a pick-up does; it is the holder's.
      if (ground && ground->objects.Contains(GetId())) {
        const KV_OBJECT_ID now = _Container;
        ground->Remove(self);
        SetContainerId(now);
      }
      // In its holder, nothing of it is left in the world where it lay, even where no region let it
      // go (a record of the message placed it on a ground whose set did not list it).
      LeaveWorld();
      leftHolder = KV_OBJECT_ID();
      leftEmbedded = 0;
      return RESULT_OK;
    }
  }
  // Logged when the object keeps a place against the server's word: the ground, or its last holder.
  if (GroundHolding() || !leftHolder.IsEmpty())
    KERNEL_LOG("ERROR: " << (holder ? holder->GetId() : _Container) << " does not take " << GetId() << " (result " << unsigned{result}
                         << "); it stays where it was");
  StayWhereItWas();
  return result == RESULT_OK ? ERROR_GENERAL : result;
}

void KV_JITTER::StayWhereItWas(bool nowhere_to_ground) {
  const KV_REFERENCE self(this);
  const KV_OBJECT_ID left = leftHolder;
  const uint8_t wasEmbedded = leftEmbedded;
  leftHolder = KV_OBJECT_ID();
  leftEmbedded = 0;
  KV_CONTEXT* context = GetContext();
  const KV_REFERENCE regionReference = context ? context->CurrentRegion() : KV_REFERENCE();
  auto* region = dynamic_cast<KV_REGION*>(regionReference.Get());
  // Still on the ground: the region holds it, whatever holder its data named.
  if (KV_REGION* ground = GroundHolding()) {
    SetEmbeddedIn(0);
    ground->Insert(self);
    return;
  }
  if (left.IsEmpty()) {
    // Kept by a holder whose list took it in (another holder's list named it before this one's, or
    // before its record came): it lies there, and its container says so.
    if (const std::vector<KV_OBJECT_ID> keepers = Keepers(); !keepers.empty()) {
      _Container = keepers.front();
      // Installed there or stored as the set that keeps it says, not as the refused record named.
      SetEmbeddedIn(EquippedOnHolder(keepers.front()));
      return;
    }
    if (!nowhere_to_ground || IsAvatarType(GetId().GetType()))
      return;
  }
  const KV_REFERENCE previous = left.IsEmpty() ? KV_REFERENCE() : FindObject(left);
  if (KV_JITTER* holder = Resolved(previous); holder && holder != this && holder->MayTake(self)) {
    // Back as it was, where its own checks see it as the holder's own.
    _Container = left;
    SetEmbeddedIn(wasEmbedded);
    const uint8_t result = holder->TakeBack(self, wasEmbedded != 0);
    if (result == RESULT_OK && HeldBy(*holder)) return;
    KERNEL_LOG("ERROR: " << left << " does not take " << GetId() << " back (result " << unsigned{result}
                         << "); it lies on the ground");
    position = holder->position;
  }
  if (!region) return;
  // Nowhere else to be: loose on the ground, beside the holder it left.
  SetEmbeddedIn(0);
  SetContainer(region->GetId());
  PlaceOnPlayfield();
  region->Insert(self);
}

uint8_t KV_JITTER::EndOwnMove(const KV_REFERENCE& item, const KV_JITTER& taker, uint8_t result, bool was_installed) {
  KV_JITTER* object = Resolved(item);
  if (!object || (result == RESULT_OK && object->HeldBy(taker))) return result;
  if (result == RESULT_OK) result = ERROR_GENERAL;
  KERNEL_LOG("ERROR: " << taker.GetId() << " does not take " << item.GetId() << " (result " << unsigned{result}
                       << "); it stays where it was");
  const KV_REFERENCE keep(item);  // the way back may let go of the last other reference
  object->_Container = GetId();
  object->leftHolder = GetId();
  object->leftEmbedded = was_installed ? 1 : 0;
  object->StayWhereItWas();
  return result;
}

std::vector<KV_OBJECT_ID> KV_JITTER::Keepers() const {
  std::vector<KV_OBJECT_ID> keepers;
  for (const KV_OBJECT_BASE* other : Holders()) {
    const auto* keeper = dynamic_cast<const KV_JITTER*>(other);
    if (!keeper || keeper == this ||
        std::find(keepers.begin(), keepers.end(), keeper->GetId()) != keepers.end())
      continue;
    const KV_SET* sets[kMostHeldSets] = {};
    const int count = keeper->HeldSets(sets);
    for (int i = 0; i < count; ++i) {
      if (keeper->IsPlace(*sets[i]) && sets[i]->Contains(GetId())) {
        keepers.push_back(keeper->GetId());
        break;
      }
    }
  }
  return keepers;
}

bool KV_JITTER::HeldBy(const KV_JITTER& holder) const {
  const KV_SET* sets[kMostHeldSets] = {};
  const int count = holder.HeldSets(sets);
  for (int i = 0; i < count; ++i)
    if (sets[i]->Contains(GetId())) return true;
  return false;
}

KV_REGION* KV_JITTER::GroundHolding() {
  // An avatar stands in the region whatever its data names.
  const uint16_t type = GetId().GetType();
  if (IsAvatarType(type)) return nullptr;
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  return region && region->objects.Contains(GetId()) ? region : nullptr;
}

bool KV_JITTER::OnUnlistedGround() {
  if (GetState() != kResolved || IsAvatarType(GetId().GetType())) return false;
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  return region && _Container == region->GetId() && !region->objects.Contains(GetId()) && Keepers().empty();
}

bool KV_JITTER::EquippedOn(KV_JITTER& host) const {
  const KV_SET* installed = host.GetContentSet();
  return installed && installed->Contains(GetId());
}

bool KV_JITTER::LiesEquipped() {
  const KV_REFERENCE holding = _Container.IsEmpty() ? KV_REFERENCE() : FindObject(_Container);
  KV_JITTER* holder = AsJitter(holding);
  const KV_SET* installed = holder && holder != this ? holder->GetContentSet() : nullptr;
  const KV_SET* stored = holder && holder != this ? holder->GetSecondaryContentSet() : nullptr;
  if (installed && stored) {
    if (installed->Contains(GetId())) return true;
    if (stored->Contains(GetId())) return false;
  }
  return embedded_in != 0;
}

uint8_t KV_JITTER::EquippedOnHolder(const KV_OBJECT_ID& holder_id) const {
  KV_JITTER* holder = AsJitter(FindObject(holder_id));
  return holder && EquippedOn(*holder) ? 1 : 0;
}

bool KV_JITTER::LetGoBy(const KV_OBJECT_ID& holder_id) {
  const KV_REFERENCE self(this);
  KV_REFERENCE holding = FindObject(holder_id);
  KV_JITTER* holder = AsJitter(holding);
  if (!holder || holder == this || !HeldBy(*holder)) return false;
  holder->LetGo(self);
  return true;
}

bool KV_JITTER::LeaveHolder(const KV_OBJECT_ID& next) {
  const KV_REFERENCE self(this);
  const KV_OBJECT_ID was = _Container;
  // Where it lay decides where a refused move puts it back, not its installed flag: a record may
  // have named it installed in a holder that refused it, and it stayed among the stored objects.
  const uint8_t wasEmbedded = EquippedOnHolder(was);
  const bool held = LetGoBy(_Container);
  if (held) {
    leftHolder = was;
    leftEmbedded = wasEmbedded;
  }
  // Mounted on a host that no longer lists it, an item's values still leave that host.
  if (AddsValues(GetId().GetType())) Unmount();
  // Let go onto the ground of the current region (contents released), it stands there: the region
  // holds it, as it holds everything lying on its ground.
  KV_CONTEXT* context = GetContext();
  if (held && context && context->CurrentRegion().GetId() == next)
    if (auto* region = dynamic_cast<KV_REGION*>(context->CurrentRegion().Get())) {
      region->Insert(self);
      leftHolder = KV_OBJECT_ID();
      leftEmbedded = 0;
    }
  // Named into a holder while it lies on the ground: it resolves afresh into the holder, and the
  // ground lets it go when the holder takes it.
  if (!held && !next.IsEmpty() && next.GetType() != OBJECT_TYPE_REGION && GroundHolding()) return true;
  // Let go already by the list that held it (a store's record of the message no longer lists it),
  // it lies nowhere: it resolves afresh into the place its record names.
  if (!held && !IsAvatarType(GetId().GetType()) && !GroundHolding() && Keepers().empty()) return true;
  return held;
}

void KV_JITTER::SettleInHolder() {
  if (!HELD_OBJECTS::Wait(*this)) EnterOwnHolder();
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
