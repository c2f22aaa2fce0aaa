#pragma once
// KV_AVATAR: a player's body on the playfield: a playfield object that carries a backpack of
// objects, a set of readied items (weapon, armor, gear, modifiers), personal transium, Visitor
// dollars, the player's name and home region, and the newbie and land-deed marks. KV_PLAYER is
// the avatar of this client's player (object type 1), KV_GHOST that of another player (type 12).
//
// Wire form after the playfield object's base fields (big-endian): name (string), home region
// (id), current region (id), transium u32, Visitor dollars u32, land deed u8, extra text (string),
// newbie u8, stamp (two u32, high word first), six u32 values, then three id sets: backpack, ready
// items, extra objects. A set read from the wire adds its ids to what the avatar already holds.
#include <cstdint>
#include <memory>
#include <string>

#include "korvan_shared/jitter.h"
#include "korvan_shared/player_control.h"

class KV_AVATAR : public KV_JITTER {
 public:
  // The collision radius and height of every avatar once resolved.
  static constexpr float kRadius = 125.0f;
  static constexpr float kHeight = 250.0f;

  KV_AVATAR();
  // Logs a paddock reference still held; the sets, references and strings go with the object.
  ~KV_AVATAR() override;

  // --- playfield object operations the avatar overrides ---
  // Passes the collector on to every object of the backpack, the ready items and the extra set.
  void CollectContents(KV_SET& collector) override;
  // The base fields, then the avatar's own. False when the message ends early: the fields read
  // before the end are kept, the name is stored only when the whole message was read.
  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // Lets go of the avatar's observers, then clears every object of the backpack and ready items.
  void Clear() override;
  void DropReferences() override {
    KV_JITTER::DropReferences();
    for (KV_SET* set : {&_backpack, &_ready_items, &_offered_items, &_extra_objects}) set->Empty();
    _ready_gear = nullptr;
    _ground_object = nullptr;
  }
  int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const override {
    sets[0] = &_backpack;
    sets[1] = &_ready_items;
    sets[2] = &_extra_objects;
    return 3;
  }
  // The extra objects are kept for the server; nothing lies in them.
  bool IsPlace(const KV_SET& set) const override { return &set != &_extra_objects; }
  void Print(std::string& text) override;
  // The avatar's per-frame step while active: each resolved readied item runs its own step, a
  // door zone the avatar may use asks to enter the building (at most once a clock second), and a
  // held trigger fires while a released one is let go.
  void Update(double seconds) override;
  // Whether the avatar may enter the building through its door zone.
  bool MayEnter(KV_JITTER& building);
  void EnterDoorZone();
  // The set-up on first resolution: prototype, region, model with its hoverboard and backpack
  // meshes, trail effect, collision box, load.
  void OnResolved() override;
  // Its record names its place: an avatar stands in the region whatever else it names.
  bool TakesPlaceByRecord() const override { return true; }
  // Its own set-up places it; the ground adds nothing.
  void StandOnGround() override {}
  float GetRadius() override { return radius; }
  void GetName(std::string& name) override { name = _name; }
  // The amount is not added: the recount alone sets the load; while a message is read, the amount
  // changes the load until its end, when the recount comes.
  void AdjustBulk(int8_t amount) override {
    if (CountsWhenSettled())
      _bulk += amount;
    else
      BackpackLoad();
  }
  int32_t GetBulk() override { return _bulk; }
  // The Visitor dollars take the amount's magnitude; the observers are told when it changes.
  void SetVisitorDollars(int32_t amount) {
    const uint32_t bits = static_cast<uint32_t>(amount);
    Store(_visitor_dollars, amount < 0 ? 0u - bits : bits);
  }
  // The personal transium takes the amount; the observers are told when it changes.
  void SetTransium(int32_t amount) override { Store(_transium, static_cast<uint32_t>(amount)); }
  // The ready items are the avatar's primary contents; the backpack is its secondary set.
  KV_SET* GetContentSet() override { return &_ready_items; }
  KV_SET* GetSecondaryContentSet() override { return &_backpack; }

