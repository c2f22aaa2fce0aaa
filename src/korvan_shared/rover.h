#pragma once
// KV_ROVER: a player's unit (object type 3). It carries and installs items, holds transium, takes
// orders, drives along waypoints, aims a turret and, by kind, siphons transium or heals. The
// region server decides orders, paths and combat; the client keeps each rover of the region,
// reads and writes it on the wire and drives it between the server's updates.
//
// Wire form after the playfield object's base fields (big-endian): order u8, five order points
// (three f32 each), a spare id (written empty, read and ignored), transium u32, home region (id),
// contained (id set), embedded (id set). Sets read from the wire add to what the rover holds.
#include <cstdint>

#include "korvan_shared/jitter.h"
#include "korvan_shared/pathfinder.h"

class KV_ROVER : public KV_JITTER {
 public:
  // Order codes (indices of the order table) that the client itself sets.
  enum ORDER : int32_t {
    kOrderMove = 0,
    kOrderSentry = 1,
    kOrderAttack = 2,
    kOrderDefend = 3,
    kOrderRegroup = 7,
    kOrderRetreat = 8,
    kOrderFlank = 9,
    kOrderCeaseFire = 10,
  };
  static constexpr int kOrderCount = 18;
  static constexpr int kConditionCount = 5;
  static constexpr int kOrderPoints = 5;
  // What the rover kind can do (`capabilities`).
  enum CAPABILITY : uint32_t {
    kCarrier = 0x10,
    kLeech = 0x08,
    kHealer = 0x04,
    kDoubleHealer = 0x02,
    kFlying = 0x20,
  };

  KV_ROVER();
  // Withdraws the path request; the references, sets and base go with the object.
  ~KV_ROVER() override;

  // The short name of an order or condition code; null for a code outside its table (the server
  // may send any byte).
  static const char* OrderName(int32_t code);
  static const char* ConditionName(int32_t code);
  // The distance estimate of all rover code: max(|a|, |b|) + min(|a|, |b|) / 2.
  static double ApproxDistance(double a, double b);

  // --- playfield object operations the rover overrides ---
  // Passes the collector to every object carried, then every object installed.
  void CollectContents(KV_SET& collector) override;
  // The base fields, then the rover's own. False when the message ends early (what was read
  // before the end is kept).
  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // The transium the rover carries.
  int32_t GetTransium() override { return static_cast<int32_t>(transium); }
  // Lets go of the rover's observers, then clears every object carried and installed.
  void Clear() override;
  void DropReferences() override {
    KV_JITTER::DropReferences();
    containedItems.Empty();
    embeddedItems.Empty();
    target = nullptr;
    healTarget = nullptr;
  }
  int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const override {
    sets[0] = &containedItems;
    sets[1] = &embeddedItems;
    return 2;
  }
  // "ROVER: { <x, y, z, w> }".
  void Print(std::string& text) override;
  // Binds the prototype once: spotter bonus, region, home region, capabilities, and either the
  // playfield set-up or the entry into its holder.
  void OnResolved() override;
  // Its record names its place: on the ground, or stored or carried by its holder (never
  // installed: a record naming it installed is refused, logged).
  bool TakesPlaceByRecord() const override { return true; }
  uint8_t EnterNamedHolder(KV_JITTER& holder, bool installed, bool notify) override;
  // Standing on the region's ground: the model of its state shown and posed, the collision body
  // filed.
  void StandOnGround() override;
  float GetRadius() override { return radius; }
  void CeaseFire(float) override { SetOrder(kOrderCeaseFire); }
  void FireAtWill() override { SetOrder(kOrderSentry); }
  // Stores the group byte and tells the observers when it changes.
  void SetGroup(uint8_t value) override;
  float GetBuildHeight() override { return GetHeight(); }
  // A rover neither spins while it is built nor hovers as a loose item.
  bool CanSpin() override { return false; }
  // The installed objects are the primary contents; the carried ones the secondary set.
  KV_SET* GetContentSet() override { return &embeddedItems; }
  KV_SET* GetSecondaryContentSet() override { return &containedItems; }

