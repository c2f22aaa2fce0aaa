// Construction of a building: the build the region confirmed, the rise out of the ground with
// its blink and hit points, the sinking of a dismantle, the collision filter of both, the
// per-frame step with the repair of damaged buildings, and the pose of the model.
#include <cmath>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

using namespace building_support;

uint16_t building_repair_rate = 30;

namespace {

// The blink of a building under construction.
constexpr double kBlinkStep = 0.008;
// Each time the blink reaches a bound, that bound moves up by this much, so the building grows
// more opaque as the blink goes on.
constexpr double kBlinkBoundStep = 0.1;
constexpr double kBlinkFallBack = 0.7;
// A loose object in the way of a rising building is thrown this fast on each axis.
constexpr double kDislodgeSpeed = 500.0;
// The shake of a model while its build timer runs, doubled while it is dismantled.
constexpr int kShake = 3;

// Rest is exactly (0, 0, 0, 1), the value this code stores when it stops a building; a w other
// than 1 counts as moving.
bool Moving(const KV_JITTER& object) {
  const VECTOR4D& v = object.velocity;
  return v.x != 0.0 || v.y != 0.0 || v.z != 0.0 || v.w != 1.0;
}

// A player id that is not the local player's names another player, whom this client holds as a
// ghost. Any other id (a region's, a building's) stays as it is.
KV_OBJECT_ID GhostOwner(const KV_OBJECT_ID& id) {
  // With no local player set, every player id is turned into a ghost id. The number and tag are
  // kept.
  if (id.GetType() != OBJECT_TYPE_PLAYER || (local_player && id == local_player.GetId())) return id;
  return KV_OBJECT_ID(OBJECT_TYPE_GHOST, id.number, id.GetTag());
}

// A whole number from -3 to 3 times the scale, so a dismantle (scale 2) shakes by up to 6 units.
// Each call draws twice from the random sequence.
double ShakeOffset(int scale) {
  const double magnitude = platform::crt_rand() % (kShake + 1);
  return (platform::crt_rand() & 1 ? magnitude : -magnitude) * scale;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The collision filter

bool KV_BUILDING::SweepFilter(KV_JITTER* self, KV_JITTER* other) {
  // True means the two collide. The tests run in order, and the first that applies decides: the
  // owner never blocks, an unbuilt object with no timer follows the base rule, and built objects
  // on the move are let through.
  if (!self || !other) return false;
  if (other->GetId() == self->_Owner) return false;
  if (!self->built_in && self->buildTimer == 0.0f) return KV_JITTER::ShouldCollideWith(self, other);
  if (other->IsBuilt() && Moving(*other)) return false;
  if (self->GetId().GetType() == OBJECT_TYPE_TRANSIUM && other->GetId().GetType() == OBJECT_TYPE_TRANSIUM) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Build

uint8_t KV_BUILDING::Build() {
  // The steps go from refusing to spending to marking: owner, footprint, holder and grid are
  // checked, then the region pays, the squares are filled, the holder lets go, and the building is
  // set up sunk in the ground with its timer running. BuildStep does the rest frame by frame.
  if (built_in) return ERROR_BUILT;
  // Must come before the lookup: another player is held here as a ghost, so the player id would
  // not be the one to search for.
  SetOwnerId(GhostOwner(_Owner));
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  KV_REFERENCE ownerReference = dictionary && !_Owner.IsEmpty() ? dictionary->Find(_Owner) : KV_REFERENCE();
  if (!ownerReference || ownerReference.GetState() != kResolved) {
    KERNEL_LOG("owner " << _Owner << " is unresolved");
    return ERROR_GENERAL;
  }
  auto* ownerObject = dynamic_cast<KV_JITTER*>(ownerReference.Get());
  auto* ownerRegion = dynamic_cast<KV_REGION*>(ownerReference.Get());
  // An avatar owner has its own say through BuildStructure; a region or building as owner skips
  // this test.
  if (auto* avatar = dynamic_cast<KV_AVATAR*>(ownerObject)) {
    const uint8_t r = avatar->BuildStructure(KV_REFERENCE(this), 0);
    if (r != RESULT_OK) {
      KERNEL_LOG("can build returned " << unsigned{r});
      return r;
    }
  }
  // Everything that can refuse is asked before anything is spent or marked, so that a refusal
  // leaves the region's transium, the grid and the building as they were.
  if (!_maskless && !HasMaskData()) {
    CreateMask();
    return ERROR_GENERAL;
  }
  KV_REFERENCE holderReference = dictionary && !_Container.IsEmpty() ? dictionary->Find(_Container) : KV_REFERENCE();
  auto* holder = dynamic_cast<KV_JITTER*>(holderReference.Get());
  const uint16_t holderType = _Container.GetType();
  if (holder && holderType == OBJECT_TYPE_PLAYER && _building_type != BUILDING_NERVE_CENTER) {
    KERNEL_LOG("ERROR!! only the region's first nerve center can be built from the player's backpack");
    return ERROR_GENERAL;
  }
  GRID* grid = GridOf(*this);
  const bool well = _building_type == BUILDING_TRANSIUM_WELL;
  if (!_maskless) CreateMask();
  if (!_maskless && grid) {
    // The test uses a copy with the square and direction filled in, so a refusal does not leave
    // them in the building's own mask.
    BUILDING_MASK trial = _building_mask;
    const GRID_SQUARE square = GRID::PointToSquare(position);
    trial.row = square.row;
    trial.column = square.column;
    trial.orientation = static_cast<int8_t>(_direction);
    const bool onGrid = position.x > -75000.0 && position.x < 75000.0 && position.y > -75000.0 && position.y < 75000.0;
    // The limits and the direction are tested first, so CanPlaceMask is not asked about a point
    // outside the grid or a turn beyond 3.
    if (!onGrid || _direction > 3 || !grid->CanPlaceMask(trial, well)) {
      KERNEL_LOG("proxy can not be placed at this location");
      GameServices().PlayErrorCode(ERROR_REGION_OBSTRUCTED, 127);
      return ERROR_REGION_OBSTRUCTED;
    }
  }
  KV_REFERENCE regionReference;
  KV_REGION* region = CurrentRegionOf(*this, &regionReference);
  // Without a current region the build costs nothing; without a prototype the cost is 0.
  const uint8_t paid = region ? region->UseTransium(prototype ? prototype->build_cost : 0u, 0) : RESULT_OK;
  if (paid != RESULT_OK) {
    KERNEL_LOG("build failed! region->UseTransium returned " << unsigned{paid});
    return paid;
  }
  if (!_maskless && grid && !grid->FillGrid(_building_mask, _direction, position, well)) {
    // Tested above; only a grid changed in between gets here.
    KERNEL_LOG("proxy can not be placed at this location");
    GameServices().PlayErrorCode(ERROR_REGION_OBSTRUCTED, 127);
    return ERROR_REGION_OBSTRUCTED;
  }
  if (!_maskless && grid) _squares_held = true;

  if (holder) {
    if (holderType == OBJECT_TYPE_BUILDING)
      KERNEL_LOG("removing jitter from building inventory");
    else if (holderType != OBJECT_TYPE_PLAYER)
      KERNEL_LOG("jitter is in unknown container type");
  }
  // Whatever holds it lets it go, with what it added there: it stands on the ground alone.
  const PLACE from = PlaceNow();
  // A building already on the ground or held by nobody has no holder to tell.
  if (!from.IsNowhere() && !(from == Ground())) {
    const KV_REFERENCE keeper = FindObject(from.holder);
    if (KV_JITTER* letting = AsJitter(keeper)) letting->LetGo(KV_REFERENCE(this));
  }

  SetBuilt(1);
  changed = 1;
  RefreshModel(1);
  _building_mask.orientation = static_cast<int8_t>(_direction);
  velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  SetScenePose(origin, origin);
  PlaceModel(MaskOffset());
  orientation = VECTOR4D(0.0, _direction * kQuarterTurn, 0.0, 1.0);
  SetScenePose(origin, origin);
  // Needed before the lines below, which sink the building by its height: loading the body can set
  // that height from the model's parts. The model waits at the origin until then.
  LoadCollision();

  uint8_t corporation = _Corporation;
  // The owner object decides the corporation, then the owner region; with neither, the building
  // keeps its own.
  if (ownerObject) corporation = ownerObject->invincible ? 7 : ownerObject->_Corporation;
  else if (ownerRegion) corporation = ownerRegion->corporation;
  Store(_Corporation, corporation);
  if (prototype) {
    Store(transiumBurnRate, prototype->transium_burn_rate);
    Store(fireRate, prototype->fire_rate_sec);
  }
  // A new building takes on the region's present spotter bonus at once, on top of its own
  // accuracy.
  if (region && region->spotter_bonus > 0) SetAccuracy(static_cast<int8_t>(accuracy + region->spotter_bonus));

  _is_proxy = 0;
  SetActorTranslucent(0);
  // The timer's sign is the building's state for Update: above 0 it rises, below 0 it sinks, at 0
  // a built one does its normal work.
  buildTimer = static_cast<float>(GetBuildTime());
  // Settled by the lowest corner, so that no corner of the base hangs above sloping ground.
  position.z = _model_position.z = LowestCorner() + kSettleLift;
  // Done while the building is still at ground level, before it is sunk by its height. A region
  // that already has a nerve center keeps it.
  if (_building_type == BUILDING_NERVE_CENTER && region && !region->nerve_center) {
    KERNEL_LOG("setting nerve center for region " << region->GetId());
    region->SetNerveCenter(KV_REFERENCE(this), true);
    SetNerveCenterEntry(*region);
  }
  position.z -= height;
  _model_position.z -= height;
  SetScenePose(_model_position, orientation);
  PlaceBody(*this, _model_position);
  // Construction starts at a quarter of the hit points; BuildStep adds the other three quarters
  // second by second.
  Store(_HitPoints, hitPointsMax / 4);
  if (region && !region->Insert(KV_REFERENCE(this))) KERNEL_LOG("error inserting new building into stuff");
  SetActorVisible(1);
  StopSound(2);
  StartSound(5);
  if (const char* fx = prototype ? prototype->Get("fx_build") : nullptr) {
    KV_CONTEXT* context = GetContext();
    if (SCENE_BASE* scene = context ? context->Scene() : nullptr) {
      // The building is below ground at this point, so the effect is lifted to the terrain height.
      VECTOR4D at = GetPosition();
      at.z = TerrainHeight(at.x, at.y);
      scene->CreateFx(fx, nullptr, at, actor);
    }
  }
  if (actor) actor->SetAlpha(static_cast<float>(_alpha));
  if (!_embedded.IsEmpty()) {
    // The first embedded object, such as a mounted weapon, becomes built along with the building
    // and takes its corporation.
    if (KV_JITTER* first = AsJitter(*_embedded.begin())) {
      first->SetBuilt(1);
      first->changed = 1;
      first->Store(first->_Corporation, _Corporation);
    }
    if (_embedded.Changes()) _embedded.Changes()->Notify();
  }
  Notify();
  return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// The per-frame step

void KV_BUILDING::Update(double dt) {
  if (_is_proxy) {
    SetActorTranslucent(1);
    return;
  }
  const STEP_FRAME frame;
  // A copy is stepped, so an embedded object that changes the set during its step does not break
  // the loop.
  const std::vector<KV_REFERENCE> embedded(_embedded.begin(), _embedded.end());
  for (const KV_REFERENCE& member : embedded)
    if (KV_JITTER* object = Resolved(member)) object->StepOnce(dt);
  // Tested before the built flag, so a sinking building keeps sinking whatever that flag says.
  if (buildTimer < 0.0f) {
    DismantleStep(dt);
    return;
  }
  if (!built_in) {
    KV_JITTER::Update(dt);
    return;
  }
  if (buildTimer > 0.0f) {
    BuildStep(dt);
    return;
  }
  // A well produces and repairs itself without the maintained flag that the other types need.
  if (_building_type == BUILDING_TRANSIUM_WELL) {
    WellStep(dt);
    Repair(dt, true);
    return;
  }
  // Stands before the returns below, so maskless buildings and nerve centers are repaired too.
  if (maintained) Repair(dt, false);
  if (_maskless) {
    // The local player sees a maskless building of the same corporation, or one whose _visibility
    // is 1; with no local player the corporation test fails.
    const KV_JITTER* player = AsJitter(local_player);
    const bool own = player && player->_Corporation == _Corporation;
    SetActorVisible(_visibility == 1 || own || !built_in ? 1 : 0);
    return;
  }
  if (!maintained || _building_type == BUILDING_NERVE_CENTER) return;
  switch (_building_type) {
    case BUILDING_TURRET: TurretStep(dt); break;
    case BUILDING_TRANSPORT_MATRIX: SphereStep(dt); break;
    case BUILDING_CHAOS_TURRET: ChaosTurretStep(dt); break;
    default: break;
  }
}

void KV_BUILDING::Repair(double dt, bool well) {
  // Credit gathers fractions of a hit point across frames. At 30 a second, a frame of 0.05 from
  // zero gives 1.5: one point is repaired and 0.5 stays.
  _repair_credit += building_repair_rate * dt;
  if (_repair_credit <= 1.0) return;
  if (_HitPoints < hitPointsMax) {
    const double whole = std::floor(_repair_credit);
    AddHitPoints(static_cast<int16_t>(whole));
    // A well pays a tenth, cut to a whole number, so fewer than 10 points cost it nothing and 12
    // points cost 1.
    const uint32_t cost = well ? static_cast<uint32_t>(whole * 0.1) : static_cast<uint32_t>(whole);
    if (KV_REGION* region = CurrentRegionOf(*this, nullptr)) region->UseTransium(cost, 0);
  }
  // The cap leaves at most 1.0 after the subtraction, so a building at full hit points cannot save
  // up a large repair.
  if (_repair_credit >= 2.0) _repair_credit = 2.0;
  _repair_credit -= 1.0;
}

void KV_BUILDING::BuildStep(double dt) {
  SetActorVisible(1);
  // Speed that covers the height and its offset in the build time: 600 units over 20 seconds rise
  // 30 a second. A zero build time gives no movement instead of a division by zero.
  const double rate = _build_time > 0.0 ? (height + GetHeightOffset()) / _build_time : 0.0;
  velocity = VECTOR4D(0.0, 0.0, rate, 1.0);

  // The blink moves per frame, not per second. From 0.02 it climbs to 0.75, jumps to the raised
  // bound 0.85 and falls; at the low bound 0.01 it jumps to 0.11 and climbs again.
  _alpha += _alpha_rising ? kBlinkStep : -kBlinkStep;
  if (_alpha >= _alpha_high) {
    _alpha_high += kBlinkBoundStep;
    _alpha_rising = 0;
    _alpha = _alpha_high;
  }
  if (_alpha <= _alpha_low) {
    _alpha_low += kBlinkBoundStep;
    _alpha_rising = 1;
    _alpha = _alpha_low;
  }
  if (actor) {
    if (_alpha > 1.0) {
      _alpha = _alpha_high = 1.0;
      _alpha_rising = 0;
    }
    // Once the low bound reaches full opacity it drops back to 0.7, which keeps a range to blink
    // in.
    if (_alpha_low >= 1.0) _alpha_low = kBlinkFallBack;
    actor->SetAlpha(static_cast<float>(_alpha));
  }

  position.z += dt * rate;
  _model_position.z += dt * rate;
  CONTACT contact;
  SweepBody(*this, _model_position, &contact, &KV_BUILDING::SweepFilter);
  KV_JITTER* blocker = contact.other ? contact.other->object : nullptr;
  // Loose objects are thrown clear; a built one is left where it stands, and so is a contact at
  // fraction 0.
  if (blocker && contact.fraction != 0.0 && !blocker->IsBuilt()) {
    KERNEL_LOG("dislodging blocking jitter object " << blocker->GetId());
    blocker->velocity = VECTOR4D(kDislodgeSpeed, kDislodgeSpeed, kDislodgeSpeed, 1.0);
    // Separate variables fix the order of the three draws, which C++ leaves open between
    // constructor arguments.
    const int a = platform::crt_rand(), b = platform::crt_rand(), c = platform::crt_rand();
    blocker->spinRate = VECTOR4D(a, b, c, 1.0);
    blocker->onGround = 0;
    blocker->MarkChanged();
  }
  buildTimer -= static_cast<float>(dt);
  const double before = _clock;
  _clock += dt;
  const double buildTime = GetBuildTime();
  if (buildTime > 0.0) {
    // Three quarters of a large maximum over a short build exceed one step of hit points.
    const int16_t gain = platform::truncate_held<int16_t>(std::ceil((hitPointsMax - 0.25 * hitPointsMax) / buildTime));
    // One gain for each whole second passed, so a long frame loses none: from 2.9 to 5.1 it adds
    // three. With 1000 hit points and 20 seconds the gain is 750 / 20 = 37.5, rounded up to 38,
    // enough to cover the missing part.
    for (double second = std::floor(before) + 1.0; second <= _clock; second += 1.0) AddHitPoints(gain);
  }
  // Both positions are read back from where the sweep left the body, so model, body and grid
  // position stay together.
  _model_position = body.position;
  position = VECTOR4D(_model_position.x - _mask_offset.x, _model_position.y - _mask_offset.y,
                      _model_position.z - _mask_offset.z, 1.0);

  if (buildTimer > 0.0f) return;
  _alpha = 0.01;
  _alpha_low = 0.01;
  _alpha_high = 0.75;
  _alpha_rising = 1;
  if (actor) actor->SetAlpha(1.0f);
  KERNEL_LOG("building is constructed!");
  // Wells count their seconds and healing minute on this same clock, so it must start from zero.
  _clock = 0.0;
  buildTimer = 0.0f;
  velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  StopSound(5);
  StartSound(2);
  KillEffects();
  // The run-out timer is the building's news too: a command panel showing it offers what a finished
  // building may do (relocate, repair).
  Notify();
  KV_REGION* region = CurrentRegionOf(*this, nullptr);
  // The voice and the message are for the player who acts as the region's owner, not for everyone
  // who sees the building finish.
  if (region && local_player && region->GetActingOwnerId() == local_player.GetId()) {
    GameServices().PlayVoiceOver("Comp_16", 127);
    GameServices().PrintGameMessage("Construction complete.\n", 1);
  }
}

void KV_BUILDING::DismantleStep(double dt) {
  const uint32_t quarter = GetBuildTime() / 4;
  // The exact comparison holds on the first frame, because the timer starts from this very value:
  // a build time of 22 gives -5.
  if (buildTimer == -static_cast<float>(quarter)) {
    SetActorVisible(1);
    ReleaseTrigger(true);
  }
  // A build time under 4 seconds gives no time to sink over: the building waits where it is.
  const double rate = quarter > 0 ? -(height + GetHeightOffset()) / quarter : 0.0;
  velocity = VECTOR4D(0.0, 0.0, rate, 1.0);
  position.z += dt * rate;
  _model_position.z += dt * rate;
  CONTACT contact;
  SweepBody(*this, _model_position, &contact, &KV_BUILDING::SweepFilter);
  buildTimer += static_cast<float>(dt);
  _model_position = body.position;
  position = VECTOR4D(_model_position.x - _mask_offset.x, _model_position.y - _mask_offset.y,
                      _model_position.z - _mask_offset.z, 1.0);
  Notify();
  // The timer starts over instead of stopping at 0, which Update would take for a finished
  // building. The sinking state lasts until something else ends it.
  if (buildTimer >= 0.0f) buildTimer = -static_cast<float>(quarter);
}

// ---------------------------------------------------------------------------------------------
// Graphics

void KV_BUILDING::UpdateGraphics() {
  // Only an object standing in a region is posed here; one held elsewhere just gets its level of
  // detail updated.
  if (_Container.GetType() == OBJECT_TYPE_REGION) {
    if (buildTimer != 0.0f) {
      const int scale = buildTimer < 0.0f ? 2 : 1;
      const double dx = ShakeOffset(scale), dy = ShakeOffset(scale);
      // The shake goes into the drawn pose alone, so the stored position does not drift.
      SetScenePose(VECTOR4D(_model_position.x + dx, _model_position.y + dy, _model_position.z, 1.0), orientation);
    } else if (built_in) {
      SetScenePose(_model_position, orientation);
    } else {
      SyncSceneObject();
    }
  }
  UpdateSceneLod();
}
