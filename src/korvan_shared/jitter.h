#pragma once
// KV_JITTER: the base of every object on the playfield (avatars, buildings, rovers, items,
// projectiles, rocks). It carries the motion state, the collision body, the rules taken from the
// object's prototype, ownership and containment, hit points, sounds and the scene actor, and the
// operations that the object classes override. The operations keep one declaration order in
// every class; their defaults do nothing or answer result code 27.
//
// Wire form of the base (big-endian, 61 bytes): position, orientation and velocity as three
// float32 each, model u16, built u8, hit points u16, owner id, container id, embedded u8, built-in
// u8, corporation u8, group u8, cease-fire float32. Subclasses append their own fields.
#include <cstdint>
#include <string>
#include <vector>

#include "korvan_datatype/object_base.h"
#include "korvan_datatype/resolvable.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/result_code.h"

class ACTOR_BASE;
class AudioSoundHolder;
class KV_TEAM;
class KV_REGION;
class PROTOTYPE;
struct geMesh;

// A shot that the region server announces: the projectile's id, the aim (0, 0, 0, 1 for none)
// and the target.
struct FIRE_REQUEST {
  KV_OBJECT_ID projectile;
  VECTOR4D aim{0.0, 0.0, 0.0, 1.0};
  KV_OBJECT_ID target;
};

// One shot of a holder's own repeating fire: the target, the aim orientation, the muzzle the
// holder's firing logic chose (the shot takes the holder's own muzzle point) and a projectile id.
struct VOLLEY_REQUEST {
  KV_REFERENCE target;
  VECTOR4D aim{0.0, 0.0, 0.0, 1.0};
  VECTOR4D muzzle{0.0, 0.0, 0.0, 1.0};
  KV_OBJECT_ID projectile;
};

// Result codes of game operations (ERROR_GENERAL and the others in result_code.h).
constexpr uint8_t RESULT_OK = 0;

class KV_JITTER : public KV_RESOLVABLE, public PHYSICS, public OBSERVABLE {
 public:
  // Bytes of the base wire form.
  static constexpr int kWireSize = 61;
  // The model whose collision geometry every unbuilt object uses.
  static constexpr uint16_t kGenericModel = 999;
  static constexpr uint8_t kNoSound = 255;
  // The sound effect of a loose object landing on the terrain.
  static constexpr int kLandingSound = 63;

  KV_JITTER();
  // Unlinks and clears the collision body, deletes the actor, lets the sounds go.
  ~KV_JITTER() override;

  using KV_RESOLVABLE::HandleEvent;
  // A data event is one word of the server about the object: read alone (no message's records
  // being read), the place its data names is settled once it has resolved (HELD_OBJECTS).
  bool HandleEvent(int kind, PACKET& packet, PACKET& reply) override;

  // --- operations 0 to 19 of the object base, as the playfield object defines them ---
  // The per-frame step of an object lying in the current region: building, terrain following,
  // hovering and spinning of loose items, then the paddock spin or the physics step.
  void Update(double seconds) override;
  // Poses the actor of an object lying in a region, then UpdateSceneLod.
  void UpdateGraphics() override;
  // Ends a dismantle: unbuilt, on the terrain, out of its paddock. The word is not read.
  void FinishDismantle(intptr_t word) override;
  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // Lets go of every observer of the object.
  void Clear() override { OBSERVABLE::DetachAll(); }
  void DropReferences() override { paddock = nullptr; }
  void Print(std::string& text) override;
  void AddContent(const KV_OBJECT_ID& id) override;
  void AddSecondaryContent(const KV_OBJECT_ID& id) override;
  void OnResolved() override { BindPrototype(); }

