#pragma once
// SIMULATION: the client's world controller. One process-wide set of state, used only from the
// main thread, with no instance: the two server links, the local player and the current region,
// the log-in data, the world services of the region (grid, collision context, path finder) and
// the object sets that the per-frame step, the selection and the screens work on. The shell
// acquires it at start-up and releases it at shutdown; the log-in, the region link, the message
// dispatchers and the arrival code fill and clear it.
//
// The user name, the password and the two keys are secrets of the log-in: they are never written
// to the log.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_id.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/pathfinder.h"
#include "korvan_shared/region.h"
#include "platform/socket.h"
#include "shared_kernel/ref_counted.h"
#include "shared_kernel/vector4d.h"
#include "shared_network/secure_connection.h"

class PACKET;
// The latency probe's socket: the links own its type, the simulation only holds it.
class PING_CONNECTION;
class TERRAIN;
class KV_AVATAR;
class KV_JITTER;

// A one-time key that seals a link: up to 19 bytes.
struct SIMULATION_KEY {
  static constexpr int kMaxLength = 19;
  uint8_t bytes[20] = {};
  int32_t length = 0;
};

class SIMULATION {
 public:
  // Counted use. The first use drops a local player left from before; the release of the last
  // use clears the world. Both always answer true.
  static bool Acquire();
  static bool Release();
  static int UseCount();
  // The teardown of the world: the object sets, the proxies, the grid, the path finder, the local
  // player, the current region and the scene, in that order. The log-in data, the keys, the
  // addresses, the links and the connection flags survive it.
  static void Clear();
  // Whether the local player and the current region are both resolved. Tests no connection.
  static bool IsInWorld();
  // Whether the local player is resolved but out of play: killed (the death view runs) or leaving
  // on a teleport. Such a player takes no orders until the next arrival.
  static bool IsLocalPlayerDown();

  // Sends the camp-locked byte to the manager when the current region is resolved; a newbie
  // always leaves the camp locked.
  static void Logout();

  // --- region arrival ---
  // Sends the region log-in [31][local player id], then keys the region link with the region key
  // (the log-in itself travels in clear). Starts a new count of resolve requests.
  static void LoginToRegion();
  // Asks the region server for the tree again while the current region holds unresolved
  // references: true when a request went out (or there is no region to ask for), false when
  // everything is resolved. After kMaxResolveRequests requests of one arrival it asks no more and
  // answers true, so that an incomplete tree ends the arrival instead of looping.
  static bool SendResolveDataSet();
  static constexpr int kMaxResolveRequests = 20;
  static int resolve_requests;
  // The set-up once the region's tree is complete: acknowledgement, camera, grid, screen, welcome
  // lines and music.
  static void OnGameDataReceived();
  // Asks the scene for the terrain model of the seed at the region's map place; its height map
  // (or, without a scene that makes one, a height map generated here from the same seed) is the
  // one the objects reach through the client context. Always true.
  static bool GenerateVisitorTerrain(uint32_t seed, uint32_t texture_basis, uint32_t region_number);
  // True until the first arrival of the run completes; the first arrival sends no [41].
  static bool first_arrival;
  // True until a region's music track is first started.
  static bool first_music;
  // The player's own transium count, shown on the comm panel in another's camp: the units of the
  // region's data tree on arrival, then the comm panel's count as the region server changes it.
  static uint32_t comm_transium_units;
  // The rover the nerve-center view follows, and the object last centred in an ordinary camp.
  static KV_REFERENCE followed_rover;
  static KV_REFERENCE centred_object;
  // The death and arrival fade of the per-frame step.
  static bool fading;
  static double fade_level;

