/*
 * Holds the one process-wide set of world state behind SIMULATION, with the small operations that
 * share it: counted use, teardown, typed access to the player and region, message sending and the
 * game clock. Acquire and Release count uses, and the release of the last use runs Clear, which
 * empties the world but leaves the log-in data and links alone. Several members are references
 * bound to objects kept elsewhere, so a change made through SIMULATION is seen there too. Outgoing
 * commands are built in a PACKET and pass through SendToRegion, while objects named by incoming
 * messages come from FindMessageObject and take their data in ReceiveObjectData.
 */
#include "korvan_client/simulation/simulation.h"

#include <vector>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_datatype/object_id.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/region.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"

namespace {

// Uses now open. Release stops at 0, so the count never goes negative and the next Acquire is
// again seen as the first.
int g_uses = 0;

// Empties an observed set and tells its observers.
void EmptyAndNotify(KV_SET& set) {
  set.Empty();
  // Told after the emptying, so that an observer reading the set finds it empty. A set without
  // observers has a null `changes`.
  if (set.changes) set.changes->Notify();
}

}  // namespace

KV_SET SIMULATION::tracked;
KV_SET& SIMULATION::removal_queue = removal_set;
KV_SET SIMULATION::nerve_center_set;
KV_SET SIMULATION::selection;
KV_SET SIMULATION::repair_set;
KV_REFERENCE& SIMULATION::current_region = current_region_reference;
// The leading :: is needed: inside this initializer a plain local_player means the member itself,
// and the reference would be bound to itself instead of the global.
KV_REFERENCE& SIMULATION::local_player = ::local_player;
GRID& SIMULATION::grid = WorldGrid();
KV_REFERENCE SIMULATION::build_proxy;
int SIMULATION::resolve_requests = 0;
KV_REFERENCE SIMULATION::followed_rover;
KV_REFERENCE SIMULATION::centred_object;
bool SIMULATION::fading = false;
double SIMULATION::fade_level = 0.0;
uint16_t SIMULATION::view_distance = 0;
double SIMULATION::view_tilt = 0.0;
KV_REFERENCE SIMULATION::relocation_proxy;
COLLISION_CONTEXT& SIMULATION::collision_context = WorldCollisionContext();
VECTOR4D SIMULATION::order_points[2][5] = {
    {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
};
int32_t& SIMULATION::command_mode = PlayerControl().command_mode;
int32_t& SIMULATION::saved_command_mode = PlayerControl().saved_command_mode;
int32_t SIMULATION::command_input_state = 0;
uint32_t SIMULATION::selection_flags = 0;
VECTOR4D (&SIMULATION::motion_history)[8] = PlayerControl().motion_history;
VECTOR4D SIMULATION::pointer_point{0, 0, 0, 1};
KV_REFERENCE SIMULATION::pointer_object;
KV_REFERENCE InventoryTargetRef;
std::string SIMULATION::user_name;
std::string SIMULATION::password;
SIMULATION_KEY SIMULATION::manager_key;
SIMULATION_KEY SIMULATION::region_key;
std::vector<platform::SocketAddress> SIMULATION::manager_addresses;
int SIMULATION::managers_left_out = 0;
platform::SocketAddress SIMULATION::region_server_address = platform::ipv4_address(0, 0);
REF_HANDLE<SECURE_CONNECTION> SIMULATION::manager;
REF_HANDLE<SECURE_CONNECTION> SIMULATION::regionserver;
bool SIMULATION::manager_up = false;
bool SIMULATION::region_up = false;
KV_OBJECT_ID SIMULATION::pending_teleport_target;
float SIMULATION::teleport_countdown = -1.0f;
uint8_t SIMULATION::perimeter_lock = 0;
PATHFINDER SIMULATION::pathfinder;
TERRAIN* SIMULATION::terrain = nullptr;
int32_t SIMULATION::clock_offset = 0;
uint32_t SIMULATION::version_change_number = 0;
// The client value is this client's protocol version: 1.
uint32_t SIMULATION::client_value = 1;
// SetClockOffset and GetGameHour both read the time through this function, so a replacement must
// serve both or the offset no longer matches the clock it was taken from.
std::function<std::time_t()> SIMULATION::calendar_clock = [] { return platform::calendar_now(); };
bool newbie_flag = false;

bool SIMULATION::Acquire() {
  if (g_uses++ == 0 && local_player) {
    // A local player left from an earlier use goes back to its dictionary.
    local_player = nullptr;
  }
  return true;
}

bool SIMULATION::Release() {
  // A release without a matching use does nothing, not even a second Clear.
  if (g_uses == 0) return true;
  if (--g_uses == 0) Clear();
  return true;
}

int SIMULATION::UseCount() { return g_uses; }

// The dictionary is picked first because the region and player references it is read from are null
// by the last step, which needs it. The region's is preferred, then the player's, then the
// process's own, and it may be null. The scene hook must be set, since it is called without a
// test.
void SIMULATION::Clear() {
  // The world's objects live in the dictionary of its region and its player.
  OBJECT_DICTIONARY* world = current_region  ? current_region->GetDictionary()
                             : local_player ? local_player->GetDictionary()
                                            : object_dictionary;
  tracked.Empty();
  EmptyAndNotify(removal_queue);
  EmptyAndNotify(selection);
  repair_set.Empty();
  nerve_center_set.Empty();

  pointer_object = nullptr;
  // A new world starts with no order under way: the plain command mode, no order's points.
  command_mode = 0;
  saved_command_mode = 0;
  command_input_state = 0;
  selection_flags = 0;
  // The inventory target is a reference like the others: kept past the dictionary, its release at
  // exit would touch freed memory.
  InventoryTargetRef = nullptr;
  followed_rover = nullptr;
  centred_object = nullptr;
  build_proxy = nullptr;
  relocation_proxy = nullptr;
  grid.Clear();
  pathfinder.Reset();

  if (local_player) {
    local_player->Clear();
    // The avatar's item sets are emptied while local_player still refers to it; once the reference
    // is dropped, the object may be gone.
    if (auto* avatar = dynamic_cast<KV_AVATAR*>(local_player.Get())) {
      EmptyAndNotify(avatar->_ready_items);
      EmptyAndNotify(avatar->_backpack);
      EmptyAndNotify(avatar->_offered_items);
    }
    local_player = nullptr;
  }
  if (current_region) {
    current_region->Clear();
    if (auto* region = dynamic_cast<KV_REGION*>(current_region.Get())) region->Teardown();
    current_region = nullptr;
  }

  resolve_requests = 0;
  SimulationHooks().scene->ClearScene();
  terrain = nullptr;  // the scene owned it
  ReleaseWorldHeightMap();
  // Objects that name each other (a building holding itself, a ring of holders) keep counts on
  // each other: every object lets go of what it holds, so none outlives the world.
  if (world) world->DropAllReferences();
}

KV_AVATAR* SIMULATION::LocalAvatar() { return dynamic_cast<KV_AVATAR*>(local_player.Get()); }

KV_AVATAR* SIMULATION::ResolvedLocalAvatar() {
  return local_player.GetState() == KV_OBJECT_BASE::kResolved ? LocalAvatar() : nullptr;
}

KV_REGION* SIMULATION::CurrentRegion() { return dynamic_cast<KV_REGION*>(current_region.Get()); }

KV_REGION* SIMULATION::ResolvedCurrentRegion() {
  return current_region.GetState() == KV_OBJECT_BASE::kResolved ? CurrentRegion() : nullptr;
}

KV_OBJECT_ID SIMULATION::LocalId() { return local_player.GetId(); }

bool SIMULATION::IsInWorld() {
  return local_player && local_player.GetState() == KV_OBJECT_BASE::kResolved && current_region &&
         current_region.GetState() == KV_OBJECT_BASE::kResolved;
}

bool SIMULATION::IsLocalPlayerDown() {
  const KV_AVATAR* player = ResolvedLocalAvatar();
  // A missing or unresolved player counts as not down, so this test alone does not prove that
  // there is a living player.
  return player && !player->_active;
}

// Passes the same packet to both links and, unlike SendToRegion, does not call FinishMessage on
// it. An answer of 0 means that no link was set and nothing was sent.
int SIMULATION::SendToServers(PACKET* packet) {
  int links = 0;
  if (regionserver) {
    regionserver->Send(REF_HANDLE<PACKET>(packet));
    ++links;
  }
  if (manager) {
    manager->Send(REF_HANDLE<PACKET>(packet));
    ++links;
  }
  return links;
}

void SIMULATION::SendToRegion(PACKET& message) {
  // Without a region link the message is dropped: it is not queued, and the caller is not told.
  if (!regionserver) return;
  // Finished here, after the last field, so callers only append their fields.
  message.FinishMessage();
  regionserver->Send(REF_HANDLE<PACKET>(&message));
}

void SIMULATION::SendTeleport(const KV_OBJECT_ID& target, uint8_t flag) {
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_TELEPORT);
  WriteId(*request, target);
  request->PutByte(flag);
  SendToRegion(*request);
}

