// The selection, the unit orders and the command-input state machine. The selection is an
// ordered set of references (by id) whose objects carry the `_selected` mark; every order message
// lists the selected objects in that order. Orders that need a target or way points are
// collected click by click by HandleCommandInput while the command mode is 3.
#include <vector>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/region.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint32_t kStale = 1;
constexpr uint16_t kControl = 4;
constexpr int32_t kModeOrder = 3;
constexpr int32_t kModePlacing = 2;
constexpr int kOrderSound = 79;
constexpr int kSelectSound = 78;
const VECTOR4D kNoPoint{0, 0, 0, 1};

uint16_t TypeOf(const KV_REFERENCE& r) { return r.Get() ? r.Get()->GetId().GetType() : uint16_t{OBJECT_TYPE_INVALID}; }

// An entry of the selection still names an object of the world (a torn-down object is empty, 0).
bool Exists(const KV_REFERENCE& r) { return r.Get() != nullptr && r.Get()->GetState() != 0; }

GAMEPLAY_HOOKS& Screens() { return *SimulationHooks().gameplay; }
void PlayEffect(int effect) { SimulationHooks().shell->PlayEffect(effect); }

void NotifySelection() {
  if (SIMULATION::selection.changes) SIMULATION::selection.changes->Notify();
}

void Mark(KV_JITTER& object, uint8_t value) { object.Store(object._selected, value); }

// Marks and inserts the object; the stale bit is set.
void AddToSelection(KV_JITTER& object) {
  Mark(object, 1);
  SIMULATION::selection.Insert(KV_REFERENCE(&object));
  NotifySelection();
  SIMULATION::selection_flags |= kStale;
}

// Unmarks and erases every selected, resolved object that the test names.
template <typename TEST>
void PruneSelection(TEST drop) {
  std::vector<KV_REFERENCE> members(SIMULATION::selection.begin(), SIMULATION::selection.end());
  for (const KV_REFERENCE& member : members) {
    KV_JITTER* object = Resolved(member);
    if (!object || !drop(*object)) continue;
    Mark(*object, 0);
    SIMULATION::selection.Erase(member);
    NotifySelection();
  }
  SIMULATION::selection_flags |= kStale;
}

// The selected objects that still exist, in the selection's order.
std::vector<KV_REFERENCE> Selected() {
  std::vector<KV_REFERENCE> out;
  for (const KV_REFERENCE& member : SIMULATION::selection)
    if (Exists(member)) out.push_back(member);
  return out;
}

REF_HANDLE<PACKET> Start(uint8_t type) {
  REF_HANDLE<PACKET> message(new PACKET);
  message->PutByte(type);
  return message;
}

void AppendPoints(PACKET& message, const VECTOR4D* const points[5]) {
  for (int i = 0; i < 5; ++i) AppendVector3(message, points[i] ? *points[i] : VECTOR4D(0, 0, 0, 1));
}

// Every order, sent at once or entered click by click, passes here first: a killed player gives
// no orders until the next arrival, whether by key, button, pop-up or menu.
bool OrdersRefused() { return SIMULATION::IsLocalPlayerDown(); }

// Both filters, then the order sound when anything is left to command. False: nothing to send.
bool PrepareUnitOrder() {
  if (OrdersRefused()) return false;
  SIMULATION::PruneStaleSelection();
  SIMULATION::PruneSelectionToRovers();
  SIMULATION::PruneSelectionToCommandable();
  if (SIMULATION::selection.IsEmpty()) return false;
  PlayEffect(kOrderSound);
  return true;
}

// Walks the current region's objects in order and selects those the test takes.
template <typename TEST>
void SelectFromRegion(TEST take) {
  SIMULATION::ClearSelection();
  if (KV_REGION* region = SIMULATION::ResolvedCurrentRegion()) {
    for (const KV_REFERENCE& member : region->objects) {
      KV_JITTER* object = Resolved(member);
      if (!object || object->_selected || object->GetOwnerId() != SIMULATION::LocalId() || !take(*object)) continue;
      Mark(*object, 1);
      SIMULATION::selection.Insert(member);
      NotifySelection();
      Screens().SetButtonPanelSelection(member, !SIMULATION::selection.IsEmpty());
    }
  }
  SIMULATION::selection_flags |= kStale;
}