  // The release hook a holder runs before it lets go of the avatar: ReleaseContents.
  void OnClose() override { ReleaseContents(); }
  // Clear, then empties the backpack, ready items and offered items, telling each set's observers.
  void ReleaseContents();

  // --- the avatar's own operations, after the playfield object's ---
  // Whether the avatar may build the object, or move the placed building (relocating 1): who may
  // build what and where, whether the payer has the transium, the per-type limit, the paddock.
  // Answers a result code; changes nothing.
  virtual uint8_t BuildStructure(const KV_REFERENCE& object, uint8_t relocating);
  // Builds a stored object inside its building: it rises out of the ground at the building's
  // paddock, joins the region and the payer pays its build cost. A payer without the transium
  // refuses (8) before anything changes.
  uint8_t BuildObject(const KV_REFERENCE& object) override;
  // Whether the avatar may turn the object back into a jitter; changes nothing.
  uint8_t DismantleObject(const KV_REFERENCE& object) override;
  virtual void ClearLandDeed();
  virtual void SetLandDeed();
  // Stops the avatar where it stands: no velocity, acceleration or turning, no move keys.
  void ResetMotion() {
    velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    acceleration = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    angularVelocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    _move_forward = _move_backward = _turn_right = _turn_left = _strafe_right = _strafe_left = 0;
  }

  // --- motion (a hovering body: pushed along the slope on the ground, falling in the air) ---
  // The move flags, the terrain, gravity, friction and a knockback give the new velocity,
  // position and heading; answers the playfield-limited place to reach, with its edge code.
  LIMITED_POSITION Predict(double dt) override;
  // Predict, then hover 50 above what the avatar stands on, jump and land, and slide the
  // collision body against other bodies.
  intptr_t Integrate(double dt) override;
  // Whether an avatar's collision queries consider the other object's body.
  static bool AvatarCollisionFilter(KV_JITTER* self, KV_JITTER* other);
  // Leans the body to the terrain's slope and into turns, each angle moving at a limited rate.
  virtual void AlignToTerrain(double dt);
  // Starts the jump the region server allowed: a grounded avatar leaves the ground upward; a
  // falling one turns its fall into a rise.
  void Jump();
  // The unit vector from the terrain 125 behind the avatar to the terrain 125 ahead of it;
  // refreshes the four terrain samples.
  VECTOR4D GetSlopeDirection();

  // --- weapons and gear ---
  // The index-th resolved built weapon of the backpack in set order, or an empty reference.
  KV_REFERENCE FindBackpackWeapon(uint32_t index);
  // The index-th built gear item of the backpack in set order, or an empty reference.
  KV_REFERENCE FindBackpackGear(uint32_t index);
  // Asks the region server to equip the next weapon of the backpack; the weapon changes with
  // the server's reply.
  void NextWeapon();
  // Chooses the next gear item of the backpack as the ready gear.
  void NextGear();
  // Uses the ready gear: healing gear asks the region server, siphon and explosive gear are
  // offered for aiming; the ready panel closes.
  void ActivateGearMessage();
  // The surface the "ready:" panel is drawn on; the control panel hands its canvas over.
  class READY_PANEL_CANVAS {
   public:
    virtual ~READY_PANEL_CANVAS() = default;
    virtual void WriteText(int32_t x, int32_t y, uint32_t colour, const char* text) = 0;
    // The picture is one that LoadIconPicture made.
    virtual void DrawPicture(void* picture, int32_t x, int32_t y) = 0;
  };
  // While the ready panel holds a picture: "ready:" and the picture; the first call after the
  // panel's time has run out lets the picture go.
  void DrawReadyItem(READY_PANEL_CANVAS& canvas);
  // Fires the ready weapon once the trigger is held: refused in common areas, without a weapon,
  // in the teleport perimeter of an enemy camp, during a weapon change and without transium.
  void FireWeapon();