namespace {

// The message of each command kind; kinds without one send their own number.
uint8_t MessageOfKind(uint8_t kind) {
  switch (kind) {
    case 0: return KORVAN_MESSAGE_TYPE_DROP;
    case 1: return KORVAN_MESSAGE_TYPE_CONTAINER_MOVE;
    case 2: return KORVAN_MESSAGE_TYPE_CONTAINER_MOVE_BACK;
    case 5: return KORVAN_MESSAGE_TYPE_OBJECT_MOVE_BACK;
    case 6: return KORVAN_MESSAGE_TYPE_OBJECT_MOVE;
    case 8: return KORVAN_MESSAGE_TYPE_OBJECT_ACTION;
    case 9: return KORVAN_MESSAGE_TYPE_PICKUP;
    case 10:
    case 11: return KORVAN_MESSAGE_TYPE_TRANSIUM_SIPHON;
    case 12: return KORVAN_MESSAGE_TYPE_FIRE_GEAR;
    // Kind 3, for example, goes out as message type 3. A new kind needs a case only when its
    // message number differs from its kind.
    default: return kind;
  }
}

}  // namespace

void SIMULATION::SendObjectCommand(uint8_t kind, const KV_OBJECT_ID& first, const KV_OBJECT_ID& second,
                                   const VECTOR4D& point) {
  // A killed player sends no command about an object until the next arrival, whichever key, drag
  // or button asks for it: no weapon readied (Q), nothing stowed, dropped, siphoned or used.
  if (IsLocalPlayerDown()) return;
  const bool camp_only = kind == 0 || kind == 8 || kind == 12;
  if (camp_only && IsSpecialRegion()) return;
  REF_HANDLE<PACKET> message(new PACKET);
  message->PutByte(MessageOfKind(kind));
  if (kind == 10 || kind == 11) {
    // Kinds 10 and 11 share a message type, and this byte alone tells them apart. Their message
    // carries no ids, so `first`, `second` and `point` are ignored.
    message->PutByte(kind == 10 ? 0 : 1);
  } else {
    WriteId(*message, first);
    WriteId(*message, second);
    // Kind 9 therefore sends type, first, second, while kind 8 sends type, first, second, point.
    if (kind == 8 || kind == 12) AppendVector3(*message, point);
  }
  SendToRegion(*message);
}