bool IsHostile(const KV_REFERENCE& r) {
  KV_JITTER* object = AsJitter(r);
  return object && object->IsHostileTo(SIMULATION::local_player);
}

// Entering an order: the following of the camp view is suspended, a placement abandoned.
void BeginOrderEntry(int32_t state, bool flank) {
  if (OrdersRefused() || SIMULATION::command_mode == kModeOrder) return;
  SIMULATION::saved_followed_rover = SIMULATION::followed_rover;
  if (!flank) {
    if (SIMULATION::followed_rover) SIMULATION::CenterViewOn(SIMULATION::followed_rover);
  } else if (SIMULATION::centred_object) {
    SIMULATION::CenterViewOn(SIMULATION::followed_rover);
  }
  if (SIMULATION::command_mode == kModePlacing) SIMULATION::ReplaceProxyOnGrid();
  SIMULATION::saved_command_mode = SIMULATION::command_mode;
  SIMULATION::command_input_state = state;
  SIMULATION::command_mode = kModeOrder;
}

void EndOfEntry() {
  SIMULATION::command_input_state = 0;
  SIMULATION::command_mode = SIMULATION::saved_command_mode;
  if (!SIMULATION::followed_rover) SIMULATION::followed_rover = SIMULATION::saved_followed_rover;
  Screens().RefreshSelection();
}

void SendPatrol() {
  VECTOR4D* p = SIMULATION::order_points[0];
  SIMULATION::SendPatrolOrder(KORVAN_MESSAGE_TYPE_PATROL, &p[0], &p[1], &p[2], &p[3], &p[4]);
  EndOfEntry();
}

void SendRoute() {
  VECTOR4D* p = SIMULATION::order_points[1];
  SIMULATION::SendPointOrder(KORVAN_MESSAGE_TYPE_ROUTE, &p[0], &p[1], &p[2], &p[3], &p[4], 0);
  EndOfEntry();
}

void SendPointAt(uint8_t type, const VECTOR4D& point, uint8_t destination) {
  SIMULATION::SendPointOrder(type, &point, &kNoPoint, &kNoPoint, &kNoPoint, &kNoPoint, destination);
}

bool IsNerveCenter(const KV_JITTER* object) {
  auto* building = dynamic_cast<const KV_BUILDING*>(object);
  return building && building->_building_type == 1;
}

// Selects the object alone with its panel, as a plain click on an own rover does.
void ShowInPanel(const KV_REFERENCE& r) {
  Screens().SetButtonPanelSelection(r, SIMULATION::selection.Size() > 1);
}

}  // namespace

KV_REFERENCE SIMULATION::saved_followed_rover;
std::function<bool()> SIMULATION::control_key_down = [] {
  return platform::async_key_state(platform::VK_CONTROL) != 0;
};

// ---- the selection ----

bool SIMULATION::IsCommandable(const KV_JITTER& object) {
  if (object.GetState() != KV_OBJECT_BASE::kResolved) return false;
  const KV_OBJECT_ID player = SIMULATION::LocalId();
  if (object.GetOwnerId() == player) return true;
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  return region && object.GetOwnerId() == region->owner_id && region->GetActingOwnerId() == player;
}

void SIMULATION::SelectObject(const KV_REFERENCE& object, bool show) {
  KV_JITTER* jitter = AsJitter(object);
  if (!jitter || jitter->_selected) return;
  AddToSelection(*jitter);
  if (show) ShowInPanel(object);
}

void SIMULATION::DeselectObject(const KV_REFERENCE& object) {
  KV_JITTER* jitter = AsJitter(object);
  if (!jitter || !jitter->_selected) return;
  Mark(*jitter, 0);
  selection_flags |= kStale;
  selection.Erase(object);
  NotifySelection();
  if (selection.IsEmpty()) Screens().RefreshButtonPanel();
}

void SIMULATION::ClearSelection() {
  for (const KV_REFERENCE& member : selection)
    if (KV_JITTER* object = AsJitter(member)) Mark(*object, 0);
  selection.Empty();
  NotifySelection();
  selection_flags = 0;
  Screens().RefreshButtonPanel();
  Screens().RefreshLists();
}

