/*
 * Gives a world object its wire record, prototype values, hit points, sounds, collision body and
 * falling motion. DataIn fills the fields from a packet but leaves the object's place to
 * HELD_OBJECTS, which HandleEvent opens around each event. BindPrototype then copies the model's
 * figures and makes the object resolved; state_ thus tells first data from later data, and decides
 * when player ids become ghost ids. Integrate moves the object through SweepTo, whose contacts are
 * filtered by ShouldCollideWith, against the body that LoadCollision or BuildCollisionFromModel
 * filled.
 */
#include "korvan_shared/jitter.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/context.h"
#include "korvan_shared/engine_mesh.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/jitter_sound.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {


// "%lg" of each component, separated by ", ".
std::string Components(const VECTOR4D& v) {
  // Six significant digits make at most 13 characters a number, so four with their separators fit;
  // snprintf would cut a longer text, not overrun.
  char text[128];
  std::snprintf(text, sizeof text, "%lg, %lg, %lg, %lg", v.x, v.y, v.z, v.w);
  return text;
}

std::string Float(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lg", value);
  return text;
}

bool IsKnownType(uint16_t type) {
  return type <= OBJECT_TYPE_ROCK || type == OBJECT_TYPE_LOCAL || type == OBJECT_TYPE_INVALID;
}

// A player id that is not the local player's names another player's avatar, which this client
// holds as a ghost: the same number and tag with type 12.
KV_OBJECT_ID GhostOf(const KV_OBJECT_ID& id) {
  // Ids of other types pass unchanged, ghosts among them, so it does no harm to convert an id that
  // was converted before.
  if (id.GetType() != OBJECT_TYPE_PLAYER || id == local_player.GetId()) return id;
  return KV_OBJECT_ID(OBJECT_TYPE_GHOST, id.number, id.GetTag());
}

// Writes `out` only once all three floats are read. The wire carries no w; it is set to 1, the
// value AtRest expects of a velocity.
bool ReadVector(PACKET& packet, VECTOR4D* out) {
  float v[3];
  for (float& f : v)
    if (!packet.GetFloat(f)) return false;
  *out = VECTOR4D(v[0], v[1], v[2], 1.0);
  return true;
}

void WriteVector(PACKET& packet, const VECTOR4D& v) {
  packet.PutFloat(static_cast<float>(v.x)).PutFloat(static_cast<float>(v.y)).PutFloat(static_cast<float>(v.z));
}

// An id of a data message: refused (logged) when its type is none the client knows.
bool ReadKnownId(PACKET& packet, KV_OBJECT_ID* id) {
  // Read into a local first, so the caller's id keeps its value when the packet runs short or the
  // type is unknown.
  KV_OBJECT_ID read;
  if (!ReadId(packet, &read)) return false;
  if (!IsKnownType(read.GetType())) {
    KERNEL_LOG("ERROR: object data names an id of unknown type " << read.GetType());
    return false;
  }
  *id = read;
  return true;
}

// A velocity at rest is (0, 0, 0, 1), as ReadVector and a landing in Integrate leave it; with w at
// 0 the object would count as moving.
bool AtRest(const KV_JITTER* object) {
  const VECTOR4D& v = object->velocity;
  return v.x == 0.0 && v.y == 0.0 && v.z == 0.0 && v.w == 1.0;
}

}  // namespace

KV_JITTER::KV_JITTER() = default;

// The sounds are stopped before they are deleted, and both while the object still exists, because
// the sound player is handed the object itself.
KV_JITTER::~KV_JITTER() {
  body.Clear();
  ReleaseSceneObject();
  if (JITTER_SOUNDS* s = GetJitterSounds()) {
    s->StopAllSounds(*this);
    s->DeleteSounds(*this);
  }
}

bool KV_JITTER::HandleEvent(int kind, PACKET& packet, PACKET& reply) {
  // Lives until the base class has handled the event, so DataIn finds a set open and the object's
  // place is settled on return. Inside a larger message the outer set stays in charge and this one
  // adds nothing.
  const HELD_OBJECTS alone;
  return KV_RESOLVABLE::HandleEvent(kind, packet, reply);
}

// ---------------------------------------------------------------------------------------------
// Wire form