  // --- operations 20 onwards ---
  virtual void Build(double seconds);
  virtual void Dismantle(double seconds);
  virtual uint8_t RoverOperation(intptr_t) { return ERROR_GENERAL; }
  virtual uint8_t BuildObject(const KV_REFERENCE&) { return ERROR_GENERAL; }
  virtual uint8_t DismantleObject(const KV_REFERENCE&) { return ERROR_GENERAL; }
  virtual void Destroy() { FinishDismantle(0); }
  virtual uint8_t CanContain(const KV_REFERENCE&, intptr_t) { return ERROR_GENERAL; }
  // Whether that much transium fits: 0, or 5 with a log line (holders that carry transium).
  virtual uint8_t CanContainTransium(uint32_t) { return ERROR_GENERAL; }
  virtual uint8_t contain(const KV_REFERENCE&) { return ERROR_GENERAL; }
  virtual uint8_t ContainAndNotify(const KV_REFERENCE&) { return ERROR_GENERAL; }
  virtual void Uncontain(const KV_REFERENCE&) {}
  virtual void InsertSecondaryContent(const KV_REFERENCE& item);
  virtual void EraseSecondaryContent(const KV_REFERENCE& item);
  // The member after `item` in set order; the first member for an empty reference; empty after
  // the last member, for a non-member, or without a secondary set.
  virtual KV_REFERENCE NextSecondaryContent(const KV_REFERENCE& item);
  virtual uint8_t CanEmbed(const KV_REFERENCE&, intptr_t) { return ERROR_GENERAL; }
  // Whether the item may join one of this holder's sets at all: not the holder itself, nothing
  // that holds it, nothing that would nest deeper than any holder does (HOLDER_CHECK; a refusal is
  // logged). Every operation that puts an item into a holder asks it first, whatever the message.
  bool MayTake(const KV_REFERENCE& item) const;
  // 0 when an installed object may be taken out of its holder: the screens' and the avatar's name
  // for the object's own CanUnembed, which weapons, armor and modifiers refine.
  uint8_t CheckPlacement() { return CanUnembed(); }
  // 0 when the object can take that much transium.
  virtual uint8_t CanAddTransium(uint16_t) { return ERROR_GENERAL; }
  // A player's: 0 when the item may become his active weapon or armor, or go back into his
  // backpack: the screens' names for the holder's own CanReady and CanUnready.
  uint8_t CanReadyItem(const KV_REFERENCE& item) { return CanReady(item); }
  uint8_t CanUnreadyItem(const KV_REFERENCE& item) { return CanUnready(item); }
  // Installs the item in this host; a modifier already installed goes back to the host's holder.
  virtual uint8_t Embed(const KV_REFERENCE& item);
  virtual uint8_t EmbedAndNotify(const KV_REFERENCE& item);
  virtual void OnEmbedded(const KV_REFERENCE&) {}
  virtual void OnUnembedded(const KV_REFERENCE&) {}
  virtual uint8_t RemoveContent(const KV_REFERENCE& item);
  virtual uint8_t RemoveContentAndNotify(const KV_REFERENCE& item);
  // The server's word that the item is elsewhere now (a record of it naming another holder, or
  // another of this holder's sets): it goes from whichever of this holder's sets list it, and what
  // it added to the holder on entering goes with it. Nothing is refused; observers are told.
  virtual void LetGo(const KV_REFERENCE& item);
  // Takes the item in as the server's word has it lie here: among what it installs (`installed`,
  // its primary set) or among what it carries or stores, without the installing and load tests
  // (its own list names the item there, or it held the item a moment ago and the move it let go of
  // the item for was refused). Only the holder check refuses. A resolved item enters as the
  // holder's own entry has it (it mounts, becomes the holder's); one not yet resolved only joins
  // the set, and mounts once it resolves there. 0 when it holds the item.
  virtual uint8_t Admit(const KV_REFERENCE& item, bool installed);
  // The holder's figures counted again from what it holds: its load, and what its installed items
  // add to it. Nothing in an object that holds nothing.
  virtual void RecountHeld() {}
  // Its load alone counted again from what it holds (a held object's build changed).
  virtual void RecountLoad() { RecountHeld(); }
  // An object came into it or went: while a message is read, its figures are counted again once,
  // at the message's end (true: the holder changes its load by what came or went meanwhile, so that
  // the tests of the message's later moves see it, and a message listing many objects costs no
  // more than reading them); otherwise (false) the holder counts them again at once.
  bool CountsWhenSettled();
  // What lies in it is its owner's: an object in one of its sets takes the owner and corporation
  // its entry gives it (with what is installed in it, for a rover or an avatar), whichever route
  // the object took there and whatever its own record said. A mere host of installed items hands
  // on its own owner and corporation while it lies in a holder (as that holder's entry gave them
  // to what it installs); on the ground, what it installs keeps its own.
  virtual void OwnHeld(KV_JITTER& object);
  // Embed's installing, its tests passed: the item joins the primary set and is embedded (a
  // modifier mounts, an item's modifiers pass their shares on to this holder); the observers are
  // told when `notify` is set.
  void FitContent(const KV_REFERENCE& item, bool notify);
  // RemoveContent's removal, its checks passed: the item is unembedded and leaves the primary set.
  void TakeOut(const KV_REFERENCE& item);
  virtual void InsertContent(const KV_REFERENCE& item);
  virtual void EraseContent(const KV_REFERENCE& item);
  virtual uint8_t CanUnembed();
  // The ready tests and moves of holders with a backpack: an item of the carried set made ready
  // and back, and a carried built object unbuilt.
  virtual uint8_t CanReady(const KV_REFERENCE&) { return ERROR_GENERAL; }
  virtual uint8_t CanUnready(const KV_REFERENCE&) { return ERROR_GENERAL; }
  virtual void Ready(const KV_REFERENCE&) {}
  virtual void Unready(const KV_REFERENCE&) {}
  virtual void Unbuild(const KV_REFERENCE&) {}
  // Takes the reference it is given and lets it go.
  virtual void DismantleContent(KV_REFERENCE item, intptr_t);
  // Putting a held object into the world: thrown with a drop motion word (the angle index in the
  // low 16 bits, the motion index in the high 16), the word chosen (0: at random; the answer is
  // the word used, 0 when refused), or set down beside the holder.
  virtual void DropObject(const KV_REFERENCE&, uint32_t) {}
  virtual uint32_t ChooseDropMotion(const KV_REFERENCE&, uint32_t) { return 0; }
  virtual void ReleaseObject(const KV_REFERENCE&) {}
  virtual void ClearChanged() { changed = 0; }
  virtual void MarkChanged() { changed = 1; }
  // The maintained flag of an item that a holder keeps ready (and of its installed modifier).
  virtual void Maintain() { maintained = 1; }
  virtual void Unmaintain() { maintained = 0; }
  // Whether what it installs is maintained, with the modifier installed on such an item (an avatar's
  // ready items, a rover's installed ones): as it takes an item, and as an item it lists resolves.
  virtual bool MaintainsInstalled() const { return false; }
  // Refills the collision body from the prototype's geometry (built) or the generic geometry
  // (unbuilt) and recomputes height and radius; true when the body has a box.
  virtual bool LoadCollision();
  // Height and radius from the body's bounds (0 for an empty body); true when it has a box.
  bool MeasureBody();
  // The holder pays: its UseTransium at this object's burn rate.
  virtual uint8_t UseTransium(int32_t amount);
  virtual uint8_t SpendTransium(int32_t) { return ERROR_GENERAL; }
  virtual int32_t GetTransium() { return 0; }
  virtual int32_t GetTransiumSpace() { return 0; }
  virtual void SetTransium(int32_t) {}
  virtual uint8_t AddTransium(int32_t) { return ERROR_GENERAL; }
  // The first resolved member of the primary set of that object type.
  virtual KV_REFERENCE FindContentOfType(uint16_t type);
  virtual KV_REFERENCE GetWeapon() { return FindContentOfType(OBJECT_TYPE_WEAPON); }
  virtual KV_REFERENCE GetArmor() { return FindContentOfType(OBJECT_TYPE_ARMOR); }
  virtual KV_REFERENCE GetModifier() { return FindContentOfType(OBJECT_TYPE_MODIFIER); }
  virtual float GetRadius() { return 0.0f; }
  virtual void Unmount() { mounted = 0; }
  virtual void Mount() { mounted = 1; }
  // Transium between the holder and the region's storage; the amount moved comes back in `amount`.
  virtual uint8_t SuckTransium(uint32_t& /*amount*/) { return ERROR_GENERAL; }
  virtual uint8_t UnSuckTransium(uint32_t& /*amount*/) { return ERROR_GENERAL; }
  // Buildings and rovers stop firing on their own and fire again; the base does nothing.
  virtual void CeaseFire(float) {}
  virtual void FireAtWill() {}
  // Lets the trigger go; the local player tells the region server. A hit-scan weapon released
  // before its first shot keeps firing until the next release (unless forced).
  virtual void ReleaseTrigger(bool force);
  // Holds the trigger; the local player's first pull tells the region server.
  virtual void PullTrigger();
  virtual void SetPositionExtra(double value) { positionExtra = value; }
  virtual double GetPositionExtra() { return positionExtra; }
  virtual uint8_t GetGroup() { return group; }
  virtual void SetGroup(uint8_t value) { group = value; }
  // The prototype's "name"; nothing without one.
  virtual void GetName(std::string& name);
  virtual void AdjustBulk(int8_t) {}
  virtual int32_t GetBulk() { return 0; }
  virtual float GetHeight() { return height; }
  virtual float GetBuildHeight() { return GetHeight() + 100.0f; }
  virtual bool CanSpin() { return true; }
  // A shot the region server announced: the local player's objects pay for it, the weapon fires
  // one projectile from the muzzle.
  virtual void Fire(const FIRE_REQUEST& request);
  // One shot of the holder's own repeating fire: a volley from the muzzle with a looping sound.
  virtual void FireEffect(const VOLLEY_REQUEST& request);
  virtual KV_SET* GetContentSet() { return nullptr; }
  virtual KV_SET* GetSecondaryContentSet() { return nullptr; }
  // Adds one box per mesh with polygons below `mesh` (its bounding box in the model's frame).
  virtual void BuildCollisionFromModel(geMesh* mesh);
  virtual void Unused90() {}