  // --- transium, Visitor dollars and gear (avatar_transium.cpp) ---
  int32_t GetTransium() override { return static_cast<int32_t>(_transium); }
  // Transium units that still fit in the backpack: 50 per free bulk unit plus what the last
  // started unit still takes, at most 50 per unit of capacity.
  int32_t GetTransiumSpace() override;
  uint8_t AddTransium(int32_t amount) override;
  uint8_t SpendTransium(int32_t amount) override;
  // Pays from the transium group, else from the avatar's own stock, else (for the camp's owner)
  // from the region's storage.
  uint8_t UseTransium(int32_t amount) override;
  uint8_t SuckTransium(uint32_t& amount) override;
  uint8_t UnSuckTransium(uint32_t& amount) override;
  uint8_t CanContainTransium(uint32_t amount) override;
  void AddVisitorDollars(uint32_t amount);
  // Never below 0.
  void RemoveVisitorDollars(uint32_t amount);
  // Pays for the gear and fires it; the gear's answer comes back in `value`.
  uint8_t UseGear(uint32_t& value, const KV_REFERENCE& gear, const VECTOR4D& aim, const KV_OBJECT_ID& target);

  // --- containment, ready items and dropping (avatar_contents.cpp) ---
  uint8_t CanContain(const KV_REFERENCE& object, intptr_t built) override;
  uint8_t contain(const KV_REFERENCE& object) override;
  uint8_t ContainAndNotify(const KV_REFERENCE& object) override;
  void Uncontain(const KV_REFERENCE& object) override;
  // Whether the object may become a ready item (flag: an unbuilt object is accepted); 23 for a
  // modifier that goes onto a ready item.
  uint8_t CanEmbed(const KV_REFERENCE& object, intptr_t flag) override;
  // Readies the object; the old ready item of its kind goes to the backpack. EmbedAndNotify also
  // tells the ready items' observers.
  uint8_t Embed(const KV_REFERENCE& object) override;
  uint8_t EmbedAndNotify(const KV_REFERENCE& object) override;
  // Takes a ready item off (without putting it anywhere); RemoveContentAndNotify also tells the
  // ready items' observers.
  uint8_t RemoveContent(const KV_REFERENCE& object) override;
  uint8_t RemoveContentAndNotify(const KV_REFERENCE& object) override;
  // A ready item, a carried one or an offered one goes at the server's word: taken off (its
  // values and movement leave the avatar), unpacked, withdrawn from the offer.
  void LetGo(const KV_REFERENCE& object) override;
  // Into the backpack or among the ready items, without the load and firm point tests: as its own
  // list names the object, or as it had it before a refused move.
  uint8_t Admit(const KV_REFERENCE& object, bool installed) override;
  // What it installs is maintained, however it came there.
  bool MaintainsInstalled() const override { return true; }
  // Its load and movement counted again (BackpackLoad).
  void RecountHeld() override { BackpackLoad(); }
  void OwnHeld(KV_JITTER& object) override;
  uint8_t CanReady(const KV_REFERENCE& object) override;
  uint8_t CanUnready(const KV_REFERENCE& object) override;
  void Ready(const KV_REFERENCE& object) override;
  void Unready(const KV_REFERENCE& object) override;
  void Unbuild(const KV_REFERENCE& object) override;
  void DismantleContent(KV_REFERENCE object, intptr_t) override;
  void DropObject(const KV_REFERENCE& object, uint32_t word) override;
  uint32_t ChooseDropMotion(const KV_REFERENCE& object, uint32_t word) override;
  void ReleaseObject(const KV_REFERENCE& object) override;
  // The first ready weapon or armor that accepts the modifier, or none.
  KV_REFERENCE FindModifierTarget(const KV_REFERENCE& modifier);
  // The objects of the backpack offered in a trade or a sale.
  void OfferInsert(const KV_REFERENCE& object);
  void OfferRemove(const KV_REFERENCE& object);
  void OfferClear();
  // The drop tables: 27 headings and 4 throw velocities.
  static constexpr int kDropAngles = 27;
  static constexpr int kDropMotions = 4;
  static const double kDropAngle[kDropAngles];
  static const VECTOR4D kDropMotion[kDropMotions];