bool KV_JITTER::DataIn(PACKET& packet) {
  // The vectors go straight into the object, so a record that fails further on has already
  // replaced what was read before it.
  if (!ReadVector(packet, &position) || !ReadVector(packet, &orientation) || !ReadVector(packet, &velocity))
    return false;
  // The flags wait in locals until the whole record is read: their setters can recount loads, and
  // standsAnew needs the old built state to compare with.
  uint8_t built = 0, embedded = 0, builtin = 0, groupRead = 0;
  KV_OBJECT_ID owner, container;
  if (!packet.GetShort(_Model) || !packet.GetByte(built) || !packet.GetShort(_HitPoints)) return false;
  if (!ReadKnownId(packet, &owner)) return false;
  // Later data of a resolved object keeps other players' ids as ghosts, as the first data made
  // them, so that the owner does not change from one update to the next.
  _Owner = state_ == kResolved ? GhostOf(owner) : owner;
  if (!ReadKnownId(packet, &container)) return false;
  if (!packet.GetByte(embedded) || !packet.GetByte(builtin) || !packet.GetByte(_Corporation) ||
      !packet.GetByte(groupRead) || !packet.GetFloat(_cease_fire))
    return false;
  // Where the object goes is settled once the message is read, from the server's last word about
  // it (HELD_OBJECTS); its data here changes no place.
  _Container = state_ == kResolved ? GhostOf(container) : container;

  // A model of 0 is only logged here and the record still takes effect, but BindPrototype refuses
  // such an object, so it cannot resolve through it.
  if (_Model == 0) {
    KERNEL_LOG("ERROR: Invalid model ID on DataIn: " << _Model << " Owner: " << _Owner << " Container: "
                                                     << _Container);
    KERNEL_LOG("DUMP: position:\t\t" << Components(position));
    KERNEL_LOG("DUMP: orientation:\t" << Components(orientation));
    KERNEL_LOG("DUMP: veloctiy:\t\t" << Components(velocity));
    KERNEL_LOG("DUMP: _Model:\t\t\t" << unsigned{_Model});
    KERNEL_LOG("DUMP: built_in:\t\t" << unsigned{built});
    KERNEL_LOG("DUMP: _HitPoints:\t\t" << unsigned{_HitPoints});
    KERNEL_LOG("DUMP: _Owner:\t\t\t" << _Owner);
    KERNEL_LOG("DUMP: _Container:\t\t" << _Container);
    KERNEL_LOG("DUMP: embedded_in:\t" << unsigned{embedded});
    KERNEL_LOG("DUMP: builtin_in:\t\t" << unsigned{builtin});
    KERNEL_LOG("DUMP: _Corporation:\t" << unsigned{_Corporation});
    KERNEL_LOG("DUMP: group:\t\t\t" << unsigned{groupRead});
    KERNEL_LOG("DUMP: _cease_fire:\t" << Float(_cease_fire));
  }

  SetEmbeddedIn(embedded != 0);
  // Must be worked out before SetBuilt overwrites the old flag. A resolved, unbuilt object whose
  // record says built gives true; an object not yet resolved gives false whatever the record says.
  const bool standsAnew = state_ == kResolved && (built != 0) != IsBuilt();
  SetBuilt(built != 0);
  SetBuiltinIn(builtin != 0);
  SetGroup(groupRead);
  ClearChanged();
  // The place its data names is one word of the message being read.
  if (HELD_OBJECTS::Open() && TakesPlaceByRecord()) HELD_OBJECTS::NoteRecord(*this, false, standsAnew);
  return true;
}

// The order and widths must match DataIn field by field, since the record carries no field names.
// Vectors go out as three floats, so double precision and w are lost.
void KV_JITTER::DataOut(PACKET& packet) {
  WriteVector(packet, position);
  WriteVector(packet, orientation);
  WriteVector(packet, velocity);
  packet.PutShort(_Model).PutByte(built_in ? 1 : 0).PutShort(_HitPoints);
  WriteId(packet, _Owner);
  WriteId(packet, _Container);
  packet.PutByte(embedded_in ? 1 : 0).PutByte(builtin_in ? 1 : 0).PutByte(_Corporation).PutByte(GetGroup());
  packet.PutFloat(_cease_fire);
  if (_Model == 0)
    KERNEL_LOG("ERROR: Invalid model ID on DataOut: " << _Model << " Owner: " << _Owner << " Container: "
                                                      << _Container);
}