  // --- the frame's step of what holders hold ---
  // One frame of the per-frame steps: the outermost step open (the region's, or that of a holder
  // stepped on its own) makes a new frame, the steps within it belong to that frame.
  class STEP_FRAME {
   public:
    STEP_FRAME();
    ~STEP_FRAME();
    STEP_FRAME(const STEP_FRAME&) = delete;
    STEP_FRAME& operator=(const STEP_FRAME&) = delete;
  };
  // The step of an object a holder holds (Update), unless it has been stepped in this frame: an
  // object that many holders list (server data) is stepped once a frame however many list it, so
  // that a frame costs what the world's objects are.
  void StepOnce(double seconds);

  // --- motion: the collision-aware step of loose objects ---
  // Moves the object toward the target as far as its collision body may go, and reports the
  // contact. A body that is in no collision context meets nothing and the object goes all the way.
  void SweepTo(const VECTOR4D& target, CONTACT* contact);
  // Answers the collision body hit last during the step (as a pointer value), or 0.
  intptr_t Integrate(double dt) override;
  COLLISION_BODY* IntegrateStep(double dt) { return reinterpret_cast<COLLISION_BODY*>(Integrate(dt)); }
  // The collision filter of playfield objects: whether `other` blocks `self`.
  static bool ShouldCollideWith(KV_JITTER* self, KV_JITTER* other);

