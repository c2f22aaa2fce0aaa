// Placing a building: its footprint mask and the offset from its grid square to its model, the
// settling of the model on the terrain, the collision boxes of its parts, the set-up when the
// region server sends it, the placement test of a proxy and the two halves of a relocation.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/transium_units.h"
#include "korvan_shared/context.h"
#include "korvan_shared/engine_mesh.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

namespace {

// A nerve center's paddock reaches this high, so that units above it still count as parked.
constexpr double kNerveCenterPaddockHeight = 1000.0;
// Door zones reach this far beyond the door on each side.
constexpr double kDoorReach = 210.0;
// A paddock box stays this far inside the paddock part.
constexpr double kPaddockInset = 2.0;

bool SameName(const char* name, const char* word) {
  std::string a(name), b(word);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

namespace building_support {

VECTOR4D Turn(VECTOR4D v, unsigned quarters) {
  for (unsigned i = 0; i < (quarters & 3u); ++i) v = VECTOR4D(-v.y, v.x, v.z, v.w);
  return v;
}

KV_REGION* CurrentRegionOf(const KV_JITTER& object, KV_REFERENCE* reference) {
  KV_CONTEXT* context = object.GetContext();
  if (!context) return nullptr;
  if (reference) *reference = context->CurrentRegion();
  return dynamic_cast<KV_REGION*>(context->CurrentRegion().Get());
}

COLLISION_CONTEXT* CollisionOf(const KV_JITTER& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? context->CollisionContext() : nullptr;
}

GRID* GridOf(const KV_JITTER& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? context->Grid() : nullptr;
}

void PlaceBody(KV_JITTER& object, const VECTOR4D& at) {
  if (COLLISION_CONTEXT* collision = CollisionOf(object)) {
    collision->Place(object.body, at);
  } else {
    object.body.position = at;
  }
}

void DetachBody(KV_JITTER& object) {
  COLLISION_CONTEXT* collision = CollisionOf(object);
  if (collision && object.body.context == collision) {
    object.body.Unlink();
    object.body.context = nullptr;
  }
}

void SweepBody(KV_JITTER& object, const VECTOR4D& target, CONTACT* contact, COLLISION_FILTER filter) {
  // A body in no collision context meets nothing and goes all the way.
  if (!object.body.context) {
    *contact = CONTACT();
    object.body.position = target;
    return;
  }
  object.body.Sweep(target, contact, filter);
}

}  // namespace building_support

using namespace building_support;

// ---------------------------------------------------------------------------------------------
// The mask and the model's place

bool KV_BUILDING::HasMaskData() const {
  return prototype && prototype->GetGeometry() && prototype->GetGeometryLength() >= BUILDING_MASK::kHeaderBytes;
}

VECTOR4D KV_BUILDING::CreateMask() {
  const VECTOR4D none(0.0, 0.0, 0.0, 1.0);
  if (!prototype) {
    KERNEL_LOG("SYSTEM FAILED: " << "prototype is NULL when creating building mask from file");
    std::fill(std::begin(_building_mask.cells), std::end(_building_mask.cells), uint8_t{0});
    return none;
  }
  const char* geometry = prototype->GetGeometry();
  if (!geometry) {
    KERNEL_LOG("SYSTEM FAILED: " << " building mask data from smsh file is NULL");
    std::fill(std::begin(_building_mask.cells), std::end(_building_mask.cells), uint8_t{0});
    return none;
  }
  // A block too short for the footprint is logged by the mask and leaves an empty footprint.
  if (prototype->GetGeometryLength() < BUILDING_MASK::kHeaderBytes)
    std::fill(std::begin(_building_mask.cells), std::end(_building_mask.cells), uint8_t{0});
  return _building_mask.Read(reinterpret_cast<const uint8_t*>(geometry), prototype->GetGeometryLength());
}

bool PlacementFits(GRID& grid, const KV_BUILDING& proxy, const KV_BUILDING* moved) {
  if (!grid.CanPlaceMask(proxy._building_mask, proxy._building_type == BUILDING_TRANSIUM_WELL)) return false;
  if (!moved) return true;
  // The old squares held again for the test, then let go.
  const bool well = moved->_building_type == BUILDING_TRANSIUM_WELL;
  BUILDING_MASK old = moved->_building_mask;
  if (!grid.CanPlaceMask(old, well)) return true;
  const GRID_SQUARE square{old.row, old.column};
  if (!grid.FillGrid(old, old.orientation, square.ToWorld(), well)) return true;
  const bool clear = grid.CanPlaceMask(proxy._building_mask, proxy._building_type == BUILDING_TRANSIUM_WELL);
  grid.ClearMask(old);
  return clear;
}

VECTOR4D KV_BUILDING::MaskOffset() {
  if (_maskless) return VECTOR4D(0.0, 0.0, 0.0, 1.0);
  const VECTOR4D centre = CreateMask();
  return VECTOR4D(-centre.x, -centre.y, -centre.z, 1.0);
}

void KV_BUILDING::PlaceModel(VECTOR4D offset) {
  offset = building_support::Turn(offset, _direction);
  offset.z = 0.0;
  offset.w = 1.0;
  _mask_offset = offset;
  _model_position = VECTOR4D(position.x + offset.x, position.y + offset.y, position.z, 1.0);
}

double KV_BUILDING::LowestCorner() const {
  const double r = radius;
  const double x = _model_position.x, y = _model_position.y;
  double lowest = TerrainHeight(x - r, y - r);
  lowest = std::min(lowest, TerrainHeight(x + r, y - r));
  lowest = std::min(lowest, TerrainHeight(x - r, y + r));
  lowest = std::min(lowest, TerrainHeight(x + r, y + r));
  return lowest;
}

void KV_BUILDING::SetPaddockCentres(const VECTOR4D& centre, double lift) {
  const unsigned d = _direction & 3u;
  VECTOR4D entry(centre.x, centre.y, TerrainHeight(centre.x, centre.y) + lift, 1.0);
  _paddock_centres[d] = entry;
  for (unsigned i = 1; i < 4; ++i) {
    entry = building_support::Turn(entry, 1);
    entry.z = TerrainHeight(entry.x, entry.y) + lift;
    _paddock_centres[(d + i) & 3u] = entry;
  }
}

void KV_BUILDING::SetNerveCenterEntry(KV_REGION& region) {
  const VECTOR4D& centre = _paddock_centres[_direction & 3u];
  region.nerve_center_entry = VECTOR4D(centre.x + _model_position.x, centre.y + _model_position.y,
                                       centre.z + _model_position.z, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Collision

bool KV_BUILDING::LoadCollision() {
  bool any = KV_JITTER::LoadCollision();
  if (!any && built_in) any = LoadCollisionFromModel();
  body.RotateQuarterTurns(_direction);
  for (COLLISION_BOX* box = body.boxes; box; box = box->nextInBody) {
    if (box->kind != 1) continue;
    _paddock_kind = _building_type == BUILDING_NERVE_CENTER ? 11 : 1;
    const VECTOR4D centre((double(box->min[0]) + box->max[0]) / 2, (double(box->min[1]) + box->max[1]) / 2, 0, 1);
    SetPaddockCentres(centre, 0.0);
  }
  return any;
}

bool KV_BUILDING::LoadCollisionFromModel() {
  const ENGINE_MESH_CALLS& engine = EngineMeshCalls();
  const std::string name = GetStaticModelName();
  if (name.empty() || !engine.geReadAssetFile || !engine.geGetObjectRootMesh || !engine.geDestroyObject) return false;
  geObject* model = nullptr;
  geMesh* root = nullptr;
  if (engine.geReadAssetFile(&model, ("mesh/" + name).c_str()) == 0 && model &&
      engine.geGetObjectRootMesh(model, &root) == 0 && root)
    BuildCollisionFromModel(root);
  if (model) engine.geDestroyObject(model);
  return MeasureBody();
}

void KV_BUILDING::BuildCollisionFromModel(geMesh* mesh) {
  const ENGINE_MESH_CALLS& engine = EngineMeshCalls();
  float corners[6];
  char name[64] = {0};
  const bool readable =
      ReadPartBox(mesh, corners) && engine.geGetMeshName && engine.geGetMeshName(mesh, name, sizeof name) == 0;
  if (readable) {
    name[sizeof name - 1] = '\0';
    const VECTOR4D lo(corners[0], corners[1], corners[2], 1.0), hi(corners[3], corners[4], corners[5], 1.0);
    auto* box = new COLLISION_BOX;
    if (SameName(name, "paddock")) {
      const bool nerveCenter = _building_type == BUILDING_NERVE_CENTER;
      const double reach = nerveCenter ? kNerveCenterPaddockHeight : 0.0;
      box->Init(VECTOR4D(lo.x + kPaddockInset, lo.y + kPaddockInset, lo.z, 1.0),
                VECTOR4D(hi.x - kPaddockInset, hi.y - kPaddockInset, hi.z + reach, 1.0), false, 1);
      _paddock_kind = nerveCenter ? 11 : 1;
      SetPaddockCentres(VECTOR4D((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0, 1), 5.0);
    } else if (SameName(name, "door") || SameName(name, "backdoor")) {
      box->Init(VECTOR4D(lo.x - kDoorReach, lo.y - kDoorReach, lo.z, 1.0),
                VECTOR4D(hi.x + kDoorReach, hi.y + kDoorReach, hi.z, 1.0), false, 2);
    } else {
      box->Init(lo, hi, true, 0);
    }
    body.AddBox(box);
  }
  geMesh* child = nullptr;
  if (engine.geGetMeshFirstChild && engine.geGetMeshFirstChild(mesh, &child) == 0) {
    while (child) {
      BuildCollisionFromModel(child);
      geMesh* next = nullptr;
      if (!engine.geGetMeshNextSibling || engine.geGetMeshNextSibling(child, &next) != 0) break;
      child = next;
    }
  }
  body.SetLinkedId(GetId());
}

// ---------------------------------------------------------------------------------------------
// Resolution

uint8_t KV_BUILDING::EnterNamedHolder(KV_JITTER& holder, bool installed, bool notify) {
  // Nothing installs a building: it stays where it was.
  if (installed) {
    KERNEL_LOG("ERROR: Building should not be embedded");
    return ERROR_GENERAL;
  }
  // Stored by its holder as items are.
  return KV_JITTER::EnterNamedHolder(holder, false, notify);
}

void KV_BUILDING::LeaveWorld() {
  KV_JITTER::LeaveWorld();
  set_up_ = false;
  const bool held = ReleaseSquares() || _relocation_site_held;
  ReleaseRelocationSite();
  if (held) GiveSiteToWaiting();
  ReleaseSceneObject();
  KV_REGION* region = CurrentRegionOf(*this, nullptr);
  if (region && region->nerve_center.Get() == this) HandOnNerveCenter(*region);
  // Its stock leaves the camp's total once it no longer stands.
  if (region && _transium > 0 && !region->objects.Contains(GetId())) region->RecountStoredTransium();
}

void KV_BUILDING::ReleaseRelocationSite() {
  if (!_relocation_site_held) return;
  _relocation_site_held = false;
  if (GRID* grid = GridOf(*this); grid && !grid->ClearMask(_relocation_site)) KERNEL_LOG("removing build mask failed");
}

void KV_BUILDING::GiveSiteToWaiting() {
  KV_REGION* region = CurrentRegionOf(*this, nullptr);
  GRID* grid = GridOf(*this);
  if (!region || !grid || !region->squares_wanted) return;
  bool waiting = false;
  for (const KV_REFERENCE& member : region->objects) {
    auto* other = dynamic_cast<KV_BUILDING*>(member.Get());
    if (!other || other == this || other->GetState() != kResolved || !other->IsBuilt() || other->_squares_held ||
        other->_maskless || !other->HasMaskData())
      continue;
    waiting = !other->TakeSquares(*grid) || waiting;
  }
  region->squares_wanted = waiting;
}

bool KV_BUILDING::SetUpBuilt() {
  const bool released = ReleaseSquares();
  set_up_ = true;
  position = LimitPosition(position, 0.0).position;
  position = GRID::PointToSquare(position).ToWorld();
  PlaceModel(MaskOffset());
  orientation.y = _direction * kQuarterTurn;
  LoadCollision();
  const double heightOffset = GetHeightOffset();
  if (_maskless) {
    position.z = TerrainHeight(position.x, position.y) + heightOffset;
    _model_position.z = position.z;
  } else {
    position.z = _model_position.z = LowestCorner() + heightOffset + kSettleLift;
  }
  _rise_rate = _build_time > 0.0 ? height / _build_time : 0.0;
  _sink_rate = _dismantle_time > 0.0 ? height / _dismantle_time : 0.0;
  if (buildTimer > 0.0f) {
    const double risen = (_build_time - buildTimer + 1.0) * _rise_rate - height;
    position.z += risen;
    _model_position.z += risen;
  } else if (buildTimer < 0.0f) {
    const double sunk = (_dismantle_time - std::fabs(double(buildTimer)) + 1.0) * _sink_rate;
    position.z -= sunk;
    _model_position.z -= sunk;
  }
  _building_mask.orientation = static_cast<int8_t>(_direction);
  return released;
}

void KV_BUILDING::StandOnGround() {
  if (built_in) {
    // Where it stands follows from its data, set up as it resolved or now (it came from a holder,
    // or a record moved it).
    const bool released = !set_up_ && SetUpBuilt();
    StandInWorld();
    if (released) GiveSiteToWaiting();
    return;
  }
  // A kit: on the terrain, with the generic model and its collision body. One that stood built
  // gives back its squares, site and role first.
  if (set_up_ || _squares_held || _relocation_site_held) KV_BUILDING::LeaveWorld();
  position.z = TerrainHeight(position.x, position.y) + kSettleLift;
  RefreshModel(0);
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  SetScenePose(origin, origin);
  LoadCollision();
  SyncSceneObject();
  PlaceBody(*this, position);
}

void KV_BUILDING::StandInWorld() {
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  const bool inWorld = dictionary && dictionary->Find(GetId()).Get() == this;
  RefreshModel(1);
  if (inWorld) PlaceBody(*this, _model_position);
  KV_REGION* region = inWorld ? CurrentRegionOf(*this, nullptr) : nullptr;
  // A maskless building takes no squares; the empty mask of a refused footprint takes none.
  if (inWorld && !_maskless && HasMaskData()) {
    if (GRID* grid = GridOf(*this)) {
      const bool held = ReleaseSquares();
      if (!TakeSquares(*grid) && region) region->squares_wanted = true;
      // Squares it held elsewhere are free now.
      if (held) GiveSiteToWaiting();
    }
  }
  SetScenePose(_model_position, orientation);
  if (_building_type == BUILDING_NERVE_CENTER && region && !region->nerve_center) {
    KERNEL_LOG("setting nerve center for region " << region->GetId());
    region->SetNerveCenter(KV_REFERENCE(this), false);
    SetNerveCenterEntry(*region);
  }
  // Its stock joins the camp's total while it stands.
  if (region && _transium > 0) region->RecountStoredTransium();
}

void KV_BUILDING::HandOnNerveCenter(KV_REGION& region) {
  KV_REFERENCE next = region.GetNerveCenter();
  if (auto* center = dynamic_cast<KV_BUILDING*>(Resolved(next)); center && center != this) {
    KERNEL_LOG("found one!");
    region.SetNerveCenter(next, false);
    center->SetNerveCenterEntry(region);
  } else {
    KERNEL_LOG("didn't find one!");
    region.SetNerveCenter(KV_REFERENCE(), false);
    region.nerve_center_entry = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  }
}

void KV_BUILDING::OnResolved() {
  if (state_ == kResolved) return;
  KV_JITTER::OnResolved();
  if (prototype) {
    _building_type = prototype->subtype;
    _visibility = prototype->visible;
    _build_time = prototype->build_time;
    _dismantle_time = prototype->build_time / 4;
    _transium_capacity = 50u * prototype->inventory_capacity;
  }
  _weapon = FindMountedWeapon();
  if (_Model == kTripMineModel) {
    _maskless = BUILDING_TRIPMINE;
    _building_type = BUILDING_TRIPMINE;
    _visibility = 0;
  }

  KV_CONTEXT* context = GetContext();
  // An object that no dictionary holds (a scratch copy of a model) stands nowhere: it takes no
  // squares, no place among the collision bodies and no part in the region.
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  const bool inWorld = dictionary && dictionary->Find(GetId()).Get() == this;
  if (_Container.GetType() != OBJECT_TYPE_REGION && built_in)
    KERNEL_LOG("ERROR: building is built and not contained in the region");
  if (inWorld && built_in && !(context && context->HeightMap())) {
    KERNEL_LOG("ERROR: Enabling built building before terrain object exists. - Patching data.");
    SetBuilt(0);
    MarkChanged();
  }
  const LIMITED_POSITION limited = LimitPosition(position, 0.0);
  if (limited.limitCode != LIMITED_POSITION::kInside && built_in) KERNEL_LOG("Building initial placement outside of camp!\n");
  position = limited.position;
  position = GRID::PointToSquare(position).ToWorld();

  KV_REGION* region = inWorld ? CurrentRegionOf(*this, nullptr) : nullptr;
  RecountHeld();
  bool released = false;
  if (built_in) {
    if (_transium > 0 && region) region->IncreaseStoredTransium(_transium);
    released = SetUpBuilt();
  } else {
    ReleaseSceneObject();
  }
  // It stands in the world only on the ground: no body, no squares, no actor while held; it takes
  // its place where the server's last word about it puts it (HELD_OBJECTS).
  if (inWorld) SettleOwnPlace();
  if (released) GiveSiteToWaiting();
  ClearChanged();
}

// ---------------------------------------------------------------------------------------------
// The placement test of a proxy

uint8_t KV_BUILDING::PlaceOnTerrain(const VECTOR4D& point) {
  const double h = TerrainHeight(point.x, point.y) + GetHeightOffset();
  DetachBody(*this);
  built_in = 1;
  LoadCollision();
  PlaceBody(*this, VECTOR4D(point.x, point.y, h, 1.0));
  const double buildTime = GetBuildTime();
  const double rate = buildTime > 0.0 ? height / buildTime : 0.0;
  velocity = VECTOR4D(0.0, 0.0, rate, 1.0);
  CONTACT contact;
  SweepBody(*this, VECTOR4D(point.x, point.y, h + rate / 2, 1.0), &contact, &KV_BUILDING::SweepFilter);
  built_in = 0;
  KV_JITTER* other = contact.other ? contact.other->object : nullptr;
  if (other && other->IsBuilt() && other->GetId() != _Owner && contact.fraction == 0.0) return ERROR_REGION_OBSTRUCTED;
  return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// Relocation

void KV_BUILDING::SetPendingPlacement(const VECTOR4D& point, uint8_t direction) {
  _relocation_target = point;
  _relocation_direction = direction;
}

uint8_t KV_BUILDING::PlaceProxy() {
  MarkChanged();
  const int8_t rotation = _building_mask.orientation;
  const int32_t row = _building_mask.row, column = _building_mask.column;
  const bool well = _building_type == BUILDING_TRANSIUM_WELL;
  GRID* grid = GridOf(*this);
  const bool masked = !_maskless && HasMaskData();
  if (masked && grid && !grid->FillGrid(_building_mask, _relocation_direction, _relocation_target, well)) {
    // The refused site keeps nothing: the mask still names the old one.
    _building_mask.orientation = rotation;
    _building_mask.row = row;
    _building_mask.column = column;
    KERNEL_LOG("proxy can not be placed at this location");
    GameServices().PlayErrorCode(ERROR_REGION_OBSTRUCTED, 127);
    return ERROR_REGION_OBSTRUCTED;
  }
  // The new site stays marked in the grid; the mask keeps describing the old one until the move.
  BUILDING_MASK newSite = _building_mask;
  _building_mask.orientation = rotation;
  _building_mask.row = row;
  _building_mask.column = column;
  KV_REGION* region = CurrentRegionOf(*this, nullptr);
  const uint8_t paid = region ? region->UseTransium((prototype ? prototype->build_cost : 0u) / 2u, 0) : RESULT_OK;
  if (paid != RESULT_OK) {
    KERNEL_LOG("build failed! region->UseTransium returned " << unsigned{paid});
    // A relocation that is not paid for leaves the new site free.
    if (masked && grid) grid->ClearMask(newSite);
    return paid;
  }
  // The building holds the new site until it moves there, or gives it back when it leaves the
  // world first.
  ReleaseRelocationSite();
  _relocation_site = newSite;
  _relocation_site_held = masked && grid;
  buildTimer = _maskless ? -2.0f : -static_cast<float>(_dismantle_time);
  _relocating = 1;
  _is_proxy = 0;
  SetActorTranslucent(0);
  return RESULT_OK;
}

void KV_BUILDING::SetConstructed() {
  // Held, it stands nowhere: it takes the new site's state, and its place there once it stands on
  // the ground.
  const bool held = NamesHolder();
  // The old site's squares are let go before the building moves, so that only the new site is held;
  // a building that stood without them (another held the site) clears nothing of the other's.
  const bool stood_on_squares = _squares_held;
  if (!_maskless && _squares_held) ClearFootprint();
  position = _relocation_target;
  _direction = _relocation_direction;
  _relocation_target = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  _relocation_direction = 0;
  _relocating = 0;
  buildTimer = 0.0f;
  velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  if (!held) LoadStaticModel();
  KillEffects();
  SetBuilt(1);
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  SetScenePose(origin, origin);
  PlaceModel(MaskOffset());
  _building_mask.orientation = static_cast<int8_t>(_direction);
  const GRID_SQUARE square = GRID::PointToSquare(position);
  _building_mask.row = square.row;
  _building_mask.column = square.column;
  orientation = VECTOR4D(0.0, _direction * kQuarterTurn, 0.0, 1.0);
  DetachBody(*this);
  LoadCollision();
  buildTimer = _maskless ? 2.0f : static_cast<float>(_build_time);
  const double heightOffset = GetHeightOffset();
  if (!_maskless) {
    const double rest = LowestCorner() + heightOffset + kSettleLift - (height + heightOffset);
    position.z = _model_position.z = rest;
  } else {
    position.z = _model_position.z = TerrainHeight(position.x, position.y) + heightOffset;
  }
  Store(_HitPoints, hitPointsMax / 4);
  if (held) {
    // Held, it holds no site: it takes its squares when it stands on the ground.
    const bool site = _relocation_site_held;
    ReleaseRelocationSite();
    if (stood_on_squares || site) GiveSiteToWaiting();
    return;
  }
  // The new site, marked when the move began, is the one it holds now.
  _squares_held = _relocation_site_held || (!_maskless && HasMaskData() && GridOf(*this));
  _relocation_site_held = false;
  SetScenePose(_model_position, orientation);
  PlaceBody(*this, _model_position);
  if (_building_type == BUILDING_NERVE_CENTER) {
    if (KV_REGION* region = CurrentRegionOf(*this, nullptr)) SetNerveCenterEntry(*region);
  }
  SetActorVisible(1);
  StartSound(2);
  StopSound(5);
  // The old site is free.
  if (stood_on_squares) GiveSiteToWaiting();
}

bool KV_BUILDING::TakeSquares(GRID& grid) {
  _squares_held = grid.FillGrid(_building_mask, _direction, position, _building_type == BUILDING_TRANSIUM_WELL);
  return _squares_held;
}

bool KV_BUILDING::ReleaseSquares() {
  if (!_squares_held) return false;
  _squares_held = false;
  if (GRID* grid = GridOf(*this); grid && !grid->ClearMask(_building_mask)) KERNEL_LOG("removing build mask failed");
  return true;
}

void KV_BUILDING::ClearFootprint() {
  GRID* grid = GridOf(*this);
  if (!grid) return;
  _squares_held = false;
  const GRID_SQUARE square = GRID::PointToSquare(position);
  if (square.row != _building_mask.row || square.column != _building_mask.column) {
    KERNEL_LOG("ERROR found: " << GetId() << " mask had incorrect center grid square.  CORRECTING...");
    _building_mask.row = square.row;
    _building_mask.column = square.column;
  }
  if (!grid->ClearMask(_building_mask)) KERNEL_LOG("removing build mask failed");
}