void SIMULATION::CheckSelection() {
  selection_flags = 0;
  for (const KV_REFERENCE& member : selection) {
    KV_JITTER* object = Resolved(member);
    if (!object || !IsCommandable(*object) || !object->IsBuilt()) continue;
    const uint16_t type = object->GetId().GetType();
    if (type == OBJECT_TYPE_ROVER) selection_flags |= 2;
    else if (type == OBJECT_TYPE_BUILDING) selection_flags |= 4;
  }
}

void SIMULATION::PruneSelectionToRovers() {
  PruneSelection([](KV_JITTER& o) { return o.GetId().GetType() != OBJECT_TYPE_ROVER; });
}

void SIMULATION::PruneSelectionToCommandable() {
  PruneSelection([](KV_JITTER& o) { return !IsCommandable(o); });
}

void SIMULATION::PruneStaleSelection() {
  std::vector<KV_REFERENCE> stale;
  for (const KV_REFERENCE& member : selection)
    if (!Exists(member)) stale.push_back(member);
  for (const KV_REFERENCE& member : stale) {
    selection.Erase(member);
    NotifySelection();
    selection_flags |= kStale;
  }
}

void SIMULATION::SelectAllRovers() {
  SelectFromRegion([](KV_JITTER& o) { return o.GetId().GetType() == OBJECT_TYPE_ROVER && o.IsBuilt(); });
}

void SIMULATION::SelectAllBuildings() {
  SelectFromRegion([](KV_JITTER& o) { return o.GetId().GetType() == OBJECT_TYPE_BUILDING && o.IsBuilt(); });
}

void SIMULATION::SelectUnitGroup(uint8_t group) {
  SelectFromRegion([group](KV_JITTER& o) { return o.GetGroup() == group; });
}

void SIMULATION::SendSelectionFlags(uint8_t group) {
  // Making the selection a unit group tells the server as an order does.
  if (OrdersRefused()) return;
  if (KV_REGION* region = SIMULATION::ResolvedCurrentRegion()) {
    REF_HANDLE<PACKET> message = Start(KORVAN_MESSAGE_TYPE_OBJECT_FLAGS);
    bool any = false;
    for (const KV_REFERENCE& member : region->objects) {
      KV_JITTER* object = Resolved(member);
      if (!object) continue;
      const uint16_t type = object->GetId().GetType();
      auto* building = dynamic_cast<KV_BUILDING*>(object);
      const bool turret = type == OBJECT_TYPE_BUILDING && building && building->_building_type == 10;
      if (type != OBJECT_TYPE_ROVER && !turret) continue;
      uint8_t value = 0;
      if (object->_selected) {
        value = group;
      } else if (object->GetGroup() != group) {
        continue;
      }
      object->SetGroup(value);
      WriteId(*message, object->GetId());
      message->PutByte(value);
      any = true;
    }
    if (any) SendToRegion(*message);
  }
  Screens().RefreshItemPanel();
}

// ---- the order senders ----

void SIMULATION::SendUnitOrder(uint8_t type) {
  if (!PrepareUnitOrder()) return;
  REF_HANDLE<PACKET> message = Start(type);
  for (const KV_REFERENCE& member : Selected()) WriteId(*message, member.Get()->GetId());
  SendToRegion(*message);
}

void SIMULATION::SendPointOrder(uint8_t type, const VECTOR4D* p1, const VECTOR4D* p2, const VECTOR4D* p3,
                                const VECTOR4D* p4, const VECTOR4D* p5, uint8_t destination) {
  if (!PrepareUnitOrder()) return;
  REF_HANDLE<PACKET> message = Start(type);
  const VECTOR4D* const points[5] = {p1, p2, p3, p4, p5};
  AppendPoints(*message, points);
  message->PutByte(destination);
  for (const KV_REFERENCE& member : Selected()) {
    if (KV_JITTER* object = AsJitter(member)) {
      object->FireAtWill();
      object->Notify();
    }
    WriteId(*message, member.Get()->GetId());
  }
  SendToRegion(*message);
}

void SIMULATION::SendPatrolOrder(uint8_t type, const VECTOR4D* p1, const VECTOR4D* p2, const VECTOR4D* p3,
                                 const VECTOR4D* p4, const VECTOR4D* p5) {
  if (!PrepareUnitOrder()) return;
  REF_HANDLE<PACKET> message = Start(type);
  const VECTOR4D* const points[5] = {p1, p2, p3, p4, p5};
  AppendPoints(*message, points);
  for (const KV_REFERENCE& member : Selected()) WriteId(*message, member.Get()->GetId());
  SendToRegion(*message);
}

