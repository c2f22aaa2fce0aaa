/*
 * Covers a rover's creation, its wire form, its set-up once its data is there, and its entry into
 * a holder. DataIn fills the plain fields and both id sets, and DataOut writes the same sequence
 * back, so the two must change together. OnResolved then derives what the wire does not carry,
 * such as capabilities and the transium's load, and has the rover take its place. Reading an order
 * stores the code alone; the effects of a change of order belong to SetOrder.
 */
#include "korvan_shared/rover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "korvan_shared/context.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/wire_fields.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

uint8_t serverMotionSeen = 0;

// The position is the code, so entries must keep their places: index 8 is "Retr", matching
// kOrderRetreat.
const char* const ROVER_ORDER_NAMES[KV_ROVER::kOrderCount] = {
    "Move", "Sntr", "Attk", "Dfnd", "Sort", "HldP", "Patr", "Rgrp", "Retr",
    "Flnk", "CsFr", "SrtL", "TrW",  "JH",   "DF",   "PR",   "N",    "TW"};
const char* const ROVER_CONDITION_NAMES[KV_ROVER::kConditionCount] = {"Any", "Av", "IfAt", "IfPro", "No"};

const double COMPASS_HEADINGS[16] = {
    0 * std::numbers::pi / 8,  1 * std::numbers::pi / 8,  2 * std::numbers::pi / 8,  3 * std::numbers::pi / 8,
    4 * std::numbers::pi / 8,  5 * std::numbers::pi / 8,  6 * std::numbers::pi / 8,  7 * std::numbers::pi / 8,
    8 * std::numbers::pi / 8,  9 * std::numbers::pi / 8,  10 * std::numbers::pi / 8, 11 * std::numbers::pi / 8,
    12 * std::numbers::pi / 8, 13 * std::numbers::pi / 8, 14 * std::numbers::pi / 8, 15 * std::numbers::pi / 8};
const VECTOR4D DROP_VELOCITIES[4] = {
    {500, 0, 300, 1}, {600, 0, 250, 1}, {700, 0, 350, 1}, {800, 0, 300, 1}};

namespace {

// The capability bits a prototype's "behavior" adds.
uint32_t BehaviorBits(uint8_t behavior) {
  // An unlisted behavior adds no bits, so combining the result leaves the rover's capabilities as
  // they were.
  switch (behavior) {
    case 3: return KV_ROVER::kCarrier;
    case 4: return KV_ROVER::kLeech;
    case 5: return KV_ROVER::kHealer;
    case 6: return KV_ROVER::kDoubleHealer;
    default: return 0;
  }
}

bool ReadPoint(PACKET& packet, VECTOR4D* point) {
  float v[3];
  for (float& f : v)
    if (!packet.GetFloat(f)) return false;
  *point = VECTOR4D(v[0], v[1], v[2], 1.0);
  return true;
}

}  // namespace

KV_ROVER::KV_ROVER() {
  pathRequest.Clear();
  // The request names this rover as its owner, which is why the destructor withdraws it.
  pathRequest.owner = this;
  SetOrder(kOrderSentry);
  awaitingFirstMotion = 1;
  healAmount = 0;
}

KV_ROVER::~KV_ROVER() { pathRequest.Clear(); }

const char* KV_ROVER::OrderName(int32_t code) {
  return code >= 0 && code < kOrderCount ? ROVER_ORDER_NAMES[code] : nullptr;
}

const char* KV_ROVER::ConditionName(int32_t code) {
  return code >= 0 && code < kConditionCount ? ROVER_CONDITION_NAMES[code] : nullptr;
}

double KV_ROVER::ApproxDistance(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  // Avoids a square root and never falls below the true distance: 300 and 400 give 550 instead of
  // 500. The excess stays under 12 percent.
  return std::max(a, b) + std::min(a, b) / 2.0;
}

void KV_ROVER::CollectContents(KV_SET& collector) {
  CollectUnresolvedOf(containedItems, collector);
  CollectUnresolvedOf(embeddedItems, collector);
}

bool KV_ROVER::DataIn(PACKET& packet) {
  // Its record is one word of the message being read, or a word of its own.
  const HELD_OBJECTS alone;
  if (!KV_JITTER::DataIn(packet)) return false;
  uint8_t code = 0;
  if (!packet.GetByte(code)) return false;
  // Assigned directly, not through SetOrder: the condition, target and standing order stay as they
  // are.
  order = code;
  for (VECTOR4D& point : orderPoints)
    if (!ReadPoint(packet, &point)) return false;
  // For a defend order the first point doubles as the point to defend; DataOut puts it back into
  // that slot.
  if (code == kOrderDefend) defendPoint = orderPoints[0];
  KV_OBJECT_ID spare;
  // The spare id has to be read although nothing uses it, or the transium and everything after it
  // would be read from the wrong bytes.
  if (!ReadId(packet, &spare) || !packet.GetLong(transium) || !ReadId(packet, &homeRegion)) return false;
  // The carried set comes first on the wire; when it fails, the installed set is not read.
  return ReadIdSet(packet, containedItems, *this) && ReadIdSet(packet, embeddedItems, *this);
}