  // Bulk units an object adds to a load: 1 unbuilt; a built weapon or armor its bulk plus that of
  // its resolved installed modifier; anything else built its bulk.
  static int32_t BulkOf(const KV_REFERENCE& object);
  // Recounts the load from the backpack and ready items (hoverboards free) plus one unit per
  // started 50 units of transium, and the movement value from the prototypes and the load.
  // Answers the items' share.
  int32_t BackpackLoad();
  // The load of what it carries and holds ready (hoverboards free) plus its transium in whole units
  // of 50: what BackpackLoad counts.
  int32_t LoadHeld() const;

  // --- data, in declared order ---
  KV_SET _backpack{this};
  KV_SET _ready_items{this};
  KV_SET _offered_items;  // offered in a pending trade or sale; never on the wire
  KV_REFERENCE _ready_gear;
  uint32_t _weapon_index = 0;
  uint32_t _gear_index = 0;
  uint32_t _ready_panel_until = 0;  // wall-clock seconds
  std::shared_ptr<void> _ready_panel_image;  // the "ready:" panel's picture, with its own deleter
  uint32_t _last_enter_time = 0;  // wall-clock seconds
  int32_t _bulk = 0;
  KV_OBJECT_ID _home_region;
  KV_OBJECT_ID _in_region;  // the region the avatar stands in (its home region is another id)
  uint32_t _transium = 0;
  // Kept from the wire and written back; not used otherwise. The extra set does not pass Clear on.
  KV_SET _extra_objects{this};
  std::string _extra_text;
  uint8_t _reading_packet = 0;  // 1 while DataIn reads the avatar's own fields
  // The avatar takes part in the playfield: set while the avatar is in the region, cleared when
  // the local player is killed. An inactive avatar does not fire.
  uint8_t _active = 0;
  std::string _name;  // the player's name, as other players see it
  float _bob_phase = 0.0f;
  double _ground_distance = 0.0;
  KV_REFERENCE _ground_object;
  uint8_t _move_forward = 0, _move_backward = 0, _turn_right = 0, _turn_left = 0, _strafe_right = 0,
          _strafe_left = 0;
  uint8_t _jumping = 0;
  uint8_t _knockback = 0;
  double _lean = 0.0;
  uint8_t _land_deed = 0;
  uint32_t _stat_values[6] = {0, 0, 0, 0, 0, 0};
  uint32_t _visitor_dollars = 0;
  uint8_t _newbie = 0;
  uint8_t _drop_newbie_on_teleport = 0;
  uint64_t _wire_stamp = 0;
  double _ground_ahead = 0.0, _ground_behind = 0.0, _ground_left = 0.0, _ground_right = 0.0;
  // The avatar's side of a running trade or sale, kept by the client's windows; never on the wire.
  uint8_t _trade_locked = 0;
  uint8_t _trade_accepted = 0;
  uint32_t _trade_transium_bid = 0;
  uint32_t _trade_dollar_bid = 0;
};

// The camera the local player drives: the scene camera's place, its view angles (pitch, heading,
// roll) and its frustum, as the player's camera routines set them for the display to take.
struct PLAYER_CAMERA {
  VECTOR4D position{0.0, 0.0, 0.0, 1.0};
  VECTOR4D orientation{0.0, 0.0, 0.0, 1.0};
  double pitch_velocity = 0.0;
  double near_distance = 0.0;
  double far_distance = 0.0;
  double field_of_view = 0.0;
};