// Appends to the text and keeps what is there; BindPrototype relies on this for its prefix.
void KV_JITTER::Print(std::string& text) {
  char numbers[64];
  text += "JITTER: { POSITION: <" + Components(position) + "> ORIENTATION: <" + Components(orientation) +
          "> MODEL: ";
  std::snprintf(numbers, sizeof numbers, "%u", unsigned{_Model});
  text += numbers;
  text += built_in ? " BUILT: true HP: " : " BUILT: false HP: ";
  std::snprintf(numbers, sizeof numbers, "%u", unsigned{_HitPoints});
  text += numbers;
  text += " }";
}

// Leaves `name` as the caller set it when there is no prototype or it has no name.
void KV_JITTER::GetName(std::string& name) {
  if (!prototype) return;
  if (const char* value = prototype->Get("name")) name = value;
}

// ---------------------------------------------------------------------------------------------
// Prototype binding

void KV_JITTER::BindPrototype() {
  // Binding twice would put the prototype's plain figures over the current ones, so a resolved
  // object is left alone until its state changes.
  if (state_ == kResolved) return;
  if (_Model == 0) {
    std::string description = "KV_REFERENCE: ";
    Print(description);
    KERNEL_LOG("JITTER: Prototype: " << _Model << " missing in prototype.tcl. Jitter: " << description
                                     << " Owner: " << _Owner << " Container: " << _Container);
    return;
  }
  // A model without a prototype is logged, yet the object still resolves below. Code that uses
  // `prototype` on a resolved object must therefore check it for null.
  prototype = FindPrototype(_Model);
  if (!prototype) {
    KERNEL_LOG("ASSERT FAILED: " << "_proto" << " - " << "PROTOTYPE: " << _Model << " MISSING IN prototype.tcl.");
  } else {
    // These stores replace the totals with the model's base values, which is why mounted modifiers
    // and armor are counted again after them and not before.
    const PROTOTYPE& p = *prototype;
    Store(bulk, p.bulk);
    Store(scan, p.scan);
    Store(firmpoints, p.firmpoints);
    Store(movement, p.movement);
    Store(damage, p.damage);
    Store(min_damage, p.min_damage);
    Store(knockback, p.knockback);
    Store(range, p.range);
    Store(accuracy, p.accuracy);
    Store(sneak, p.sneak);
    Store(hitPointsMax, p.hit_points_max);
    Store(classByte, p.class_bits);
    Store(hitscan, p.hitscan != 0 ? 1 : 0);
    Store(invincible, p.invincible);
    Store(transiumBurnRate, p.transium_burn_rate);
    Store(fireRate, p.fire_rate_sec);
    // Data sent again is bound again: what is mounted on the object stays counted on top.
    KV_MODIFIER::CountMountedAgain(*this);
    KV_ARMOR::CountMountedAgain(*this);
  }
  // An unbuilt object lying in a region belongs to that region. This comes before the ghost
  // conversion below, which would otherwise work on the owner the record named.
  if (!built_in && _Container.GetType() == OBJECT_TYPE_REGION) SetOwnerId(_Container);
  ReloadSounds();
  if (InCurrentRegion()) StartSound(2);
  // First data kept the raw ids, so they are converted here: player 7, when not the local player,
  // becomes ghost 7 with the same tag.
  SetOwnerId(GhostOf(_Owner));
  SetContainerId(GhostOf(_Container));
  // Set before Notify, so that observers who look at the object find it resolved.
  state_ = kResolved;
  ClearChanged();
  // Observers learn of the resolution; an armor mounted on this object while it was unresolved
  // waits for it.
  Notify();
}

// ---------------------------------------------------------------------------------------------
// Setters