// These two drop only the handle kept here; manager_up and region_up keep their values.
void SIMULATION::ReleaseManager() { manager.Reset(); }
void SIMULATION::ReleaseRegionServer() { regionserver.Reset(); }

SIMULATION::TELEPORT_REQUEST SIMULATION::last_teleport_request;

namespace {

// The timer behind QuitAfterDelay. It looks up the shell hook when it fires, so the hook must
// still be set then.
class DELAYED_QUIT : public TIMER_HANDLER {
 public:
  explicit DELAYED_QUIT(int64_t period_us) : TIMER_HANDLER(period_us) {}
  bool operator()(DISPATCHER*) override {
    SimulationHooks().shell->RequestQuit();
    return false;
  }
};

}  // namespace

void QuitAfterDelay(int64_t microseconds) {
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (!dispatcher) return;
  // One timer serves every request; it stays reachable until the process ends.
  static auto* delayed_quit = new REF_HANDLE<DELAYED_QUIT>(new DELAYED_QUIT(microseconds));
  DELAYED_QUIT* timer = delayed_quit->Get();
  // A waiting timer keeps its period: a request for 5 seconds followed by one for 1 second still
  // quits after 5.
  if (dispatcher->IsTimerQueued(timer)) return;
  // The static timer is constructed only on the first call, so a later request has to set its own
  // period here.
  timer->SetPeriod(microseconds);
  dispatcher->Register(timer);
}

