#pragma once
// KV_BUILDING: a structure of a camp (object type 2): the nerve center, factories, transium wells
// and silos, turrets, walls, the transport matrix and the rest. Unbuilt it is an item carried or
// stored like any other; placed and built it stands on the region's grid with an 11 by 11
// footprint, stores objects and transium, parks units in its paddock and, by type, acts alone.
//
// Wire form after the playfield object's base fields (big-endian): contents (id set), embedded
// (id set), direction u8, proxy u8, transium u32, build timer (its float bit pattern). Both sets
// are emptied before they are read. The unit group travels in the base group byte.
#include <cstdint>

#include "korvan_shared/grid.h"
#include "korvan_shared/jitter.h"

class KV_REGION;

// The building types, as the prototype's "building_type" names them.
enum BUILDING_TYPE : uint8_t {
  BUILDING_NONE = 0,
  BUILDING_NERVE_CENTER = 1,
  BUILDING_ARMOR_FACTORY = 2,
  BUILDING_GEAR_FACTORY = 3,
  BUILDING_RESEARCH_FACILITY = 4,
  BUILDING_ROVER_YARD = 5,
  BUILDING_WAREHOUSE = 6,
  BUILDING_WEAPON_PLANT = 7,
  BUILDING_TRANSIUM_WELL = 8,
  BUILDING_TRANSIUM_SILO = 9,
  BUILDING_TURRET = 10,
  BUILDING_WALL = 11,
  BUILDING_TRANSPORT_MATRIX = 12,
  BUILDING_MARKER_SENTRY = 13,
  BUILDING_TRIPMINE = 14,
  BUILDING_CHAOS_TURRET = 15,
  BUILDING_SPOTTER_TOWER = 16,
};

class KV_BUILDING : public KV_JITTER {
 public:
  // The trip mine's model: always a maskless trip mine.
  static constexpr uint16_t kTripMineModel = 146;
  // Directions are quarter turns: 0 to this.
  static constexpr uint8_t kLastDirection = 3;

  KV_BUILDING();
  ~KV_BUILDING() override;