void SIMULATION::SendTargetOrder(uint8_t type, KV_OBJECT_ID target) {
  if (target.GetType() == OBJECT_TYPE_GHOST) target.Set(OBJECT_TYPE_PLAYER, target.number, target.GetTag());
  if (!PrepareUnitOrder()) return;
  REF_HANDLE<PACKET> message = Start(type);
  WriteId(*message, target);
  for (const KV_REFERENCE& member : Selected()) WriteId(*message, member.Get()->GetId());
  SendToRegion(*message);
}

bool SIMULATION::SendStanceOrder(uint8_t type) {
  if (OrdersRefused()) return false;
  PruneStaleSelection();
  PruneSelectionToCommandable();
  if (selection.IsEmpty()) return false;
  REF_HANDLE<PACKET> message = Start(type);
  bool any = false, rover = false;
  for (const KV_REFERENCE& member : Selected()) {
    KV_JITTER* object = Resolved(member);
    const uint16_t t = TypeOf(member);
    if (!object || (t != OBJECT_TYPE_BUILDING && t != OBJECT_TYPE_ROVER)) continue;
    WriteId(*message, object->GetId());
    any = true;
    rover = rover || t == OBJECT_TYPE_ROVER;
  }
  if (!any) return false;
  SendToRegion(*message);
  if (rover) PlayEffect(kOrderSound);
  return true;
}

namespace {

// The local side of cease fire and fire at will: only the player's own buildings and rovers.
template <typename CHANGE>
void ChangeOwnStance(CHANGE change) {
  for (const KV_REFERENCE& member : Selected()) {
    KV_JITTER* object = AsJitter(member);
    const uint16_t t = TypeOf(member);
    if (!object || object->GetOwnerId() != SIMULATION::LocalId() ||
        (t != OBJECT_TYPE_BUILDING && t != OBJECT_TYPE_ROVER))
      continue;
    change(*object);
    object->Notify();
  }
}

}  // namespace

// The player's own buildings and rovers change their stance at once, with the order sent.
void SIMULATION::OrderCeaseFire() {
  if (!SendStanceOrder(KORVAN_MESSAGE_TYPE_CEASE_FIRE)) return;
  ChangeOwnStance([](KV_JITTER& o) { o.CeaseFire(1.0f); });
}

void SIMULATION::OrderFireAtWill() {
  if (!SendStanceOrder(KORVAN_MESSAGE_TYPE_FIRE_AT_WILL)) return;
  ChangeOwnStance([](KV_JITTER& o) { o.FireAtWill(); });
}

void SIMULATION::OrderSentry() { SendStanceOrder(KORVAN_MESSAGE_TYPE_SENTRY); }
void SIMULATION::OrderHoldPosition() { SendUnitOrder(KORVAN_MESSAGE_TYPE_HOLD_POSITION); }
void SIMULATION::OrderRegroup() { SendUnitOrder(KORVAN_MESSAGE_TYPE_REGROUP); }
void SIMULATION::OrderRetreat() {
  if (SIMULATION::ResolvedCurrentRegion()) SendUnitOrder(KORVAN_MESSAGE_TYPE_RETREAT);
}

void SIMULATION::OnStanceMessage(uint8_t type, PACKET& packet) {
  // Ids up to the end of the message; a tail shorter than an id ends the loop.
  while (packet.Remaining() >= 6) {
    KV_OBJECT_ID id;
    if (!PacketReadShortId(packet, id)) return;
    id = GhostIdUnlessLocal(id, SIMULATION::LocalId());
    const uint16_t t = id.GetType();
    if (t != OBJECT_TYPE_BUILDING && t != OBJECT_TYPE_ROVER) continue;
    KV_REFERENCE found = FindMessageObject(id, false);
    KV_JITTER* object = Resolved(found);
    if (!object) continue;
    if (type == KORVAN_MESSAGE_TYPE_CEASE_FIRE) {
      object->CeaseFire(1.0f);
      KERNEL_LOG("CEASE FIRE: " << id);
    } else {
      object->FireAtWill();
      KERNEL_LOG("FIRE AT WILL: " << id);
    }
  }
}