void KV_ROVER::DataOut(PACKET& packet) {
  KV_JITTER::DataOut(packet);
  // This overwrites the rover's own first order point, not just the copy sent.
  if (order == kOrderDefend) orderPoints[0] = defendPoint;
  packet.PutByte(static_cast<uint8_t>(order));
  for (const VECTOR4D& point : orderPoints)
    packet.PutFloat(static_cast<float>(point.x)).PutFloat(static_cast<float>(point.y)).PutFloat(static_cast<float>(point.z));
  WriteId(packet, KV_OBJECT_ID());  // the spare id always goes out empty
  packet.PutLong(transium);
  WriteId(packet, homeRegion);
  containedItems.Write(packet);
  embeddedItems.Write(packet);
}

void KV_ROVER::Clear() {
  KV_JITTER::Clear();
  containedItems.ClearMembers();
  embeddedItems.ClearMembers();
}

void KV_ROVER::Print(std::string& text) {
  char numbers[160];
  // Each number prints with six significant digits in at most 13 characters or so, well within the
  // buffer.
  std::snprintf(numbers, sizeof numbers, "<%lg, %lg, %lg, %lg>", position.x, position.y, position.z, position.w);
  text += "ROVER: { ";
  text += numbers;
  text += " }";
}

void KV_ROVER::OnResolved() {
  // A second pass would add the spotter bonus and the transium's load again.
  if (state_ == kResolved) return;
  // The prototype binding marks the object resolved; the rover is resolved only after its own
  // set-up, by the event that delivered its data.
  const int32_t state = state_;
  BindPrototype();
  state_ = state;

  KV_CONTEXT* context = GetContext();
  KV_REFERENCE regionReference = context ? context->CurrentRegion() : KV_REFERENCE();
  auto* region = dynamic_cast<KV_REGION*>(regionReference.Get());
  // The bonus goes only to a rover directly in the current region; one inside a holder has another
  // container and gets none.
  if (region && region->GetId() == _Container) {
    if (region->spotter_bonus > 0)
      SetAccuracy(static_cast<int8_t>(static_cast<uint8_t>(accuracy) + region->spotter_bonus));
  }

  // A home id that is no region, or has number and tag both 0, is replaced by the current region's
  // id.
  if (homeRegion.GetType() != OBJECT_TYPE_REGION || (homeRegion.number == 0 && homeRegion.GetTag() == 0))
    homeRegion = regionReference.GetId();

  // The bits add to those already set: from the initial 1, subtype 4 and a nonzero motionstyle
  // give 0x01 + 0x08 + 0x20 = 0x29.
  if (prototype) {
    capabilities |= BehaviorBits(prototype->subtype);
    if (prototype->motionstyle != 0) capabilities |= kFlying;
  }

  if (_Container.GetType() == OBJECT_TYPE_REGION) {
    // Started units count whole, so 120 transium adds 3 units. An unbuilt rover's transium adds no
    // load.
    if (built_in && transium > 0) carriedBulk += TransiumUnits(transium);
    goalOrientation = orientation.y;
  }
  // It stands in the world on the ground (StandOnGround), held it stands nowhere: its place
  // follows from the server's last word about it (HELD_OBJECTS).
  SettleOwnPlace();
  // Calls the resolvable base directly, and last, once the rover has its values and its place.
  KV_RESOLVABLE::OnResolved();
}

void KV_ROVER::StandOnGround() {
  RefreshModel(built_in);
  SetScenePose(VECTOR4D(0, 0, 0, 0), VECTOR4D(0, 0, 0, 0));
  LoadCollision();
  SyncSceneObject();
  PlaceCollisionBody();
}

uint8_t KV_ROVER::EnterNamedHolder(KV_JITTER& holder, bool installed, bool notify) {
  // Nothing installs a rover: it stays where it was.
  if (installed) {
    KERNEL_LOG("ERROR!  rover should not be embedded");
    return ERROR_GENERAL;
  }
  // Carried by its holder as items are.
  const uint8_t result = KV_JITTER::EnterNamedHolder(holder, false, notify);
  // A failure is only logged here; the caller gets the base method's result and must act on it.
  if (result != RESULT_OK) KERNEL_LOG("error inserting rover jitter into player's backpack");
  return result;
}

void KV_ROVER::SetGroup(uint8_t value) {
  if (group == value) return;
  group = value;
  Notify();
}

void KV_ROVER::ReadOrders(REF_HANDLE<PACKET> packet) {
  if (!packet) return;
  uint8_t code = 0, readCondition = 0;
  // Both bytes go into locals first, so a message with only the order byte cannot pair a new order
  // with the old condition.
  if (packet->GetByte(code) && packet->GetByte(readCondition)) {
    order = code;
    condition = readCondition;
  }
  packet = nullptr;
}