  // --- playfield object operations the building overrides ---
  // Passes the collector on to every object of the contents, then of the embedded set.
  void CollectContents(KV_SET& collector) override;
  // The base fields, then the building's own; notifies nobody. False when the message ends early
  // (what was read before the end is kept).
  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // Takes the building's fields but not what it holds (its sets read empty): the placeholder a
  // relocation draws where the building will go. It names no place of its own.
  void TakeShapeOf(KV_BUILDING& building);
  // Lets go of the building's observers, then clears every object of the contents and embedded
  // set; the sets keep their members.
  void Clear() override;
  void DropReferences() override {
    KV_JITTER::DropReferences();
    for (KV_SET* set : {&_contents, &_embedded, &_paddock_objects}) set->Empty();
    _target = nullptr;
    _weapon = nullptr;
  }
  int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const override {
    sets[0] = &_contents;
    sets[1] = &_embedded;
    return 2;
  }
  void Print(std::string& text) override;
  // The transium the building stores (a well's or a silo's stock).
  int32_t GetTransium() override { return static_cast<int32_t>(_transium); }
  // Binds the prototype once, takes the building's values from it and, for a built building,
  // stands it on its grid square: mask, settling, collision body, footprint, actor, nerve center.
  void OnResolved() override;
  // Its record names its place: on the ground, or stored by its holder (never installed: a record
  // naming it installed is refused, logged).
  bool TakesPlaceByRecord() const override { return true; }
  uint8_t EnterNamedHolder(KV_JITTER& holder, bool installed, bool notify) override;
  // Taken out of the world (into a holder, or nowhere): the collision body unfiled, the squares it
  // held on the grid given back (the new site of a relocation under way too), the actor released
  // and the nerve-center role handed on.
  void LeaveWorld() override;
  // Come to stand on the current region's ground: a built building stands on its square
  // (StandInWorld), a kit lies on the terrain with the generic model and its collision body.
  void StandOnGround() override;
  // Stored (`installed` clear) as a store takes an object, or installed as a modifier is, without
  // the storage tests: as its own list names the object, or as it held it before a refused move.
  uint8_t Admit(const KV_REFERENCE& item, bool installed) override;
  // The storage in use counted again from what it holds (LoadHeld).
  void RecountHeld() override;
  void OwnHeld(KV_JITTER& object) override;
  // The storage in use by what it holds: each stored object's units with the modifiers installed
  // in it (KV_MODIFIER::UnitsHeld), the modifiers installed in what it installs, and, built, its
  // transium stock in whole units of 50.
  int32_t LoadHeld() const;
  // The per-frame step: the proxy's translucency, the embedded objects, then construction,
  // dismantling, repair and the type's own step.
  void Update(double dt) override;
  // Shakes the model while the build timer runs; otherwise poses it where it stands.
  void UpdateGraphics() override;
  // Back to an unbuilt object of the region: footprint freed, stored and built-in objects
  // released, the nerve-center role handed on, storage emptied. A trip mine becomes a gear.
  void FinishDismantle(intptr_t word) override;
  // The explosion and the owner's notice, then FinishDismantle.
  void Destroy() override;
  // One frame of construction and of dismantling (the base's build and dismantle slots).
  void Build(double dt) override { BuildStep(dt); }
  void Dismantle(double dt) override { DismantleStep(dt); }
  // The base body from the collision geometry (a built building whose geometry gives no box takes
  // its boxes from its model's parts), turned to the direction; the paddock's centres.
  bool LoadCollision() override;
  // One box for a part of the model (paddock, door zone or solid), then its children; the body
  // is tagged with the building's id.
  void BuildCollisionFromModel(geMesh* mesh) override;
  float GetRadius() override { return radius; }
  // Stops firing on its own: keeps the value and lets the trigger go.
  void CeaseFire(float value) override;
  void FireAtWill() override { _cease_fire = 0.0f; }
  uint8_t GetGroup() override { return _group; }
  // Stores the unit group and tells the observers when it changes.
  void SetGroup(uint8_t value) override;
  // The embedded objects are the primary contents; the stored objects the secondary set.
  KV_SET* GetContentSet() override { return &_embedded; }
  KV_SET* GetSecondaryContentSet() override { return &_contents; }
  // A built building stands where its model stands: position + mask offset.
  VECTOR4D GetPosition() const override;

  // --- placement, construction and relocation ---
  // Reads the footprint from the prototype's geometry into the mask and answers the model's
  // centre offset as stored (x, y, 0, 1); an empty mask and a zero offset when it cannot.
  VECTOR4D CreateMask();
  // Whether the prototype's geometry holds a whole footprint block.
  bool HasMaskData() const;
  // Placement test of a proxy at a point: 3 when a built object other than the owner stands
  // in the way at once, otherwise 0. The body stays placed there.
  uint8_t PlaceOnTerrain(const VECTOR4D& point);
  // The site and direction of a relocation the region is asked for.
  void SetPendingPlacement(const VECTOR4D& point, uint8_t direction);
  // First half of a relocation: marks the new site, pays half the build cost and starts sinking.
  uint8_t PlaceProxy();
  // Second half of a relocation: frees the old footprint, moves to the new site and rises there.
  void SetConstructed();
  // The region confirmed the placement: pays, takes the footprint, leaves the holder and starts
  // construction. A refusal gives back what an earlier step took.
  uint8_t Build();
  void BuildStep(double dt);
  void DismantleStep(double dt);
  // The collision filter of a rising, sinking or tested building.
  static bool SweepFilter(KV_JITTER* self, KV_JITTER* other);

