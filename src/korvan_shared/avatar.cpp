/*
 * Carries an avatar's record between the wire and its fields, sets the avatar up once its data is
 * there, steps it each frame and counts what it carries. DataIn fills the fields and id sets, and
 * DataOut writes them back in the same order. OnResolved then gives the avatar its prototype,
 * model, collision box, load and place. While the avatar is active, Update steps the ready items,
 * tries the door zones and works the trigger. Load and movement are recounted from the backpack,
 * ready items and transium by BackpackLoad, so a recount replaces the earlier values instead of
 * adding to them.
 */
#include "korvan_shared/avatar.h"

#include <cmath>
#include <cstring>

#include "korvan_shared/content_item.h"
#include "korvan_shared/context.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/transium_units.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/wire_fields.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// The corporation's hoverboard and backpack meshes, by the avatar's model.
struct GEAR_MESHES {
  uint16_t model;
  const char* hoverboard;
  const char* backpack;
};
constexpr GEAR_MESHES kGearMeshes[] = {
    {425, "mesh/hover_bf.msh", "mesh/bpack_bf.msh"},
    {433, "mesh/hover_ex.msh", "mesh/bpack_ex.msh"},
    {441, "mesh/hover_if.msh", "mesh/bpack_if.msh"},
    {449, "mesh/hover_tc.msh", "mesh/bpack_tc.msh"},
};

// The request to enter a building through its door zone (a collision box of kind 2).
constexpr uint8_t kEnterNerveCenterMessage = 43;
constexpr int32_t kDoorZoneBox = 2;
constexpr uint8_t kNeutral = 5;

// The slowest an avatar moves however much it carries.
constexpr int32_t kSlowestMovement = 28;

void NotifyChanges(KV_SET& set) {
  if (set.Changes()) set.Changes()->Notify();
}

}  // namespace

KV_AVATAR::KV_AVATAR() {
  // The remainder gives a whole starting phase from 0 to 59.
  _bob_phase = static_cast<float>(platform::crt_rand() % 60);
  mass = 10.0;
  onGround = 1;
  firing = 0;
  SetBuilt(1);  // an avatar is always built
}

KV_AVATAR::~KV_AVATAR() {
  if (paddock) KERNEL_LOG("AVATAR caught holding reference to paddock");
}

void KV_AVATAR::CollectContents(KV_SET& collector) {
  for (const KV_SET* set : {&_backpack, &_ready_items, &_extra_objects}) CollectUnresolvedOf(*set, collector);
}

bool KV_AVATAR::DataIn(PACKET& packet) {
  // Its record is one word of the message being read, or a word of its own.
  const HELD_OBJECTS alone;
  if (!KV_JITTER::DataIn(packet)) return false;
  // The flag covers only the avatar's own fields, since the base fields have been read by now. The
  // reads sit in a lambda so that each early return still reaches the line that clears the flag.
  _reading_packet = 1;
  const bool whole = [&] {
    std::string name;
    uint8_t landDeed = 0, newbie = 0;
    uint32_t stampHigh = 0, stampLow = 0;
    if (!ReadText(packet, &name) || !ReadId(packet, &_home_region) || !ReadId(packet, &_in_region) ||
        !packet.GetLong(_transium) || !packet.GetLong(_visitor_dollars) || !packet.GetByte(landDeed))
      return false;
    // Only the byte 1 sets the mark. Another nonzero value reads as 0 and is written back as 0 by
    // DataOut; the newbie byte is treated the same way.
    _land_deed = landDeed == 1;
    if (!ReadText(packet, &_extra_text) || !packet.GetByte(newbie)) return false;
    _newbie = newbie == 1;
    if (!packet.GetLong(stampHigh) || !packet.GetLong(stampLow)) return false;
    // The high word is widened before the shift, as shifting a 32-bit value by 32 would be
    // undefined. High 1 and low 2 give 4294967298, which DataOut splits into the same two words.
    _wire_stamp = (uint64_t{stampHigh} << 32) | stampLow;
    for (uint32_t& value : _stat_values)
      if (!packet.GetLong(value)) return false;
    if (!ReadIdSet(packet, _backpack, *this) || !ReadIdSet(packet, _ready_items, *this) ||
        !ReadIdSet(packet, _extra_objects, *this))
      return false;
    _name = std::move(name);
    return true;
  }();
  _reading_packet = 0;
  return whole;
}