// ---- order entry ----

void SIMULATION::OrderPatrol() {
  if (OrdersRefused()) return;
  PruneSelectionToRovers();
  PruneSelectionToCommandable();
  BeginOrderEntry(1, false);
}
void SIMULATION::OrderSortie() { BeginOrderEntry(7, false); }
void SIMULATION::OrderDefend() { BeginOrderEntry(9, false); }
void SIMULATION::OrderFlank() { BeginOrderEntry(8, true); }

void SIMULATION::BeginAttackOrder() {
  if (OrdersRefused() || command_mode == kModeOrder) return;
  if (command_mode == kModePlacing) ReplaceProxyOnGrid();
  saved_command_mode = command_mode;
  command_input_state = 6;
  command_mode = kModeOrder;
}

bool SIMULATION::GetOrderPoint(const KV_REFERENCE& object, VECTOR4D* point) {
  KV_JITTER* jitter = AsJitter(object);
  if (!jitter) return false;
  *point = jitter->position;
  auto* building = dynamic_cast<KV_BUILDING*>(jitter);
  if (building && building->GetOwnerId() == SIMULATION::LocalId() && building->_paddock_kind >= 1) {
    const VECTOR4D& centre = building->_paddock_centres[building->_direction & 3];
    *point = VECTOR4D(point->x + centre.x, point->y + centre.y, point->z + centre.z, 1.0);
  }
  return true;
}

void SIMULATION::HandleCommandInput(const KV_REFERENCE& r, const VECTOR4D& point, uint16_t m) {
  VECTOR4D adjusted = point;
  GetOrderPoint(r, &adjusted);
  VECTOR4D* patrol = order_points[0];
  VECTOR4D* route = order_points[1];
  const int32_t state = command_input_state;
  switch (state) {
    case 1:
      for (int i = 0; i < 5; ++i) patrol[i] = VECTOR4D(0, 0, 0, 0);
      patrol[0] = adjusted;
      command_input_state = 2;
      return;
    case 2:
      patrol[1] = adjusted;
      if (control_key_down()) {
        command_input_state = 3;
        return;
      }
      return SendPatrol();
    case 3:
    case 4:
      if (m == 0) return SendPatrol();
      patrol[state - 1] = adjusted;
      command_input_state = state + 1;
      return;
    case 5:
      if (m != 0) patrol[4] = adjusted;
      return SendPatrol();
    case 6:
      if (r.Get() && IsHostile(r)) SendTargetOrder(KORVAN_MESSAGE_TYPE_ATTACK, r.Get()->GetId());
      return EndOfEntry();
    case 7:
      if (!r.Get()) {
        SendPointAt(KORVAN_MESSAGE_TYPE_SORTIE_POSITION, point, 0);
      } else if (IsHostile(r)) {
        SendTargetOrder(KORVAN_MESSAGE_TYPE_SORTIE, r.Get()->GetId());
      } else {
        SendPointAt(KORVAN_MESSAGE_TYPE_SORTIE_POSITION, adjusted, 0);
      }
      return EndOfEntry();
    case 8:
      if (r.Get() && !IsHostile(r)) SendTargetOrder(KORVAN_MESSAGE_TYPE_FLANK, r.Get()->GetId());
      return EndOfEntry();
    case 9: {
      const uint16_t t = TypeOf(r);
      if ((t == OBJECT_TYPE_PLAYER || t == OBJECT_TYPE_ROVER) && !IsHostile(r)) {
        SendTargetOrder(KORVAN_MESSAGE_TYPE_FLANK, r.Get()->GetId());
      } else {
        SendPointAt(KORVAN_MESSAGE_TYPE_DEFEND, adjusted, 0);
      }
      return EndOfEntry();
    }
    case 10:
      for (int i = 0; i < 5; ++i) route[i] = VECTOR4D(0, 0, 0, 0);
      route[0] = adjusted;
      command_input_state = 11;
      if (control_key_down()) return;
      return SendRoute();
    case 11:
    case 12:
    case 13:
      if (m == 0) return SendRoute();
      route[state - 10] = adjusted;
      command_input_state = state + 1;
      return;
    case 14:
      if (m == 0) return SendRoute();
      route[4] = adjusted;
      command_input_state = 0;
      return SendRoute();
    default:
      return EndOfEntry();
  }
}