  // Among the current region's finished wells, the one with the most free space when that is
  // above 700; otherwise the silo with the most free space, or that well when no silo has room.
  KV_REFERENCE FindWellWithMostSpace() const;
  // Takes a stored object out of the contents (its units leave the bulk); others stay.
  void Uncontain(const KV_REFERENCE& object) override;

  // --- storage, transium, the paddock and the spotter bonus ---
  // Whether the object fits: the product rule of the building's type when `product` equals the
  // object's built flag, else the storage rule; 11 unbuilt, 4 another corporation's product,
  // 5 full, 27 refused.
  uint8_t CanContain(const KV_REFERENCE& object, intptr_t product) override;
  uint8_t CanContainTransium(uint32_t amount) override;
  // Stores the object: its units join the bulk, it takes the building's owner and corporation.
  uint8_t contain(const KV_REFERENCE& object) override;
  uint8_t ContainAndNotify(const KV_REFERENCE& object) override;
  void AdjustBulk(int8_t amount) override;
  int32_t GetBulk() override { return _bulk; }
  // The last resolved weapon of the embedded set (a second one is logged); empty without one.
  KV_REFERENCE FindMountedWeapon() const;
  // A turret's mounted weapon; other buildings have none.
  KV_REFERENCE GetWeapon() override;
  // --- installed modifiers ---
  // Whether a modifier may be installed on the building: 11 when the building or the modifier is
  // not built, 27 unresolved or not a modifier, 12 another owner's, the storage answer for an
  // installed object the modifier would displace, 23 when a turret's weapon takes it instead, 9
  // when its target flags leave the building out, else 0. The flag is not read.
  uint8_t CanEmbed(const KV_REFERENCE& modifier, intptr_t flag) override;
  // The first installed object when it is a weapon that takes the modifier itself; else empty.
  KV_REFERENCE GetWeaponForModifier(const KV_REFERENCE& modifier);
  // Installs (the base's embedding) and tells the installed set's observers.
  uint8_t EmbedAndNotify(const KV_REFERENCE& item) override;
  // Takes an installed object out; parts built into the building stay (27).
  uint8_t RemoveContent(const KV_REFERENCE& item) override;
  uint8_t RemoveContentAndNotify(const KV_REFERENCE& item) override;
  // An installed or stored object goes at the server's word, a part built into the building too:
  // what it added (a modifier's values, the stored load) goes with it.
  void LetGo(const KV_REFERENCE& item) override;
  // A warehouse turns a built stored object back into a jitter when its owner may dismantle it;
  // the object lets its own modifier go.
  void Unbuild(const KV_REFERENCE& object) override;
  // An installed modifier (the named one, or the first when none is named) goes back into the
  // building's storage as a jitter.
  void DismantleContent(KV_REFERENCE object, intptr_t flag) override;
  // The objects a building throws out fly off along one of 16 headings with one of 8 velocities;
  // indices outside the tables are refused.
  static constexpr uint32_t kDropHeadings = 16;
  static constexpr uint32_t kDropVelocities = 8;
  static bool ValidDropMotion(uint32_t heading, uint32_t velocity);
  // Heading index in the low 16 bits, velocity index in the high 16; 0 draws them at random. The
  // answer is the code used, 0 when refused.
  uint32_t ChooseDropMotion(const KV_REFERENCE& object, uint32_t code) override;
  // Throws a held object out along a heading index into the region, owned by the building.
  void DropObject(const KV_REFERENCE& object, uint32_t heading) override;
  // Free transium space of a well or silo, in units of transium; 0 for other buildings.
  int32_t GetTransiumSpace() override;
  void SetTransium(int32_t amount) override;
  // Stores transium in a well or silo: up to 4 more than the space is cut to it, more refused.
  uint8_t AddTransium(int32_t amount) override;
  // A store pays from its own stock when it has enough, otherwise the region pays; any other
  // building is paid for by the region.
  uint8_t UseTransium(int32_t amount) override;
  // --- the types' own steps ---
  // A well's production record and ring turn once a second, and its healing once a minute; a
  // full well idles while no store of the region has room.
  void WellStep(double dt);
  // The nearest hostile, built, armed-if-a-rover object in the mounted weapon's range with a
  // clear line of fire; empty without one.
  KV_REFERENCE SelectTarget();
  // A turret turns its cupola toward its target (pi per second, snapping inside 0.1 rad) and shows
  // its hit-scan shots; without a target or under cease-fire it idles and lets the trigger go.
  void TurretStep(double dt);
  // The chaos turret aims like a turret and pulses at hostile objects near it.
  void ChaosTurretStep(double dt);
  // The transport matrix turns its sphere.
  void SphereStep(double dt);