void KV_JITTER::SetContainerId(const KV_OBJECT_ID& id) { Store(_Container, id); }
void KV_JITTER::SetOwnerId(const KV_OBJECT_ID& id) { Store(_Owner, id); }
// Any nonzero flag counts as 1. An unchanged state returns early and spares the recounts; a
// changed one is stored first, because the recounts depend on it.
void KV_JITTER::SetBuilt(uint8_t flag) {
  const uint8_t built = flag ? 1 : 0;
  if (built_in == built) return;
  Store(built_in, built);
  // A store's or rover's own load counts its stock of transium only while it is built.
  if (const uint16_t type = GetId().GetType(); type == OBJECT_TYPE_BUILDING || type == OBJECT_TYPE_ROVER) RecountLoad();
  // Built or unbuilt, it counts otherwise in the load of the holder it lies in.
  if (KV_JITTER* keeper = AsJitter(HolderNow()); keeper && keeper != this) keeper->RecountLoad();
}
void KV_JITTER::SetEmbeddedIn(uint8_t flag) { Store(embedded_in, flag ? 1 : 0); }
void KV_JITTER::SetBuiltinIn(uint8_t flag) { Store(builtin_in, flag ? 1 : 0); }
void KV_JITTER::SetAccuracy(int8_t value) { Store(accuracy, value); }
void KV_JITTER::SetPendingTransaction(uint8_t value) { Store(transaction, value); }

// Unlike SetContainerId, which BindPrototype uses for data from the server, this also marks the
// object as changed.
void KV_JITTER::SetContainer(const KV_OBJECT_ID& id) {
  SetContainerId(id);
  changed = 1;
}

// Adds or, with a negative amount, takes away hit points, within 0 and the maximum: 90 of 100 plus
// 20 gives 100, and 10 minus 30 gives 0. The sum is made in 32 bits so that it cannot wrap.
void KV_JITTER::AddHitPoints(int16_t amount) {
  int32_t next = int32_t{_HitPoints} + amount;
  if (next > int32_t{hitPointsMax}) next = hitPointsMax;
  if (next == int32_t{_HitPoints}) return;
  Store(_HitPoints, next < 0 ? 0 : next);
  changed = 1;
}

// Keeps the share of hit points while the maximum moves: 50 of 100 with 50 added becomes 75 of
// 150. The share is taken before the new maximum is stored.
void KV_JITTER::AdjustMaxHitPoints(int32_t amount) {
  // Nothing added changes nothing, also for an object that has no maximum yet.
  if (amount == 0) return;
  // An object without a maximum counts as whole; a destroyed one stays destroyed.
  const double ratio = _HitPoints == 0     ? 0.0
                       : hitPointsMax == 0 ? 1.0
                                           : double(_HitPoints) / double(hitPointsMax);
  int32_t maximum = int32_t{hitPointsMax} + amount;
  if (maximum < 0) maximum = 0;
  if (maximum > 0xffff) maximum = 0xffff;
  Store(hitPointsMax, maximum);
  int32_t hitPoints = static_cast<int32_t>(std::floor(ratio * maximum + 0.5));
  // Rounding must not destroy a living object: 1 of 1000 cut to a maximum of 100 rounds to 0 and
  // is raised to 1. The cap comes after, so a maximum of 0 still leaves 0.
  if (hitPoints < 1 && _HitPoints > 0) hitPoints = 1;
  if (hitPoints > maximum) hitPoints = maximum;
  Store(_HitPoints, hitPoints);
}

// An object outside any dictionary finds nothing and gets an empty reference.
KV_REFERENCE KV_JITTER::FindObject(const KV_OBJECT_ID& id) const {
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  return dictionary ? dictionary->Find(id) : KV_REFERENCE();
}

// ---------------------------------------------------------------------------------------------
// Sounds

int KV_JITTER::StartSound(uint8_t kind, KV_JITTER* source) {
  JITTER_SOUNDS* s = GetJitterSounds();
  return s ? s->StartSound(*this, kind, source) : 0;
}

void KV_JITTER::ActivateAudio() {
  if (JITTER_SOUNDS* s = GetJitterSounds()) s->ActivateAudio(*this);
}

void KV_JITTER::StopSound(uint8_t kind) {
  if (JITTER_SOUNDS* s = GetJitterSounds()) s->StopSound(*this, kind);
}

void KV_JITTER::StopAllSounds() {
  if (JITTER_SOUNDS* s = GetJitterSounds()) s->StopAllSounds(*this);
}

void KV_JITTER::UpdateSounds() {
  if (JITTER_SOUNDS* s = GetJitterSounds()) s->UpdateSounds(*this);
}