// ---- the play view's click ----

namespace {

// A building proxy still being placed is given up by any click in the play view.
void AbandonBuildProxy() {
  KV_JITTER* proxy = Resolved(SIMULATION::build_proxy);
  if (!proxy) return;
  proxy->ReleaseSceneObject();
  if (auto* building = dynamic_cast<KV_BUILDING*>(proxy)) building->_is_proxy = 0;
  SIMULATION::build_proxy = KV_REFERENCE();
  SIMULATION::ReplaceProxyOnGrid();
}

// A Control click on the ground or an own building begins order entry: a route when rovers are
// selected, otherwise an entry that ends at once.
void BeginRouteEntry(const KV_REFERENCE& r, const VECTOR4D& point, uint16_t m) {
  bool rover = false;
  for (const KV_REFERENCE& member : SIMULATION::selection) rover = rover || TypeOf(member) == OBJECT_TYPE_ROVER;
  SIMULATION::saved_command_mode = SIMULATION::command_mode;
  if (rover) {
    if (!SIMULATION::followed_rover) SIMULATION::followed_rover = SIMULATION::saved_followed_rover;
    SIMULATION::command_input_state = 10;
  } else {
    SIMULATION::command_input_state = 0;
  }
  SIMULATION::command_mode = kModeOrder;
  SIMULATION::HandleCommandInput(r, point, m);
}

// A plain click on the ground or an own building sends the selected rovers there: to a building's
// paddock, with the destination flag for a nerve center.
void RouteToGroundOrBuilding(KV_JITTER* object, const VECTOR4D& ground) {
  SIMULATION::command_input_state = 0;
  VECTOR4D point = ground;
  uint8_t destination = 0;
  if (auto* building = dynamic_cast<KV_BUILDING*>(object)) {
    const VECTOR4D& centre = building->_paddock_centres[building->_direction & 3];
    point = VECTOR4D(building->position.x + centre.x, building->position.y + centre.y,
                     building->position.z + centre.z, 1.0);
    if (building->_building_type == 1) destination = 1;
  }
  SendPointAt(KORVAN_MESSAGE_TYPE_ROUTE, point, destination);
}

// Another player's avatar becomes the selection when no rover is selected; answers whether the
// click is done.
bool SelectOtherPlayer(const KV_REFERENCE& r, KV_JITTER& avatar) {
  SIMULATION::PruneSelectionToRovers();
  if (!SIMULATION::selection.IsEmpty()) return false;
  SIMULATION::ClearSelection();
  if (!avatar._selected) {
    AddToSelection(avatar);
    ShowInPanel(r);
  }
  Screens().SetButtonPanelSelection(r, !SIMULATION::selection.IsEmpty());
  return true;
}

// A Control click toggles an own object in or out of the selection; rocks and transium stay out.
void ToggleInSelection(const KV_REFERENCE& r, KV_JITTER& object) {
  if (object.GetOwnerId() != SIMULATION::LocalId()) return;
  if (object._selected) {
    Mark(object, 0);
    SIMULATION::selection_flags |= kStale;
    SIMULATION::selection.Erase(r);
    NotifySelection();
    if (SIMULATION::selection.IsEmpty()) Screens().RefreshButtonPanel();
    return;
  }
  const uint16_t t = TypeOf(r);
  if (t == OBJECT_TYPE_ROCK || t == OBJECT_TYPE_TRANSIUM) return;
  AddToSelection(object);
  ShowInPanel(r);
  if (t == OBJECT_TYPE_ROVER) PlayEffect(kSelectSound);
}

// An object that a player, a rover or a building holds (an item carried or stored) stands nowhere
// in the world of its own: the position it keeps is not where it is. It is no place to send the
// rovers to and no target of an order: a touch of it in a list or an item box orders nothing.
bool HeldByAHolder(const KV_JITTER& object) {
  const KV_OBJECT_ID& holder = object.GetContainerId();
  return !holder.IsEmpty() && holder.GetType() != OBJECT_TYPE_REGION;
}

// A plain click on an object that is neither the player's nor his corporation's: the selected
// rovers go to the camp's own objects and attack anything else; a held one orders nothing.
void ClickOnStranger(KV_JITTER& object, bool held) {
  if (held) return;
  const KV_OBJECT_BASE* camp = SIMULATION::current_region.Get();
  const KV_OBJECT_ID region = camp ? camp->GetId() : KV_OBJECT_ID();
  if (object.GetOwnerId() == region) {
    if (!SIMULATION::selection.IsEmpty()) SendPointAt(KORVAN_MESSAGE_TYPE_ROUTE, object.position, 1);
    return;
  }
  SIMULATION::SendTargetOrder(KORVAN_MESSAGE_TYPE_ATTACK, object.GetId());
}

// A plain click on a friendly object: an own rover becomes the selection alone; with a selection
// the rovers go to the object, unless it is held; otherwise the object is selected (rocks and
// transium only shown).
void ClickOnFriend(const KV_REFERENCE& r, KV_JITTER& object, bool held) {
  const uint16_t t = TypeOf(r);
  if (t == OBJECT_TYPE_ROVER && object.GetOwnerId() == SIMULATION::LocalId()) {
    if (object._selected) return;
    SIMULATION::ClearSelection();
    Screens().RefreshLists();
    AddToSelection(object);
    ShowInPanel(r);
    PlayEffect(kSelectSound);
    Screens().SetButtonPanelSelection(r, !SIMULATION::selection.IsEmpty());
    return;
  }
  if (!SIMULATION::selection.IsEmpty()) {
    if (held) return;
    VECTOR4D order_point = kNoPoint;
    SIMULATION::GetOrderPoint(r, &order_point);
    SendPointAt(KORVAN_MESSAGE_TYPE_ROUTE, order_point, IsNerveCenter(&object) ? 1 : 0);
    return;
  }
  if (t != OBJECT_TYPE_ROCK && t != OBJECT_TYPE_TRANSIUM) {
    Screens().RefreshLists();
    if (!object._selected) {
      AddToSelection(object);
      ShowInPanel(r);
    }
  }
  ShowInPanel(r);
}

// A plain click on a built object, by whose it is.
void ClickOnObject(const KV_REFERENCE& r, KV_JITTER& object, bool held) {
  if (!object.IsBuilt()) return;
  SIMULATION::PruneSelectionToRovers();
  KV_JITTER* me = AsJitter(SIMULATION::local_player);
  const bool friendly = object.GetOwnerId() == SIMULATION::LocalId() || (me && object._Corporation == me->_Corporation);
  if (friendly) ClickOnFriend(r, object, held);
  else ClickOnStranger(object, held);
}

}  // namespace