  // Lets a built object into the paddock; true when it entered.
  bool EnterPaddock(const KV_REFERENCE& object);
  // The maintained flag (only maintained buildings repair themselves and run their type's
  // step); a spotter tower gives or takes its accuracy bonus.
  void Maintain() override;
  void Unmaintain() override;
  // Puts an object on top of the building into the region, owned by the building.
  void ReleaseObject(const KV_REFERENCE& object) override;
  // Lets an object out of the building's paddock (the object's paddock reference is emptied).
  void ExitPaddock(const KV_REFERENCE& object);
  // Logs the stored objects, selects each through the installed selection hook and tells the
  // observers.
  void PrintContents();

 private:
  // The boxes of the parts of the building's static model, read afresh (the scene's copy has lost
  // its paddock and merged its parts); height and radius follow. True when the body has a box.
  bool LoadCollisionFromModel();
  void ChangeStock(int64_t delta);
  // An installed object left: its modifiers leave the load, and the mounted weapon kept at hand is
  // forgotten when it is that one.
  void AfterTakingOut(const KV_REFERENCE& item);
  void AimAt(const KV_JITTER& target, double* theta, double* delta) const;
  void ApplySpotterBonus(bool on);

 public:

  // --- data, in declared order ---
  BUILDING_MASK _building_mask;  // the footprint on the building grid
  KV_SET _contents{this};        // objects stored in the building
  KV_SET _embedded{this};        // the mounted weapon and the installed modifiers
  KV_SET _paddock_objects;       // units parked in the paddock; each names the building as its paddock
  int32_t _bulk = 0;             // storage in use, in bulk units
  uint8_t _direction = 0;        // quarter turns, 0 to 3
  uint8_t _is_proxy = 0;         // a placement proxy: drawn translucent, nothing else
  uint32_t _paddock_kind = 0;    // 0 none, 1 the model has a paddock, 11 a nerve center's paddock
  VECTOR4D _paddock_centres[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  VECTOR4D _mask_offset{0, 0, 0, 1};     // from the grid square's centre to the model
  VECTOR4D _model_position{0, 0, 0, 1};  // where the model and the collision body stand
  KV_REFERENCE _target;                  // the turret's current target
  double _spin_angle = 0.0;              // the turning part: rings, cupola, sphere
  uint8_t _building_type = BUILDING_NONE;
  uint8_t _visibility = 0;  // prototype "visible": 0 none, 1 decoy
  // 14 for the trip mine of model 146 and for a deployed gear (a landed mine) left here: no mask,
  // hidden from enemies
  uint8_t _maskless = 0;
  uint32_t _paddock_load = 0;  // the bulk of the friendly units in a nerve center's paddock
  KV_REFERENCE _weapon;        // the mounted weapon
  uint32_t _transium_capacity = 0;  // 50 units per "inventory_capacity"
  uint32_t _transium = 0;
  uint8_t _group = 0;
  uint8_t _relocation_direction = 0;
  VECTOR4D _relocation_target{0, 0, 0, 1};
  uint8_t _relocating = 0;
  double _clock = 0.0;  // per-second clock of wells and construction
  double _fire_clock = 0.0;
  double _build_time = 0.0;
  double _rise_rate = 0.0;
  double _sink_rate = 0.0;
  double _dismantle_time = 0.0;  // build time / 4, integer division
  double _alpha = 0.02;
  double _alpha_low = 0.01;
  double _alpha_high = 0.75;
  uint8_t _alpha_rising = 1;
  double _repair_credit = 0.0;
  // Whether the footprint of the building's mask is marked on the grid by this building.
  bool _squares_held = false;
  // The new site a relocation under way marked on the grid (PlaceProxy), until the building moves
  // there or leaves the world.
  BUILDING_MASK _relocation_site;
  bool _relocation_site_held = false;

 private:
  // A built building's place on its square: clamped into the camp, on the square's centre, the model
  // beside it, turned to its direction, its collision body loaded, settled on the terrain and sunk
  // or risen by its build timer; the mask turned to the direction. Squares it still held where it
  // stood are given back first (ReleaseSquares); answers whether it held any.
  bool SetUpBuilt();
  // Whether SetUpBuilt ran since the building's data last came and since it last left the world.
  bool set_up_ = false;
  // The footprint offset as read (negated), or zero for a maskless building.
  VECTOR4D MaskOffset();
  // Turns the offset to the direction, stores it and puts the model beside the grid square.
  void PlaceModel(VECTOR4D offset);
  // The lowest terrain height under the corners of the model's base radius.
  double LowestCorner() const;
  // The paddock centre for each direction from the one for the building's direction.
  void SetPaddockCentres(const VECTOR4D& centre, double lift);
  // The region's entry point into this nerve center.
  void SetNerveCenterEntry(KV_REGION& region);
  // The repair of a damaged building from the credit of the frame.
  void Repair(double dt, bool well);
  // Lets go of the footprint on the grid (logged when it fails).
  void ClearFootprint();
  // Marks its footprint on the grid where it stands, if the squares are free; answers whether it
  // holds them now.
  bool TakeSquares(GRID& grid);
  // Lets go of the squares it holds, exactly as its mask marked them (a record may have moved or
  // turned it since); answers whether it held any.
  bool ReleaseSquares();
  // A site of the grid given back: each other building that stands built on the ground without
  // its squares takes them where they are free now.
  void GiveSiteToWaiting();
  // Stores the object (the storage tests passed, or it is stored as listed): it becomes the
  // building's, not installed.
  void StoreObject(const KV_REFERENCE& object);
  // The base fields and the wire tail, the two sets written empty unless `with_contents`.
  void WriteData(PACKET& packet, bool with_contents);
  // Lets go of the new site a relocation under way holds, if it holds one.
  void ReleaseRelocationSite();
  // A built building standing on the region's ground: its model shown and posed, its collision
  // body filed, its footprint on the grid (once: squares it still holds are given back first) and,
  // for a region without one, the nerve-center role.
  void StandInWorld();
  // The region's nerve-center role passes from this building to another standing nerve center,
  // or to none.
  void HandOnNerveCenter(KV_REGION& region);

};

// Whether a placement proxy may be placed where its mask stands: the grid takes the footprint,
// and during a relocation (`moved`, the placed building being moved, whose squares are off the
// grid while the proxy moves) the footprint also keeps off the moved building's old squares. The
// region holds the old site until it reports it cleared and marks the new site before that, so a
// new site over the old squares could never be taken. The grid is left as it was.
bool PlacementFits(GRID& grid, const KV_BUILDING& proxy, const KV_BUILDING* moved);

// The building repair rate, hit points a second; the manager's game parameters may change it.
extern uint16_t building_repair_rate;

// How the building's PrintContents selects what it lists: the host installs its selection.
using BUILDING_SELECT_HOOK = void (*)(const KV_REFERENCE& object);
// Answers the hook it replaces.
BUILDING_SELECT_HOOK SetBuildingSelectHook(BUILDING_SELECT_HOOK hook);