// The avatar of the person at this client: it reads the movement keys into the move flags, runs
// its own motion, drives the camera by the command mode and tells the region server about its
// motion by dead reckoning: _reported_motion holds what the server was last told, and a message
// goes out only when the real motion has drifted from it.
class KV_PLAYER : public KV_AVATAR {
 public:
  KV_PLAYER();
  // Levels the body to the ground at once; on the first data the avatar's set-up, and the local
  // player's own body is hidden in the first-person view.
  void OnResolved() override;
  // The per-frame step: the avatar's step; while alive the input, camera and motion reports of the
  // command mode; the low-transium warnings.
  void Update(double seconds) override;
  // The key poll: move flags (opposites cancel), the jump request, the sniper zoom, the look keys.
  void PollMovementKeys(double seconds);
  // The motion integration of the avatar.
  void StepMotion(double seconds);
  // Message 4 on the first quiet frame, message 5 while the motion drifts from the reported one.
  void ReportMotion(double seconds);
  // Sets the auto-level request while on foot.
  void RequestAutoLevel();
  // The cameras of the command modes.
  void UpdateFirstPersonCamera(double seconds);
  void UpdateThirdPersonCamera(double seconds);
  // The third-person lean animations by the roll, while grounded.
  void UpdateLean();
  void PollCampInput(double seconds);
  void UpdateCampCamera(double seconds);
  // Placing a building: the build proxy follows the terrain point under the pointer, snapped to
  // the grid and settled on the terrain, and its placement box shows whether it fits.
  void TrackBuildProxy();
  // The camp camera's next position, limited to the playfield less 5000.
  virtual LIMITED_POSITION PredictCampCamera(double seconds);
  // The transium warnings of ordinary camps.
  void WarnLowTransium();
  // The world-edge warning: silent from 10000 inside the playfield's limit, louder towards it.
  void UpdateEdgeSound(double seconds);

  // The field of view of the key poll's zoom: current, default, least; the zoom state machine.
  static float current_fov, default_fov, minimum_fov;
  static int32_t zoom_state, last_zoom_state;
  static uint8_t zoom_key_held, attack_mode_key_held, auto_level_request;
  static uint8_t motion_history_index;
  // The camp view distance.
  static uint16_t camp_view_distance;
  // The camp camera's mouse look: the pitch change and the heading speed per poll, the command
  // mode to go back to, and the fog mode chosen at the first camp poll.
  static float camp_pitch_rate, camp_turn_rate;
  static int32_t camp_look_saved_mode;
  static bool camp_fog_chosen;
  static int32_t camp_fog_mode;

  PLAYER_CAMERA _camera;
  // The player's motion as the region server was last told it.
  PHYSICS _reported_motion;
  uint8_t _turn_animating = 1;
  float _quiet_time = 0.0f;
  float _last_look_pitch = 0.0f;
  int32_t _mouse_look_active = 0;
  // The pointer at the previous camp poll, interface units; -1 until the first.
  int32_t _last_mouse_x = -1;
  int32_t _last_mouse_y = -1;
  // The camp overview's pitch (unset until the first camp frame) and height.
  static constexpr float kCampPitchUnset = -9.999f;
  float _camp_pitch = kCampPitchUnset;
  float _camp_height = 16000.0f;
  float _camp_turn_input = 0.0f;
  uint64_t _low_warning_time = 0;
  uint64_t _depleted_warning_time = 0;
  std::unique_ptr<PLAYER_SOUND> _edge_sound;
};

// The contact filter that takes every touching body.
bool AcceptAnyContact(KV_JITTER* self, KV_JITTER* other);

// Another player's avatar: it takes no input and moves by the velocities that the region
// server's motion messages give it.
class KV_GHOST : public KV_AVATAR {
 public:
  // Only while active: the avatar's step, then, while it has hit points, its motion.
  void Update(double seconds) override;
  // On the first data only: joins the current region, the avatar's set-up, inactive, collision
  // body and scene object placed.
  void OnResolved() override;
  // Leaves the playfield (inactive, not built) and plays the death animation.
  void Destroy() override;
};