  // --- firing ---
  // The aim with its first two components disturbed by the combined accuracy (own + weapon's).
  VECTOR4D ComputeAimError(const VECTOR4D& aim);
  // Whether a shot from start to end is free or ends in the target (projectiles and the shooter
  // itself are not in the way).
  bool CheckLineOfFire(const VECTOR4D& start, const VECTOR4D& end, const KV_REFERENCE& target);
  // Whether the other object is an enemy: never an item or a projectile, never an object of the
  // same owner, otherwise one of another corporation.
  bool IsHostileTo(const KV_REFERENCE& other);
  bool IsHostile(const KV_JITTER* other) const;
  // The muzzle of a shot: the position raised by the collision height, or the actor's muzzle
  // point when its model has one.
  VECTOR4D MuzzlePosition();

  // --- prototype binding, the default on-resolved step ---
  void BindPrototype();

  // --- building and the per-frame step ---
  // The prototype's build time in seconds; 0 without a prototype.
  uint32_t GetBuildTime() const;
  // The prototype's height offset; 0 without a prototype.
  double GetHeightOffset() const;
  // The terrain height under a point of the current region; false while no terrain is loaded.
  bool FindTerrainHeight(double x, double y, double* height) const;
  // The terrain height under a point, 0 while no terrain is loaded.
  double TerrainHeight(double x, double y) const;
  // Whether the object lies directly in the current region.
  bool InCurrentRegion() const;
  // The sound half of UpdateGraphics: moves the sounds and lets the actor choose its level of
  // detail from its distance to the local player.
  void UpdateSceneLod();
  // Shows the built (prototype) or unbuilt (generic) model and restarts the continuous sound.
  void RefreshModel(uint8_t built);
  // Lets the sounds go and takes the sound numbers of the prototype again (when there is one).
  void ReloadSounds();
  // Files the collision body in the current collision context at the object's position.
  void PlaceCollisionBody();
  // An item that comes to lie in a region: on the terrain, with the model of its state, posed and
  // with its collision body in the collision context.
  void PlaceOnPlayfield();