// ---------------------------------------------------------------------------------------------
// Collision bodies and falling motion

bool KV_JITTER::LoadCollision() {
  // Cleared first, so loading again, as when the built state changes, does not pile new geometry
  // on the old. A built object uses its own model's geometry, an unbuilt one the generic model's.
  body.Clear();
  const char* data = nullptr;
  int length = 0;
  bool found = false;
  if (built_in) {
    found = prototype && prototype->GetCollisionGeometry(&length, &data);
    if (!found) KERNEL_LOG(GetId() << " error loading collision data from smsh file");
  } else if (PROTOTYPE* generic = FindPrototype(kGenericModel); !generic) {
    KERNEL_LOG("jitter prototype was not able to be loaded");
  } else {
    found = generic->GetCollisionGeometry(&length, &data);
    if (!found) KERNEL_LOG(GetId() << " error loading collision data from jitter.smsh file");
  }
  if (found && length >= 0) body.ReadSmsh(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length));
  // The result tells whether the body has bounds, not whether the data was found.
  return MeasureBody();
}

bool KV_JITTER::MeasureBody() {
  VECTOR4D lo, hi;
  const bool any = body.GetBounds(&lo, &hi);
  height = static_cast<float>(hi.z - lo.z);
  // Half the mean of the two widths: a body 40 by 20 gets (40 + 20) * 0.25 = 15.
  radius = static_cast<float>(((hi.x - lo.x) + (hi.y - lo.y)) * 0.25);
  return any;
}

// Adds one box for each mesh part that has one, then goes down through the children. It neither
// clears the body beforehand nor measures it afterwards, so that is left to the caller.
void KV_JITTER::BuildCollisionFromModel(geMesh* mesh) {
  const ENGINE_MESH_CALLS& engine = EngineMeshCalls();
  float corners[6];
  if (ReadPartBox(mesh, corners)) {
    VECTOR4D lo(corners[0], corners[1], corners[2], 1.0), hi(corners[3], corners[4], corners[5], 1.0);
    // A built object blocks at least up to 100 units, so that nothing walks over a low model.
    if (built_in == 1 && hi.z < 100.0) hi.z = 100.0;
    auto* box = new COLLISION_BOX;
    box->Init(lo, hi, true, 0);
    body.AddBox(box);
  }
  geMesh* child = nullptr;
  // A missing engine call or an error ends the walk at this level; the boxes added so far stay.
  if (!engine.geGetMeshFirstChild || engine.geGetMeshFirstChild(mesh, &child) != 0) return;
  while (child) {
    BuildCollisionFromModel(child);
    geMesh* next = nullptr;
    if (!engine.geGetMeshNextSibling || engine.geGetMeshNextSibling(child, &next) != 0) return;
    child = next;
  }
}

// The answer depends on who moves: `self` is the mover, and only its own owner, built state and
// type decide which rules apply. SweepTo passes this to the body as its filter.
bool KV_JITTER::ShouldCollideWith(KV_JITTER* self, KV_JITTER* other) {
  if (!self || !other) return false;
  if (other->GetId() == self->_Owner) return false;
  const uint16_t otherType = other->GetId().GetType();
  // An unbuilt mover is stopped by built objects only, and not by the small kinds listed. It
  // returns here, so the rest and ground tests below apply to built movers alone.
  if (!self->built_in) {
    if (!other->built_in) return false;
    switch (otherType) {
      case OBJECT_TYPE_WEAPON:
      case OBJECT_TYPE_MODIFIER:
      case OBJECT_TYPE_ARMOR:
      case OBJECT_TYPE_GEAR:
      case OBJECT_TYPE_PROJECTILE:
      case OBJECT_TYPE_TRANSIUM:
        return false;
      default:
        return true;
    }
  }
  const uint16_t selfType = self->GetId().GetType();
  // Two objects in the air pass through each other, unless the mover is a projectile.
  if (!self->onGround && !other->onGround && selfType != OBJECT_TYPE_PROJECTILE) return false;
  if (!AtRest(other)) return false;
  if (selfType == OBJECT_TYPE_TRANSIUM && otherType == OBJECT_TYPE_TRANSIUM) return false;
  return true;
}