  // --- the local player's motion reports ---
  // Message 5 for the object, at most once every tenth of a second of the frame seconds it is
  // given, and only while the local player is active.
  static void SendMoveObject(const KV_REFERENCE& object, double seconds);
  // Message 4 for the object at once, while the local player is active.
  static void SendObjectPosition(const KV_REFERENCE& object);
  // The frame seconds summed since the last message 5.
  static float move_report_timer;
  // Message 4 from the server: the object (every player id taken as a ghost's) placed at once.
  static void SetObjectPosition(const KV_OBJECT_ID& id, float x, float y, float heading, float aim);
  // Message 5 from the server: the object (every player id taken as a ghost's) given the velocity
  // and turn rate that bring it to the place in a quarter and a third of a second.
  static void MoveServerObject(const KV_OBJECT_ID& id, float x, float y, float heading);
  // The local player was destroyed: it leaves play. The death view and the way home come with the
  // per-frame step.
  static void OnKilled();
  // Places the nerve-center view over the object (a second call for the followed rover stops
  // following it; an empty reference stops following).
  static void CenterViewOn(const KV_REFERENCE& object);
  // The nerve-center view's height above the ground and its tilt, as CenterViewOn set them.
  static uint16_t view_distance;
  static double view_tilt;
  // Takes the object out of the selection and tells the selection's observers.
  static void DeselectObject(const KV_REFERENCE& object);

  // --- objects between holders, transium, packs ---
  // Asks the region server to dismantle an object: 37 for one lying in the current region, 38 for
  // one a holder holds; nothing unless the local player may dismantle it.
  static void Dismantle(const KV_REFERENCE& object);
  // The market's tests before a request: 0, 5, 6, 8 or 12.
  static uint8_t CheckBuyTransium(uint32_t dollars, const KV_REFERENCE& buyer);
  static uint8_t CheckSellTransium(uint32_t units, const KV_REFERENCE& seller);
  // With the zero id the request goes to the region server; with a player's id the confirmed
  // exchange is applied to the local objects.
  static void BuyTransium(uint32_t dollars, const KV_OBJECT_ID& buyer);
  static void SellTransium(uint32_t units, const KV_OBJECT_ID& seller);
  static void MoveTransium(const KV_OBJECT_ID& source, const KV_OBJECT_ID& destination, uint32_t amount);
  // Pays the pack price at once and asks for the pack; one purchase at a time.
  static void BuyPack(uint32_t escrow_low, uint32_t escrow_high);
  static void PackPurchaseDone(uint8_t value, uint8_t failed);
  static uint8_t pack_purchase_in_progress;
  // The exchange rates the market view offers: transium units per Visitor dollar, Visitor dollars
  // per transium unit.
  static float transium_buy_rate;
  static float transium_sell_rate;

  // Sends the packet on the region link, then on the manager link, each when it is set. Answers
  // how many links it went to.
  static int SendToServers(PACKET* packet);
  // Finishes the message and sends it on the region link, when there is one.
  static void SendToRegion(PACKET& message);
  static void ReleaseManager();
  static void ReleaseRegionServer();

  // --- unit orders (unit_orders.cpp) ---
  // One step of the command-input state machine with the clicked object (or an empty
  // reference), the ground point and the click's modifier bits (Shift 1, Alt 2, Control 4); 0
  // means that no more points follow.
  static void HandleCommandInput(const KV_REFERENCE& object, const VECTOR4D& point, uint16_t modifiers);
  // The point an order aimed at the object goes to: its position, or for an own building with a
  // paddock the paddock's centre for its direction. False (and the point unchanged) for an empty
  // reference.
  static bool GetOrderPoint(const KV_REFERENCE& object, VECTOR4D* point);
  // Entering order entry: Patrol (state 1), Attack (6), Sortie (7), Flank (8), Defend (9).
  static void OrderPatrol();
  static void BeginAttackOrder();
  static void OrderSortie();
  static void OrderFlank();
  static void OrderDefend();
  // Orders sent at once.
  static void OrderCeaseFire();
  static void OrderFireAtWill();
  static void OrderSentry();
  static void OrderHoldPosition();
  static void OrderRegroup();
  static void OrderRetreat();
  // The order senders; each takes the message type first. Only selected objects that still exist
  // are listed, in the selection's order.
  static void SendUnitOrder(uint8_t type);
  static void SendPointOrder(uint8_t type, const VECTOR4D* p1, const VECTOR4D* p2, const VECTOR4D* p3,
                             const VECTOR4D* p4, const VECTOR4D* p5, uint8_t destination);
  static void SendPatrolOrder(uint8_t type, const VECTOR4D* p1, const VECTOR4D* p2, const VECTOR4D* p3,
                              const VECTOR4D* p4, const VECTOR4D* p5);
  static void SendTargetOrder(uint8_t type, KV_OBJECT_ID target);
  // Whether the stance order went out (a building or rover to command, and a living player).
  static bool SendStanceOrder(uint8_t type);
  // Selection filters used before an order is sent: unresolved entries stay.
  static void PruneSelectionToRovers();
  static void PruneSelectionToCommandable();
  // Takes out the entries whose object no longer exists.
  static void PruneStaleSelection();
  static void SelectAllRovers();
  static void SelectAllBuildings();
  // Selects unit group n (a digit key alone); makes the selection group n (Control and a digit).
  static void SelectUnitGroup(uint8_t group);
  static void SendSelectionFlags(uint8_t group);
  // An own object, or one of the camp's first operator while the local player acts for him.
  static bool IsCommandable(const KV_JITTER& object);
  // Messages 11 and 12 from the region server, after the type byte.
  static void OnStanceMessage(uint8_t type, PACKET& packet);
  // Whether the Control key is down or was pressed since the last query (the platform's key
  // state; tests put their own latch in).
  static std::function<bool()> control_key_down;