  // --- the rover's own ---
  // Two bytes of a rover-order message: the order, then the condition. A message that ends before
  // both keeps the old order and condition.
  void ReadOrders(REF_HANDLE<PACKET> packet);
  // Sets the order and what follows from it: Sntr clears the condition and stands as the standing
  // order; Retr sets condition 4; CsFr stops the rover, lets the target go, sets condition 4 and
  // stands; other codes only set the order.
  void SetOrder(int32_t code);
  void ClearTarget() { target = nullptr; }
  // Sends the rover home in order Retr: to the nerve center's paddock for the region operator's
  // rovers, else straight out to the region's edge. Without a current region the rover stands.
  void ResetOrders();
  // The server's target: taken when resolved, else the rover falls back to its standing order.
  void SetTarget(const KV_REFERENCE& reference);
  // Takes a hostile, vulnerable object as target and, armed or leeching, switches to Attk.
  void AcquireTarget(const KV_REFERENCE& reference);
  // One frame of turret aiming toward the target, or of the idle sweep.
  void UpdateTurret(double dt);

  // --- paths and steering ---
  // The server's motion update: snap-back beyond 300, new velocity and heading.
  void SetDestination(float x, float y, float heading, float vx, float vy);
  // New final destination; asks for a path when it lies beyond the arrival radius.
  void SetGoal(const VECTOR4D& goalPoint, double radius);
  // Moves at once to the point's x and y and stops there.
  void WarpTo(const VECTOR4D& point);
  // Approaches the goal directly, or warps to it when it is far or behind an obstacle.
  void RequestPath(const VECTOR4D& goalPoint);
  // Stops where it stands: no velocity, goal and steering point at the position, no drive.
  void Stop();
  // Zero velocity, not moving; nothing else.
  void Halt();
  // The server's waypoint cells from the packet (at most 64), after RequestPath toward the goal.
  void SetPath(REF_HANDLE<PACKET> packet, const VECTOR4D& goalPoint);
  // Turns toward the delta; answers whether the rover may drive.
  bool Steer(const VECTOR4D& delta);
  // Takes the next waypoint; answers true when the path has ended.
  bool NextWaypoint();
  // One frame of driving; answers true when there is nothing to follow or the path ended.
  bool FollowPath(double dt);
  // "order:condition:remaining [target]", and the path into ROVER_LINES.
  void GetStatusText(std::string& text);
  void AddWaypointLines();

  // --- the per-frame step ---
  void Update(double seconds) override;
  // Path following, turret, physics, then terrain following or flight.
  void Move(double dt);
  void UpdateFlight();
  // Enters the paddock of a building the rover touches, or leaves its paddock once nothing does.
  void TrackPaddock();
  LIMITED_POSITION Predict(double dt) override;
  intptr_t Integrate(double dt) override;
  // The rover's collision filter: whether `other` blocks `self`.
  static bool AcceptBlocker(KV_JITTER* self, KV_JITTER* other);
  void Destroy() override;
  void FinishDismantle(intptr_t keep) override;