void SIMULATION::HandleObjectClick(const KV_REFERENCE& r, const VECTOR4D& ground, uint16_t m) {
  selection_flags |= kStale;
  AbandonBuildProxy();
  KV_JITTER* object = AsJitter(r);
  const bool held = object && HeldByAHolder(*object);
  if (command_mode == kModeOrder) {
    if (!held) HandleCommandInput(r, ground, m);
    return;
  }

  const bool own_building =
      Resolved(r) && TypeOf(r) == OBJECT_TYPE_BUILDING && object->GetOwnerId() == SIMULATION::LocalId();
  if (!r.Get() || own_building) {
    if (m & kControl) {
      if (!held) BeginRouteEntry(r, ground, m);
      return;
    }
    if (!held) RouteToGroundOrBuilding(object, ground);
  }
  if (!object) return;

  const uint16_t t = TypeOf(r);
  if (t == OBJECT_TYPE_PLAYER && selection.IsEmpty()) return;
  if (t == OBJECT_TYPE_GHOST && SelectOtherPlayer(r, *object)) return;
  if (m & kControl) return ToggleInSelection(r, *object);
  ClickOnObject(r, *object, held);
}

namespace {

void OnCeaseFire(PACKET& packet) { SIMULATION::OnStanceMessage(KORVAN_MESSAGE_TYPE_CEASE_FIRE, packet); }
void OnFireAtWill(PACKET& packet) { SIMULATION::OnStanceMessage(KORVAN_MESSAGE_TYPE_FIRE_AT_WILL, packet); }

}  // namespace

REGION_MESSAGE_HANDLER RegionOrderMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_CEASE_FIRE:
      return &OnCeaseFire;
    case KORVAN_MESSAGE_TYPE_FIRE_AT_WILL:
      return &OnFireAtWill;
    default:
      return nullptr;
  }
}