  // --- object commands (object_commands.cpp) ---
  // One command about an object to the region server, by kind: the message, its fields and the
  // ordinary-camp restriction of drop, object action and gear firing.
  static void SendObjectCommand(uint8_t kind, const KV_OBJECT_ID& first, const KV_OBJECT_ID& second,
                                const VECTOR4D& point);
  // Whether the local player operates the camp he stands in (or views it from its nerve center).
  static bool IsOperatingRegion();
  // Message 103 from the region server: value 1 switches a maintained object off; any other
  // value switches it on and charges its upkeep (buildings and rovers in the region, armor and
  // modifiers in a holder). Rovers also gain their burn rate in hit points.
  static void Maintain(uint8_t value, KV_JITTER& object);
  // The holder of worn armor pays the armor's burn rate.
  static void MaintainArmor(KV_JITTER& armor);
  // The holder of an installed modifier pays its burn rate: the modifier's container when that is
  // a player, building, rover or ghost, the container's own holder when it is an item.
  static void MaintainModifier(KV_JITTER& modifier);

  // Asks for a teleport channel to a region number, with the region's kind and the emergency
  // flag: refused, sent at once, or left waiting for the countdown at the region's perimeter.
  static void RequestTeleportChannel(uint32_t region, uint8_t kind, uint8_t emergency);
  // The last request asked for, whatever became of it.
  struct TELEPORT_REQUEST {
    uint32_t region = 0;
    uint8_t kind = 0;
    uint8_t emergency = 0;
  };
  static TELEPORT_REQUEST last_teleport_request;
  // Answers the countdown and sets it idle (-1).
  static float CancelTeleportTimer();
  // Sends [30][target][flag] to the region server.
  static void SendTeleport(const KV_OBJECT_ID& target, uint8_t flag);
  // Sends [30][home region][1] with no checks.
  static void EmergencyTeleport();
  // The countdown's share of the per-frame step.
  static void RunTeleportCountdown(double dt);
  // Seconds since the request; -1 while no request is outstanding.
  static float teleport_countdown;
  // 1 while a request waits for the countdown and the avatar must stay in the perimeter band.
  static uint8_t perimeter_lock;
  // The band: a position farther than 60000 - this from the centre on x or y.
  static constexpr double kPerimeterMargin = 4000.0;

  // The per-frame step, run once a frame before the screen draws, with the frame's seconds.
  static void Update(double dt);
  // Message 44's body: the avatar leaves the nerve center at the point.
  static void LeaveNerveCenter(const KV_REFERENCE& object, const VECTOR4D& point, float heading);
  // Once a game-clock second: the repair step of the buildings under repair. Counts its runs.
  static void RepairTick();
  static int repair_ticks;
  // Seconds of the per-frame step since it first ran.
  static double game_clock;
  // Seconds until the local player may ask to jump again.
  static float& jump_cooldown;
  // Seconds of the death view left (0 when the player is alive), and its orbit radius.
  static float death_timer;
  static float orbit_radius;
  // 1 while the game is paused (the local player's actor stands still).
  static uint32_t pause_flag;
  // How far the rover-following camera was lifted above its height over the ground.
  static float camera_height_correction;