void KV_AVATAR::DataOut(PACKET& packet) {
  KV_JITTER::DataOut(packet);
  std::string name;
  // The name goes out through the virtual GetName, so an override decides what is written.
  GetName(name);
  packet.PutString(name);
  WriteId(packet, _home_region);
  WriteId(packet, _in_region);
  packet.PutLong(_transium).PutLong(_visitor_dollars).PutByte(_land_deed ? 1 : 0);
  packet.PutString(_extra_text).PutByte(_newbie ? 1 : 0);
  packet.PutLong(static_cast<uint32_t>(_wire_stamp >> 32)).PutLong(static_cast<uint32_t>(_wire_stamp));
  for (uint32_t value : _stat_values) packet.PutLong(value);
  _backpack.Write(packet);
  _ready_items.Write(packet);
  _extra_objects.Write(packet);
}

void KV_AVATAR::Clear() {
  KV_JITTER::Clear();
  _backpack.ClearMembers();
  _ready_items.ClearMembers();
}

void KV_AVATAR::Print(std::string& text) {
  KV_JITTER::Print(text);
  text += "AVATAR: { HOME REGION: ";
  AppendTo(text, _home_region);
  text += " IN REGION: ";
  AppendTo(text, _in_region);
  text += " BACKPACK: ";
  _backpack.Print(text);
  text += " READY ITEMS: ";
  _ready_items.Print(text);
  text += " }";
}

void KV_AVATAR::OnResolved() {
  // A second call on a resolved avatar does nothing, so the meshes, trail and collision box are
  // not added twice.
  if (state_ == kResolved) return;
  // The prototype binding marks the object resolved; the avatar is resolved only after its own
  // set-up, by the event that delivered its data.
  const int32_t state = state_;
  BindPrototype();
  state_ = state;

  KV_CONTEXT* context = GetContext();
  RefreshModel(1);
  if (ACTOR_BASE* avatarActor = GetActor()) {
    // Meshes are attached only for a model listed in the table; an avatar with another model gets
    // neither. This follows RefreshModel because it needs the actor.
    for (const GEAR_MESHES& meshes : kGearMeshes) {
      if (meshes.model != _Model) continue;
      avatarActor->Attach("hoverboard", meshes.hoverboard, 1);
      avatarActor->Attach("backpack", meshes.backpack, 1);
    }
  }
  if (prototype && context && context->Scene()) {
    if (const char* trail = prototype->Get("fx_trail"))
      context->Scene()->AddTrackingRecord(trail, GetActor(), "hoverboard", -120.0);
  }

  radius = kRadius;
  body.Clear();
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-kRadius, -kRadius, 0.0, 1.0), VECTOR4D(kRadius, kRadius, kHeight, 1.0), true, 0);
  body.AddBox(box);
  VECTOR4D low, high;
  // The height is measured from the box just added, with kHeight as the fallback when the body
  // reports no bounds.
  height = body.GetBounds(&low, &high) ? static_cast<float>(high.z - low.z) : kHeight;

  AdjustBulk(static_cast<int8_t>(TransiumUnits(_transium)));
  // This full recount assigns _bulk afresh, so the load does not depend on the narrowed amount
  // passed to AdjustBulk just before.
  BackpackLoad();
  // It stands in the region its record names (HELD_OBJECTS).
  SettleOwnPlace();
}

void KV_AVATAR::Update(double seconds) {
  if (!_active) return;
  const STEP_FRAME frame;
  // The loop runs over a copy of the references, because an item's step may change the ready items
  // and would otherwise disturb the iteration.
  const std::vector<KV_REFERENCE> ready(_ready_items.begin(), _ready_items.end());
  for (const KV_REFERENCE& item : ready)
    if (KV_JITTER* object = Resolved(item)) object->StepOnce(seconds);
  EnterDoorZone();
  if (triggerHeld) FireWeapon();
  else if (firing) ReleaseTrigger(true);
}

// There are two ways in. The region's acting owner may enter whichever building it is. Otherwise
// the region must be a common area, the building must be neutral or of the avatar's corporation,
// and the avatar must be this client's own player, so another player's avatar does not pass by
// this second way.
bool KV_AVATAR::MayEnter(KV_JITTER& building) {
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  if (region && region->GetActingOwnerId() == GetId()) return true;
  const bool common = _in_region.GetTag() != 0 || _in_region.number > kLastCampNumber;
  const PROTOTYPE* own = building.GetPrototype();
  // A building without a prototype counts as corporation 0 here, though its own _Corporation can
  // still make it neutral.
  const bool corporation = (own ? own->corporation_id : 0) == _Corporation || building._Corporation == kNeutral;
  const KV_OBJECT_ID player = local_player ? local_player.GetId() : KV_OBJECT_ID();
  return common && corporation && player == GetId();
}