  // --- where the object lies, and the one way it goes from place to place ---
  // A place an object lies in: nowhere (no holder), the current region's ground (the region's id),
  // or a set of a holder: among what it installs (its primary set) or what it carries or stores.
  struct PLACE {
    KV_OBJECT_ID holder;
    bool installed = false;
    bool IsNowhere() const { return holder.IsEmpty(); }
    bool operator==(const PLACE& other) const { return holder == other.holder && installed == other.installed; }
  };
  // How the holder of a new place takes the object: by its own rules (a record naming it, a
  // pick-up, a transfer), or as its own list names it (only the holder check refuses, Admit).
  enum class ENTRY : uint8_t { kByRules, kAsListed };
  // Where the object lies now, read from the sets that list it: the current region's ground, a
  // holder's installed or other set, or nowhere.
  PLACE PlaceNow() const;
  // The current region's ground.
  PLACE Ground() const;
  // The holder the object lies in now: none on the ground or nowhere.
  KV_REFERENCE HolderNow() const;
  // The holders it lies in, the nearest first, no deeper than any holding reaches.
  std::vector<KV_REFERENCE> HoldersAbove() const;
  // Whether it lies within `holder`, directly or below other holders.
  bool LiesWithin(const KV_JITTER& holder) const;
  // The one way an object goes to another place. The holder it lies in lets it go (with what it
  // added there), the new place takes it (the ground always; a holder by its rules or as listed),
  // and the ground it lay on lets it go only once the holder has it. Refused (an avatar, which
  // stands in the region whatever is named; an absent holder, or one that is not resolved for a
  // move by the rules; one that would hold itself; the holder's own checks), it goes
  // back where it was, taken back as it lay there, the refusal logged when `log_refusal`; should its
  // holder not take it back, it lies on the ground beside it. Its container, installed flag, world
  // presence and values then follow the place it ends in (FollowPlace), and the holders' figures
  // are counted again. 0 when it lies in the place, else the refusal's code.
  uint8_t MoveTo(const PLACE& place, ENTRY entry, bool notify = true, bool log_refusal = true);
  // Its container and installed flag name the place it lies in; held or nowhere, nothing of it
  // stands in the world (LeaveWorld); on the ground, `fresh` (it came there, or resolved there) has
  // it take its place there (StandOnGround); an armor's or modifier's values are on the host that
  // installs it and on none other; the shares of what is installed in it follow it.
  void FollowPlace(bool fresh);
  // Resolved in a resolved holder, it is that holder's own as the holder's entry makes it (OwnHeld).
  void FollowOwner();
  // Installed in `holder` and come there (or resolved there): maintained when the holder maintains
  // what it installs, or when the holder is an item installed and maintained there, with its own
  // installed modifier; whatever came first, the holder's list or the object's record.
  void KeepMaintained(KV_JITTER& holder);
  // Thrown onto the ground by the holder that let it go (a drop, a release): it follows its place
  // there, flying as thrown; a built building does not fly, it stands where it lands.
  void Landed();
  // Removed by the server with its contents released (a message 6's root): whatever it still
  // holds goes onto the ground where it stood (where the outermost holder it lies in stands),
  // each object as a move of its own, never lost with it.
  void ReleaseHeld();
  // The holder it lies in counts its figures again (its build changed there).
  void RecountHolder();
  // Whether its own record names its place (items, buildings, rovers, avatars); other objects keep
  // the place the client gives them.
  virtual bool TakesPlaceByRecord() const { return false; }
  // The holder its record names takes it by its own rules: installed (Embed) or carried (contain),
  // the observers told when `notify` is set. 0 when taken, else the refusal's code.
  virtual uint8_t EnterNamedHolder(KV_JITTER& holder, bool installed, bool notify);
  // Whether the holder's observers are told when it enters the holder its record names (a weapon,
  // an armor); other objects go in quietly.
  virtual bool NotifiesOnEntry() const { return false; }
  // What its resolution does once the place it resolved into is settled; nothing here.
  virtual void OnPlaceSettled() {}
  // Its resolution is read: its place follows from the server's last word about it, at the end of
  // the message being read (HELD_OBJECTS), or at once when none is.
  void SettleOwnPlace();
  // Whether one of the holder's held sets lists this object.
  bool HeldBy(const KV_JITTER& holder) const;
  // Whether the host lists this object among its installed items (its primary content set): the
  // only place where an item's values count on it.
  bool EquippedOn(KV_JITTER& host) const;
  // The end of a move of an item between this holder's own sets (readying it, putting it back), the
  // item already out of the set it lay in (installed there when `was_installed`): `taker` (this
  // holder, or what it installs a modifier on) answered `result`. An item the taker refused, or
  // does not hold for all its answer, comes back where it was (Admit), the refusal logged, rather
  // than lying in no set. 0 when the taker has it, else the refusal's code.
  uint8_t EndOwnMove(const KV_REFERENCE& item, const KV_JITTER& taker, uint8_t result, bool was_installed);
  // Taken out of the world (into a holder, or nowhere): nothing of the object stands there any more.
  // Here its collision body is unfiled; a class that takes more when it stands (a building's
  // squares, model and role) gives that back.
  virtual void LeaveWorld() { body.Unfile(); }
  // Come to stand on the current region's ground, or resolved there: it takes its place there. An
  // item lies on the terrain with its model and collision body (PlaceOnPlayfield); a building and
  // a rover stand as their own kind does.
  virtual void StandOnGround();
  // Whether the object's container names a holder: an object, not a region and not nowhere.
  bool NamesHolder() const;
  // Whether objects lie in that held set of this object (a list the client only keeps for the
  // server is none).
  virtual bool IsPlace(const KV_SET& set) const {
    (void)set;
    return true;
  }