  // --- cargo and transium (rover_cargo.cpp) ---
  // Carriers only, and only while built and finished: an object of the same built state needs one
  // unit of room, a built item its bulk; built buildings and rovers never fit.
  uint8_t CanContain(const KV_REFERENCE& reference, intptr_t builtAs) override;
  uint8_t CanContainTransium(uint32_t amount) override;
  // Takes the object into the cargo: its holder, owner and corporation become the rover's (and
  // those of a modifier installed on a carried weapon or armor).
  uint8_t contain(const KV_REFERENCE& reference) override;
  uint8_t ContainAndNotify(const KV_REFERENCE& reference) override;
  void Uncontain(const KV_REFERENCE& reference) override;
  void AdjustBulk(int8_t delta) override;
  int32_t GetBulk() override { return carriedBulk; }
  void SetTransium(int32_t amount) override;
  // The room left in transium: the free bulk units at 50 each, plus the rest of a started unit.
  int32_t GetTransiumSpace() override;
  uint8_t AddTransium(int32_t amount) override;
  uint8_t SpendTransium(int32_t amount) override;
  // Pays for the rover's actions: its transium group, the camp when the rover's owner is its first
  // operator, else the owner. An owner who is not there sends the rover home and refuses.
  uint8_t UseTransium(int32_t amount) override;
  // Sets the heading and throw velocity of a dropped object from the packed indices (0: chosen at
  // random); answers the indices used.
  uint32_t ChooseDropMotion(const KV_REFERENCE& reference, uint32_t indices) override;
  // --- installing (rover_cargo.cpp) ---
  // Whether the rover may install the object: built, the owner's or the region's, and by type
  // firm points and weapon class (weapons), the rover's scope (armor and modifiers; 23 sends a
  // modifier for weapons or armor on to an installed taker); an object already installed in its
  // place must fit in the cargo.
  uint8_t CanEmbed(const KV_REFERENCE& reference, intptr_t flag) override;
  // Installs the object, replacing the installed one of its type into the cargo (an unbuilt
  // object on a carrier goes to the cargo instead).
  uint8_t Embed(const KV_REFERENCE& reference) override;
  // Takes an installed object off; armor whose firm points the weapon needs stays.
  uint8_t RemoveContent(const KV_REFERENCE& reference) override;
  // An installed or carried object goes at the server's word: what it added to the rover (its
  // values, bulk and movement, its load) goes with it.
  void LetGo(const KV_REFERENCE& reference) override;
  // Installed or carried as listed, or as it had it before a refused move, without the load, firm
  // point and class tests: it becomes the rover's, an installed one maintained and mounted.
  uint8_t Admit(const KV_REFERENCE& reference, bool installed) override;
  // What it installs is maintained, however it came there.
  bool MaintainsInstalled() const override { return true; }
  // Its load (LoadHeld), its bulk (its own and what it installs) and its speed counted again.
  void RecountHeld() override;
  void OwnHeld(KV_JITTER& object) override;
  // The load alone counted again from what it carries (and the transium, built), observers told
  // when it changes.
  void RecountLoad() override;
  // The load of what it holds: each carried object's units with the modifiers installed in it
  // (KV_MODIFIER::UnitsHeld), the modifiers installed in what it installs, and, built, its
  // transium in whole units of 50.
  int32_t LoadHeld() const;
  // The first installed weapon or armor that would take the modifier, or none.
  KV_REFERENCE GetWeaponForModifier(const KV_REFERENCE& modifier);
  // The speed from the prototype's movement and what is installed, less the share of the load
  // the firm points carry; answers it (0 and unchanged without a prototype).
  int16_t RecomputeSpeed();
  // RemoveContent's removal, its checks passed: the installed object's values, bulk and movement
  // leave the rover, and it leaves the installed set.
  void TakeOffEquipped(KV_JITTER& object, const KV_REFERENCE& entry);
  // Carried, the tests passed (or as listed): the object becomes the rover's, with the modifier
  // installed in a weapon or armor.
  void Carry(KV_JITTER& object, const KV_REFERENCE& reference);
  // Installed, the tests passed (or as listed): the object becomes the rover's, maintained, its
  // bulk and movement on the rover's, an armor or modifier mounted.
  void Equip(KV_JITTER& object, const KV_REFERENCE& reference);
  // Moves between the cargo and the installed set.
  uint8_t CanReady(const KV_REFERENCE& reference) override;
  void Ready(const KV_REFERENCE& reference) override;
  uint8_t CanUnready(const KV_REFERENCE& reference) override;
  void Unready(const KV_REFERENCE& reference) override;
  // A built object of the cargo becomes an unbuilt jitter (one unit of load).
  void Unbuild(const KV_REFERENCE& reference) override;
  // An installed object is dismantled: unbuilt, off the rover, into the cargo when it fits and
  // `keep` is 0, else thrown into the region.
  void DismantleContent(KV_REFERENCE reference, intptr_t keep) override;
  // Puts a held object into the region beside the rover, thrown: set down with the motion already
  // chosen (ReleaseObject), or taken off the rover or the item that holds it and thrown with the
  // server's heading and throw indices (DropObject; indices beyond the tables, and an object the
  // rover does not hold, are refused).
  void ReleaseObject(const KV_REFERENCE& reference) override;
  void DropObject(const KV_REFERENCE& reference, uint32_t indices) override;
  // A carried object went: its units leave the load (counted again at once, or at the end of the
  // message being read).
  void CountCarriedOut(const KV_JITTER& object);
  // The new stock, the load changed by the difference in started 50-units, the rover marked changed.
  void ChangeTransium(uint32_t amount);
  // The transium's share of the load: one unit for every started 50.
  static int32_t TransiumUnits(uint32_t amount) { return static_cast<int32_t>((static_cast<uint64_t>(amount) + 49) / 50); }