// Without a collision context the object goes straight to the target. Otherwise it ends where the
// sweep left the body, which may be short of the target, and Integrate compares the two.
void KV_JITTER::SweepTo(const VECTOR4D& target, CONTACT* contact) {
  if (!body.context) {
    *contact = CONTACT();
    position = target;
    return;
  }
  body.Sweep(target, contact, &KV_JITTER::ShouldCollideWith);
  position = body.position;
}

// Moves the object by one step and returns the last body it hit as an integer, or 0 when it hit
// none.
intptr_t KV_JITTER::Integrate(double dt) {
  const VECTOR4D predicted = Predict(dt).position;
  double& heading = orientation.y;
  // Brings the heading into 0 up to 2 pi: -0.5 becomes about 5.78, and 7.0 about 0.72.
  if (heading < 0.0 || heading >= (2.0 * std::numbers::pi)) heading -= std::floor(heading / (2.0 * std::numbers::pi)) * (2.0 * std::numbers::pi);
  // With no velocity.x the step ends here, before any sweep, landing test or spin.
  if (velocity.x == 0.0) return 0;

  COLLISION_BODY* hit = nullptr;
  VECTOR4D target = predicted;
  // Each contact that goes on takes away the move along one axis, so three contacts end it; the
  // bound only keeps a faulty geometry from holding the frame.
  for (int contacts = 0; contacts < 4; ++contacts) {
    CONTACT contact;
    SweepTo(target, &contact);
    if (!contact.other) break;
    hit = contact.other;
    const VECTOR4D& n = contact.normal;
    // A contact without a normal names no axis to give up, so the move ends, though the hit is
    // still reported.
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) break;
    if (!onGround) velocity.z = -velocity.z;
    // `heading` refers to orientation.y itself, so the old value is copied before the branches
    // below change it. A contact on both x and y then ends with the y result.
    const double h = heading;
    constexpr double pi = std::numbers::pi;
    if (h == 0.0 || h == pi / 2 || h == pi || h == 3 * pi / 2) {
      velocity.x = -velocity.x;
      velocity.y = -velocity.y;
    }
    // Mirrors the heading and gives up the rest of the move along x. A heading of 1.0 becomes
    // about 2.14; 4.0 becomes about -0.86, which the next step wraps.
    if (n.x != 0.0) {
      target.x = position.x;
      heading = pi - h;
    }
    if (n.y != 0.0) {
      target.y = position.y;
      heading = (2.0 * std::numbers::pi) - h;
    }
    if (n.z != 0.0) target.z = position.z;
    if (target.x == position.x && target.y == position.y && target.z == position.z && target.w == position.w) break;
  }

  KV_CONTEXT* context = GetContext();
  // The resting height is 5 above the terrain, but landing waits until the object is 50 below
  // that: over terrain at 200 it lands once z is under 155 and is set at 205.
  const double ground = TerrainHeight(position.x, position.y) + 5.0;
  if (ground - 50.0 > position.z && velocity.z != 0.0) {
    onGround = 1;
    // The tumble shown in the air becomes the real orientation, so the object lies as it was last
    // seen.
    orientation = displayOrientation;
    position.z = ground;
    velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    if (built_in) hoverOffset = 0.0f;
    acceleration = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    // The region takes over as owner, so the former owner is no longer exempt in
    // ShouldCollideWith.
    SetOwnerId(context ? context->CurrentRegion().GetId() : KV_OBJECT_ID());
    CONTACT contact;
    // The position was set directly above; this sweep brings the collision body to it as well.
    SweepTo(position, &contact);
    if (JITTER_SOUNDS* s = GetJitterSounds()) s->PlayEffectAt(kLandingSound, position, velocity);
    return reinterpret_cast<intptr_t>(hit);
  }
  if (onGround) {
    // Stops an unbuilt object on the ground, so its next step ends at the velocity.x test.
    if (!built_in) velocity.x = 0.0;
  } else {
    // In the air velocity.x falls by 10 a second: a step of 0.1 takes away 1.
    velocity.x -= 10.0 * dt;
    displayOrientation.x += spinRate.x;
    displayOrientation.y += spinRate.y;
    displayOrientation.z += spinRate.z;
  }
  return reinterpret_cast<intptr_t>(hit);
}