  // --- graphics ---
  // Replaces the actor with a new one of the model; answers it, or null.
  ACTOR_BASE* InitGraphics(const char* model);
  ACTOR_BASE* LoadStaticModel();
  ACTOR_BASE* LoadGenericModel();
  std::string GetStaticModelName() const;
  // Deletes the actor; answers 1 when there was one.
  int ReleaseSceneObject();
  // Copies the pose into the actor and updates it; false without an actor.
  bool SyncSceneObject();
  bool SetScenePose(const VECTOR4D& newPosition, const VECTOR4D& newOrientation);
  void KillEffects();
  void SetActorVisible(uint8_t flag);
  ACTOR_BASE* SetActorTranslucent(uint8_t flag);
  ACTOR_BASE* GetActor() const { return actor; }

  // --- sounds (the host's sound code; silent without it) ---
  int StartSound(uint8_t kind, KV_JITTER* source = nullptr);
  // Starts the continuous sound when the object has one (an object entering the region).
  void ActivateAudio();
  void StopSound(uint8_t kind);
  void StopAllSounds();
  void UpdateSounds();

  // --- accessors and notifying setters (each a no-op when the value is unchanged) ---
  const KV_OBJECT_ID& GetContainerId() const { return _Container; }
  const KV_OBJECT_ID& GetOwnerId() const { return _Owner; }
  uint16_t GetModelId() const { return _Model; }
  uint16_t GetHitPoints() const { return _HitPoints; }
  uint16_t GetMaxHitPoints() const { return hitPointsMax; }
  PROTOTYPE* GetPrototype() const { return prototype; }
  bool IsBuilt() const { return built_in != 0; }
  void SetContainerId(const KV_OBJECT_ID& id);
  void SetOwnerId(const KV_OBJECT_ID& id);
  void SetBuilt(uint8_t flag);
  void SetEmbeddedIn(uint8_t flag);
  void SetBuiltinIn(uint8_t flag);
  void SetAccuracy(int8_t value);
  void SetPendingTransaction(uint8_t value);
  // SetContainerId, then marks the object changed.
  void SetContainer(const KV_OBJECT_ID& id);
  // Adds (or takes) hit points, at most the maximum and never below 0.
  void AddHitPoints(int16_t amount);
  // Changes the maximum by any amount a 16-bit value can add or take (a modifier's whole 65,535
  // included), kept within 0 and 65,535, and keeps the share of hit points; never revives an object
  // at 0.
  void AdjustMaxHitPoints(int32_t amount);