void KV_AVATAR::EnterDoorZone() {
  // The query is made half the avatar's height above its position: at z 1000 and height 250 the
  // body goes to 1125. Only this copy is raised; the avatar's position stays as it is.
  VECTOR4D raised = position;
  raised.z += 0.5 * GetHeight();
  raised.w = 1.0;
  if (body.context) body.SetTransform(raised);
  else body.position = raised;
  // The query has room for two contacts, so at most two touching boxes are looked at per step.
  CONTACT_ENTRY contacts[2];
  const int count = body.QueryContacts(contacts, 2, &AcceptAnyContact);
  for (int i = 0; i < count; ++i) {
    if (contacts[i].kind != kDoorZoneBox || !contacts[i].body || !contacts[i].body->object) continue;
    KV_JITTER& building = *contacts[i].body->object;
    // A building still under construction has a nonzero buildTimer and cannot be entered yet.
    if (!MayEnter(building) || !building.IsBuilt() || building.buildTimer != 0.0f) continue;
    const auto now = static_cast<uint32_t>(platform::calendar_now());
    // The stored time is compared inside the loop, so a second door contact in the same second
    // sends nothing either. The time is recorded only after a request has gone out.
    if (now == _last_enter_time) continue;
    KERNEL_LOG("ENTERING THE NERVE CENTER");
    REF_HANDLE<PACKET> packet(new PACKET);
    const KV_OBJECT_ID id = building.GetId();
    packet->PutByte(kEnterNerveCenterMessage).PutObjectId(static_cast<uint16_t>(id.word), id.number);
    packet->FinishMessage();
    GameServices().SendToRegionServer(packet);
    _last_enter_time = now;
  }
}

void KV_AVATAR::ReleaseContents() {
  // Clear has to come first: it works through the members of the sets, which are gone once Empty
  // has run. The extra objects are not emptied here.
  Clear();
  for (KV_SET* set : {&_backpack, &_ready_items, &_offered_items}) {
    set->Empty();
    NotifyChanges(*set);
  }
}

void KV_AVATAR::ClearLandDeed() { _land_deed = 0; }
void KV_AVATAR::SetLandDeed() { _land_deed = 1; }

// A reference that yields no object weighs 0, so an id whose object has not arrived adds nothing
// until a later recount.
int32_t KV_AVATAR::BulkOf(const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return 0;
  if (!object->IsBuilt()) return 1;
  const uint16_t type = reference.GetId().GetType();
  if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR) {
    if (auto* item = dynamic_cast<KV_CONTENT_ITEM*>(object)) return item->GetCombinedBulk();
  }
  return object->bulk;
}

int32_t KV_AVATAR::LoadHeld() const {
  int32_t count = 0;
  for (const KV_SET* set : {&_backpack, &_ready_items}) {
    for (const KV_REFERENCE& member : *set) {
      if (member.GetId().GetType() == OBJECT_TYPE_HOVERBOARD) continue;
      count += BulkOf(member);
    }
  }
  // With items of bulk 12 and 120 transium the answer is 15, since 120 is two full units of 50 and
  // a started third.
  return count + static_cast<int32_t>(static_cast<uint16_t>(TransiumUnits(_transium)));
}

int32_t KV_AVATAR::BackpackLoad() {
  _bulk = LoadHeld();
  // The transium units that LoadHeld added are taken off again, because the answer covers the
  // items alone while _bulk keeps the total.
  const int32_t count = _bulk - static_cast<int32_t>(static_cast<uint16_t>(TransiumUnits(_transium)));

  const PROTOTYPE* own = FindPrototype(_Model);
  int32_t speed = own ? static_cast<int16_t>(own->movement) : 0;
  for (const KV_REFERENCE& member : _ready_items) {
    KV_JITTER* item = AsJitter(member);
    // Unbuilt ready items add to the load but not to the speed, and the modifier on such an item
    // is passed over with it.
    if (!item || !item->IsBuilt()) continue;
    if (const PROTOTYPE* p = FindPrototype(item->GetModelId())) speed += static_cast<int16_t>(p->movement);
    if (KV_JITTER* modifier = Resolved(item->GetModifier()))
      if (const PROTOTYPE* p = FindPrototype(modifier->GetModelId())) speed += static_cast<int16_t>(p->movement);
  }
  // Without a capacity the load cannot slow the avatar (the share would divide by zero).
  const uint8_t capacity = own ? own->inventory_capacity : 0;
  // A full load costs 8 points of movement and the share is cut toward zero: a load of 60 with
  // capacity 100 gives 4.8, so 4 is taken off.
  if (capacity > 0) speed -= static_cast<int32_t>(std::trunc(double(_bulk) / double(capacity) * 8.0));
  if (speed < kSlowestMovement) speed = kSlowestMovement;
  Store(movement, static_cast<uint16_t>(speed));
  // _bulk is assigned directly, without Store, so Notify is called whether or not the movement
  // value has changed.
  Notify();
  return count;
}
