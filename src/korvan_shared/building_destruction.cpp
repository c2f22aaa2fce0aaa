// The end of a building: destroyed by the region server or dismantled, it becomes an unbuilt
// object of the region again, or, for a trip mine, a gear item in its place.
#include <numbers>
#include <cstdlib>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

using namespace building_support;

namespace {

// How long an exploded building's model stays when its prototype does not say.
constexpr float kBoomHangAround = 2.0f;
// A released or dismantled object starts with this velocity.
constexpr double kReleaseSpeed = 100.0;
constexpr double kReleaseMass = 5.0;

void NotifySet(KV_SET& set) { HELD_OBJECTS::NotifyChange(set); }

}  // namespace

void KV_BUILDING::Uncontain(const KV_REFERENCE& object) {
  const KV_REFERENCE held = object;  // the set's reference may be the last one
  if (!held || !_contents.Contains(held.GetId())) return;
  _contents.Erase(held.GetId());
  if (!CountsWhenSettled())
    RecountHeld();
  else if (const KV_JITTER* stored = AsJitter(held))
    _bulk -= KV_MODIFIER::UnitsHeld(*stored);
  NotifySet(_contents);
}

void KV_BUILDING::ReleaseObject(const KV_REFERENCE& object) {
  KV_JITTER* item = AsJitter(object);
  if (!item) return;
  item->RefreshModel(item->built_in);
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  item->SetScenePose(origin, origin);
  item->LoadCollision();
  item->position = VECTOR4D(position.x, position.y, position.z + height, 1.0);
  item->mass = kReleaseMass;
  item->spinRate.x = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  item->spinRate.y = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  item->spinRate.z = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  item->onGround = 0;
  item->SyncSceneObject();
  PlaceBody(*item, item->position);
  item->SetOwnerId(GetId());
  if (KV_REGION* region = CurrentRegionOf(*this, nullptr)) {
    region->Insert(object);
    item->Landed();
  }
}

void KV_BUILDING::Destroy() {
  KERNEL_LOG(GetId() << " reporting: i have been destroyed!");
  StartSound(3);
  if (const char* fx = prototype ? prototype->Get("fx_boom") : nullptr) {
    KV_CONTEXT* context = GetContext();
    if (SCENE_BASE* scene = context ? context->Scene() : nullptr) scene->CreateFx(fx, nullptr, position, nullptr);
    if (actor) {
      const char* hang = prototype->Get("fx_boom_hang_around");
      actor->SetExpiry(hang ? static_cast<float>(std::strtod(hang, nullptr)) : kBoomHangAround);
      // The scene keeps the old model until it expires; the building no longer holds it.
      actor = nullptr;
    }
  }
  if (local_player && _Owner == local_player.GetId()) {
    GameServices().PlayVoiceOver("Comp_42", 2);
    GameServices().PrintGameMessage("Building destroyed.\n", 1);
  }
  FinishDismantle(0);
}

void KV_BUILDING::FinishDismantle(intptr_t) {
  KillEffects();
  if (built_in) {
    SetBuilt(0);
    changed = 1;
  }
  buildTimer = 0.0f;
  DetachBody(*this);

  KV_REFERENCE regionReference;
  KV_REGION* region = CurrentRegionOf(*this, &regionReference);
  // A kit now: the camp's stored transium no longer counts its stock.
  if (region) region->RecountStoredTransium();
  if (_maskless) {
    KV_CONTEXT* context = GetContext();
    if (KV_SET* removal = context ? context->RemovalSet() : nullptr) removal->Insert(KV_REFERENCE(this));
    OBJECT_DICTIONARY* dictionary = GetDictionary();
    const KV_OBJECT_ID gearId(OBJECT_TYPE_GEAR, GetId().number, GetId().GetTag());
    KV_REFERENCE gear = dictionary ? dictionary->FindOrCreate(gearId) : KV_REFERENCE();
    KV_JITTER* g = AsJitter(gear);
    if (!g) return;
    g->position = VECTOR4D(position.x, position.y, TerrainHeight(position.x, position.y), 1.0);
    g->orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    g->velocity = VECTOR4D(kReleaseSpeed, 0.0, 0.0, 1.0);
    g->Store(g->_Model, _Model);
    g->Store(g->_HitPoints, 1);
    LayLooseInRegion(gear, regionReference);
    return;
  }

  // Held, it stood nowhere: it has no squares to give back; nor has one that stood without them
  // (another held the site), which would clear the other's. The site is free for a building
  // waiting for it.
  const bool held = NamesHolder();
  const bool freed = !held && _squares_held;
  if (freed) ClearFootprint();
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  SetScenePose(origin, origin);
  const VECTOR4D centre = CreateMask();
  _mask_offset = VECTOR4D(-centre.x, -centre.y, 0.0, 1.0);

  // The server throws out everything the store held. What waits for its data cannot land yet: it
  // lies on the ground unresolved, still asked for, and its record says where it goes.
  const std::vector<KV_REFERENCE> stored(_contents.begin(), _contents.end());
  for (const KV_REFERENCE& member : stored) {
    if (member.GetState() != kResolved) {
      if (region) region->Insert(member);
      continue;
    }
    Uncontain(member);
    ReleaseObject(member);
  }
  const std::vector<KV_REFERENCE> embedded(_embedded.begin(), _embedded.end());
  for (const KV_REFERENCE& member : embedded) {
    KV_JITTER* w = Resolved(member);
    if (!w) continue;
    if (_building_type == BUILDING_TURRET && member.GetId().GetType() == OBJECT_TYPE_WEAPON) {
      KV_REFERENCE modifier = w->GetModifier();
      if (KV_JITTER* m = Resolved(modifier)) {
        w->RemoveContent(modifier);
        m->SetOwnerId(GetId());
        ReleaseObject(modifier);
      }
      w->SetOwnerId(regionReference.GetId());
    } else {
      Uncontain(member);
      ReleaseObject(member);
    }
  }

  position.z = TerrainHeight(position.x, position.y) + GetHeightOffset();
  velocity = VECTOR4D(kReleaseSpeed, 0.0, 0.0, 1.0);
  orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  if (held) {
    // Its holder keeps it: no model in the scene and no body among those that collide.
    ReleaseSceneObject();
    LoadCollision();
  } else {
    RefreshModel(0);
    LoadCollision();
    PlaceBody(*this, position);
  }
  SetOwnerId(regionReference.GetId());
  SetAccuracy(static_cast<int8_t>(prototype ? prototype->accuracy : 0));
  if (freed) GiveSiteToWaiting();

  if (region && region->nerve_center.Get() == this) {
    KERNEL_LOG("dismantled main nerve center.  looking for another one.");
    HandOnNerveCenter(*region);
  }

  _transium = 0;
  _paddock_load = 0;
  _paddock_objects.Empty();
  // The load is counted from what the kit still holds: nothing, unless the ground refused an object.
  RecountHeld();
  _direction = 0;
  _paddock_kind = 0;
  if (region) NotifySet(region->objects);
}