  // --- healing ---
  // The server's heal assignment: the previous target's hit points, the new target's, the amount
  // per tick.
  void Heal(const KV_REFERENCE& healReference, uint16_t previousHp, uint16_t targetHp, uint16_t amount);
  // The 3-second ticks of leeching and healing.
  void LeechTick();
  void HealTick();
  // Starts the beam effect that the prototype names under `property` at the point, owned by the
  // rover's actor (so that KillAttachedEffect ends it); nothing without a scene, actor or name.
  void StartEffect(const char* property, const VECTOR4D& at);
  // Kills the effect attached to the rover's actor (the leech or heal beam).
  void KillAttachedEffect();

  // --- data, in declared order ---
  int32_t carriedBulk = 0;
  KV_SET containedItems{this};  // objects the rover carries
  KV_SET embeddedItems{this};   // objects installed on it: weapon, armor, modifiers
  KV_REFERENCE target;    // attack or leech target
  KV_REFERENCE healTarget;
  uint16_t healAmount = 0;
  VECTOR4D goal{0, 0, 0, 1};
  VECTOR4D steerPoint{0, 0, 0, 1};
  uint8_t pathRequested = 0;
  uint8_t hasSteerPoint = 0;
  double arrivalRadius = 0.0;
  double goalOrientation = 0.0;
  uint8_t moving = 0;
  uint8_t reversing = 0;
  uint8_t climbing = 0;
  uint8_t flightPhase = 0;  // flying rovers: 0 cruising, 1 descending, 2 down
  int32_t condition = 0;
  VECTOR4D orderPoints[kOrderPoints] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  VECTOR4D returnPoints[kOrderPoints] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  VECTOR4D defendPoint{0, 0, 0, 1};
  float freeRunTime = 0.0f;
  float cruiseAltitude = 0.0f;
  uint8_t leeching = 0;
  double turnRate = 5.0;
  uint32_t capabilities = 1;
  int32_t order = kOrderSentry;
  int32_t standingOrder = kOrderSentry;
  float tickTimer = 0.0f;
  double turretAngle = 0.0;
  PATH_REQUEST pathRequest;  // no path finder is attached in this client
  uint32_t transium = 0;
  KV_OBJECT_ID homeRegion;
  uint8_t awaitingFirstMotion = 1;
  float serverX = 0.0f, serverY = 0.0f;
  float serverHeading = 0.0f;
};

// Set by the first server motion update of any rover, never cleared: from then on no rover
// follows its waypoints on its own.
extern uint8_t serverMotionSeen;

// The segments of every rover's path, collected for the debugging view (at most 512).
struct ROVER_LINE_LIST {
  static constexpr int kMaxSegments = 512;
  float vertices[2 * kMaxSegments][3] = {};
  uint16_t first[kMaxSegments] = {};
  uint16_t second[kMaxSegments] = {};
  int32_t count = 0;
};
extern ROVER_LINE_LIST ROVER_LINES;

// Angles into [-pi, pi).
double NormaliseAngle(double angle);

// The order and condition tables, by code.
extern const char* const ROVER_ORDER_NAMES[KV_ROVER::kOrderCount];
extern const char* const ROVER_CONDITION_NAMES[KV_ROVER::kConditionCount];
// Headings k·π/8 and the speeds of thrown objects, for dropping.
extern const double COMPASS_HEADINGS[16];
extern const VECTOR4D DROP_VELOCITIES[4];