  // Objects kept outside the region's object set (projectiles) that the per-frame step updates.
  static KV_SET tracked;
  // Objects that the game model asks to take out of play; emptied by the per-frame step. The
  // client context hands it to the game model.
  static KV_SET& removal_queue;
  // The avatars inside the current region's nerve center.
  static KV_SET nerve_center_set;
  static KV_SET selection;
  // Buildings under repair.
  static KV_SET repair_set;
  // The region the avatar is in, and the avatar of this client; the game model reaches both.
  static KV_REFERENCE& current_region;
  static KV_REFERENCE& local_player;
  // The two as their classes: whatever the reference holds (the object may still wait for its
  // data), or only once it is resolved. Null when the reference is empty or of another class.
  static KV_AVATAR* LocalAvatar();
  static KV_AVATAR* ResolvedLocalAvatar();
  static KV_REGION* CurrentRegion();
  static KV_REGION* ResolvedCurrentRegion();
  // The local player's id; the empty id without a local player.
  static KV_OBJECT_ID LocalId();
  // The world services of the region, which the client context hands to the game model.
  static GRID& grid;
  static KV_REFERENCE build_proxy;
  static KV_REFERENCE relocation_proxy;
  static COLLISION_CONTEXT& collision_context;
  // Way points gathered by the command-input machine: patrol (0) and route (1).
  static VECTOR4D order_points[2][5];
  // The followed rover remembered while an order is entered.
  static KV_REFERENCE saved_followed_rover;
  // The input mode: 0 first person, 1 nerve center, 2 placing a building, 3 entering a unit
  // order, 5 camp mouse look, 6 help entered from 0, 7 help entered from another mode.
  static int32_t& command_mode;
  static int32_t& saved_command_mode;
  static int32_t command_input_state;
  static uint32_t selection_flags;
  // Recent motion corrections of the local player.
  static VECTOR4D (&motion_history)[8];
  // The ground point and the object under the mouse pointer, as last picked.
  static VECTOR4D pointer_point;
  static KV_REFERENCE pointer_object;

  // Log-in data, set by the Tcl commands.
  static std::string user_name;
  static std::string password;
  static SIMULATION_KEY manager_key;
  static SIMULATION_KEY region_key;
  // The manager servers to try, in the order added, and the count of those named whose host did
  // not resolve (left out of them).
  static std::vector<platform::SocketAddress> manager_addresses;
  static int managers_left_out;
  // The region server named by the manager's hand-over.
  static platform::SocketAddress region_server_address;

  // The server links; empty while there is no link.
  static REF_HANDLE<SECURE_CONNECTION> manager;
  static REF_HANDLE<SECURE_CONNECTION> regionserver;
  // The latency probe's socket.
  static REF_HANDLE<PING_CONNECTION> latency_probe;
  static bool manager_up;
  static bool region_up;

  // The camp of a teleport waiting for its countdown.
  static KV_OBJECT_ID pending_teleport_target;
  // The region's path finder.
  static PATHFINDER pathfinder;
  // The terrain generated for the region; the scene owns it.
  static TERRAIN* terrain;

  // Game clock minus local clock, in seconds.
  static int32_t clock_offset;
  // The client build's change number, sent at log-in.
  static uint32_t version_change_number;
  // A client value sent at log-in: the protocol version of this client.
  static uint32_t client_value;

  // The calendar clock in whole seconds (the C library's time); tests put their own in.
  static std::function<std::time_t()> calendar_clock;