  // The object with `id` in this object's dictionary, or an empty reference.
  KV_REFERENCE FindObject(const KV_OBJECT_ID& id) const;

  // --- data ---
  COLLISION_BODY body{this};
  uint16_t damage = 0;
  int16_t min_damage = 0;
  uint16_t movement = 0;
  uint8_t sneak = 0;
  KV_OBJECT_ID _Container;
  KV_OBJECT_ID _Owner;
  uint16_t _Model = 0;
  int8_t accuracy = 0;
  uint8_t bulk = 0;
  uint8_t firmpoints = 0;
  uint8_t knockback = 0;
  uint16_t range = 0;
  uint16_t scan = 0;
  uint8_t built_in = 0;
  uint8_t embedded_in = 0;
  uint8_t builtin_in = 0;
  uint16_t _HitPoints = 0;
  uint16_t hitPointsMax = 0;
  uint8_t transaction = 0;
  uint8_t _Corporation = 0;
  uint8_t classByte = 0;
  uint8_t transiumBurnRate = 0;
  uint8_t hitscan = 0;
  uint8_t invincible = 0;
  uint16_t fireRate = 0;
  float buildTimer = 0.0f;
  KV_REFERENCE paddock;
  KV_TEAM* team = nullptr;  // the transium group; never set in the client
  float height = 0.0f;
  float radius = 0.0f;
  uint8_t triggerHeld = 0;
  uint8_t firing = 0;
  double positionExtra = 0.0;
  int32_t shots = 0;
  float _cease_fire = 0.0f;
  uint8_t group = 0;
  float hoverOffset = 0.0f;
  PROTOTYPE* prototype = nullptr;
  uint8_t mounted = 0;
  // While mounted: the host its values went to (or wait for), whatever its container says since.
  KV_OBJECT_ID mountedOn;
  uint8_t changed = 0;
  uint8_t maintained = 0;
  ACTOR_BASE* actor = nullptr;
  uint8_t soundIds[3] = {kNoSound, kNoSound, kNoSound};  // activate, continuous, explode
  AudioSoundHolder* sounds = nullptr;                     // kept by the host's sound code
  uint32_t stepped_in_frame = 0;                          // the frame of the last StepOnce

 public:
  // 1 while the object is in the client's selection; a client-only byte, never on the wire.
  // Changed through Store, so that the scene's selection marks follow it.
  uint8_t _selected = 0;

  // Stores the value and notifies the observers when it differs. Items and holders use it on each
  // other's fields.
  template <typename T, typename V>
  void Store(T& field, V value) {
    const T next = static_cast<T>(value);
    if (field == next) return;
    field = next;
    Notify();
  }
};

// The playfield object behind a reference, or null.
inline KV_JITTER* AsJitter(const KV_REFERENCE& reference) { return dynamic_cast<KV_JITTER*>(reference.Get()); }
// The playfield object behind a reference when it is resolved, or null.
inline KV_JITTER* Resolved(const KV_REFERENCE& reference) {
  return reference.GetState() == KV_OBJECT_BASE::kResolved ? AsJitter(reference) : nullptr;
}
// Whether an item of the type adds values to the host it is mounted on (armor and modifiers), which
// it takes back when it leaves.
inline bool AddsValues(uint16_t type) { return type == OBJECT_TYPE_ARMOR || type == OBJECT_TYPE_MODIFIER; }
// An item that comes to lie loose in the region: owned and held by the region, neither embedded
// nor built, with the unbuilt model, resolved afresh on the ground and taken into the region's set.
void LayLooseInRegion(const KV_REFERENCE& item, const KV_REFERENCE& region);
// Passes the collector on to CollectUnresolved of every member of the set (holders' CollectContents), as
// one step of a KV_SET::WALK: each set once in the walk from the outermost set down.
void CollectUnresolvedOf(const KV_SET& set, KV_SET& collector);