void LogRefusedMessageObject(const KV_OBJECT_ID& id, const char* why) {
  KERNEL_LOG("ERROR: refused object " << id << " named by a message: " << why);
}

KV_REFERENCE FindMessageObject(const KV_OBJECT_ID& id, bool create) {
  // The empty id names no object: it is never looked up, let alone created.
  if (id.IsEmpty()) {
    if (create) LogRefusedMessageObject(id, "the empty id");
    return KV_REFERENCE();
  }
  if (!object_dictionary) {
    LogRefusedMessageObject(id, "no object dictionary");
    return KV_REFERENCE();
  }
  KV_REFERENCE found = create ? object_dictionary->FindOrCreate(id) : object_dictionary->Find(id);
  // A plain miss is logged only when creation was asked for. Without `create` an absent object is
  // an ordinary answer, and the caller must test for the empty reference.
  if (!found && create) LogRefusedMessageObject(id, "no creator for its type");
  return found;
}

bool ReceiveObjectData(const KV_REFERENCE& object, PACKET& packet) {
  if (!object) return false;
  // Outside a message's records the object goes into its holder once it is resolved, here.
  HELD_OBJECTS alone;
  // Hold is not called on `alone`, yet that local matters: it keeps a holding scope open until the
  // function returns, after the data has been read.
  HELD_OBJECTS::Hold(object);
  object->HandleEvent(KV_OBJECT_BASE::kEventData, packet);
  const auto* resolvable = dynamic_cast<const KV_RESOLVABLE*>(object.Get());
  // An object that is not a KV_RESOLVABLE is judged by the packet alone; a resolvable one must
  // also report that its data was complete.
  return packet.IsGood() && (!resolvable || resolvable->LastDataComplete());
}

std::string AsMessageText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands written here are not escaped again. A second call
  // on the result would escape them, so convert a text only once.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool IsSpecialRegion() {
  const KV_OBJECT_ID id = SIMULATION::current_region.GetId();
  const uint16_t type = id.GetType();
  return !IsOrdinaryCamp(id) || type == OBJECT_TYPE_MODIFIER || type == OBJECT_TYPE_GEAR;
}

void SetClockOffset(uint32_t first, uint32_t second, uint32_t, uint32_t) {
  const int64_t now = static_cast<int64_t>(SIMULATION::calendar_clock());
  // Unsigned arithmetic wraps, and the final cast turns the wrapped value into a negative offset.
  // With first 100, second 1000 and a local clock of 5000 the offset is -4100, so GetGameHour at
  // that moment sees 900 game seconds, hour 7.
  SIMULATION::clock_offset = static_cast<int32_t>(static_cast<uint32_t>(second) - first - static_cast<uint32_t>(now));
}

int GetGameHour() {
  const int64_t game_seconds = static_cast<int64_t>(SIMULATION::calendar_clock()) + SIMULATION::clock_offset;
  int64_t within_day = game_seconds % 12000;
  // The remainder of a negative number is negative in C++. For -120 game seconds it is -120, which
  // becomes 11880 and gives hour 99 instead of -1.
  if (within_day < 0) within_day += 12000;
  return static_cast<int>(within_day / 120);
}

void KV_WriteIsANewbieOn() {
  platform::registry_set_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Korvan", "IsANewbieOn",
                                "1");
}

void ReadNewbieFlag() {
  // The start-up writes the value as the string "1"; it is read back as that string.
  std::string value;
  // A value that cannot be read, an empty one and "0" all give false; any other text gives true.
  newbie_flag = platform::registry_get_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Korvan",
                                              "IsANewbieOn", value) &&
                !value.empty() && value != "0";
}

// The same variable as the player control's look_pitch under another name, so a change through
// either is seen by both.
double& SIMULATION::camera_pitch = PlayerControl().look_pitch;