  // --- what the game-play screens use of the simulation; the selection and the nerve-center
  // camera do no more here yet than keep these values ---
  // Clears the selected mark of every selected object, empties the selection and the flags.
  static void ClearSelection();
  // Abandons a placement under way: the proxy loses its picture, a relocated building is built
  // again, owned by the player and back on its squares; the saved command mode returns.
  static void ReplaceProxyOnGrid();
  // Sets the build proxy up on the grid square under `point` and enters placing (command mode 2).
  // With a resolved proxy it only moves it. With the placeholder (an unresolved proxy whose id
  // has number 0 and tag 0) a relocation of `building` starts: the placeholder takes a copy of it
  // and the building leaves its squares.
  static void CreateBuildProxy(const VECTOR4D& point, const KV_OBJECT_ID& building, const KV_OBJECT_ID& owner,
                               uint8_t direction);
  // The player clicked an object: the building proxy confirms its placement ([39] with the
  // clamped position), any other object is asked to be built ([19]); the avatar's build test and
  // the grid may refuse first, with the result code played.
  static void AttemptBuild(const KV_REFERENCE& clicked);
  // The look pitch of the local player's cameras, radians, negative looking up: the key poll and
  // mouse look change it, the radar reads it.
  static double& camera_pitch;
  // Marks the object selected, adds it to the selection and tells the selection's observers; the
  // stale bit is set. With `show` the button panel shows it.
  static void SelectObject(const KV_REFERENCE& object, bool show);
  // The commandable-rover (2) and commandable-building (4) bits of the selection flags from its
  // built commandable rovers and buildings; the stale bit (1) is cleared.
  static void CheckSelection();
  // Repair requests ([95], [96]) for the selection's finished buildings, and the per-second
  // repair of the buildings under repair.
  static void StartRepair();
  // Message 43: the player goes into the nerve center; the local player's view turns to the camp.
  static void EnterNerveCenter(const KV_OBJECT_ID& player, const KV_OBJECT_ID& center);
  static void StopRepair();
  // A click on the playfield with the picked object (empty: the ground), the pointed ground
  // position and the modifier keys: order entry, selection by clicks, routes and attacks. An
  // object held by a player, rover or building (clicked in a list or an item box) orders nothing.
  static void HandleObjectClick(const KV_REFERENCE& object, const VECTOR4D& point, uint16_t modifiers);
};

// The object of an id that a message names, from the process's object dictionary: found, or with
// `create` made when absent (for a message that brings the object's data). An id whose type has
// no creator, or whose object is not a T, gives an empty reference and a log line, so that no
// handler works on an object that is not there.
KV_REFERENCE FindMessageObject(const KV_OBJECT_ID& id, bool create);
void LogRefusedMessageObject(const KV_OBJECT_ID& id, const char* why);
template <typename T>
KV_TYPED_REFERENCE<T> FindMessageObjectOf(const KV_OBJECT_ID& id, bool create) {
  KV_REFERENCE found = FindMessageObject(id, create);
  T* object = dynamic_cast<T*>(found.Get());
  if (found && !object) LogRefusedMessageObject(id, "of another class");
  return KV_TYPED_REFERENCE<T>(object);
}

// Hands the object its data from the packet (event kind 4). False when the data was cut short or
// refused: the message's later fields cannot be found then, and its reader stops. While a
// message's records are read (HELD_OBJECTS open) the object is held, and goes into its holder,
// with the message's other objects once all are read; otherwise it goes into its holder at once.
bool ReceiveObjectData(const KV_REFERENCE& object, PACKET& packet);

// A text from a server (a player's or camp's name, a chat text, a signature) as the message
// window shows it: as text, its markup characters written as entities.
std::string AsMessageText(const std::string& text);

// Whether the current region is a special region: its id has a tag, a number above 1,000,000,
// or object type 5 or 7. No current region counts as an ordinary camp.
bool IsSpecialRegion();
// From the hand-over's clock values: offset := second - first - the local clock.
void SetClockOffset(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth);
// The game hour, 0 to 99: a game day is 12,000 seconds of 100 game hours.
int GetGameHour();
// Writes IsANewbieOn = "1" under Software\Halvorn\Korvan; run once at start-up.
void KV_WriteIsANewbieOn();

// The newbie flag from the registry value IsANewbieOn.
void ReadNewbieFlag();
extern bool newbie_flag;

// Ends the program through the orderly quit once `microseconds` have passed: a dispatcher timer
// that then registers the quit handler, so that the caller (a link's message handler) returns at
// once and nothing sleeps on the main thread. A second request while one waits adds nothing.
void QuitAfterDelay(int64_t microseconds);

// The object that an item-slot click in command modes 6 and 7 chose as the inventory target;
// empty while none is chosen.
extern KV_REFERENCE InventoryTargetRef;
