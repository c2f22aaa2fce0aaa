// The region messages that carry objects under a parent (49, 6, 17, 86, 106, 124), with the same
// records in two orders: the world a message leaves must not depend on the order of its records.
// Bad server data may be mixed in: an object whose lists name itself, a list naming another object
// of the message (which may close a ring of holders), stores and the rover lying in each other, and
// a message 124 whose parent is a weapon that only a store held, with the store's record emptying
// it. Then the two orders may drop different links, but after each no holder may lie within
// itself, and the next frames (which step every holder's installed objects) and the walk that
// gathers unresolved objects must end.
// The input picks the message, which objects it carries (weapons, modifiers, an armor, a gear, a
// rover, a rover yard and a warehouse), what holds each (the region, the carrying avatar, a store,
// the rover, a unit back from another region (106) for an item, or a weapon or armor for a
// modifier, installed), their corporations and owners, what the returning unit's record names (the
// region, another region, the player or the yard), and the order of the records. Each order is played on a fresh world, the game's random numbers
// started alike; the objects' places, owners, corporations, values and holders' contents must come
// out the same, else the target aborts.
// The rest of the input is a sequence of what players and the server do next, played on both
// worlds: pick-ups (8), equipping and putting back (25, 26), drops (27, of transium too), transfers
// (28, 29), dismantles (37, 38, 24), records sent again that put an object elsewhere (6, 124), a holder's
// record alone listing objects of the pool in its sets without their own records (a store's, the
// rover's or the player's), the first message's records sent again in a message 6, a message 6
// whose root is an item (what it held is released, never lost with it), two records of one store in
// one message (the last on the ground at another site, or turned), the camp's data tree again, and
// the relocation of a store (40, then 24 ends it). After the first message and
// after each of these, and after the frames that follow, no object may hold itself, no chain of
// holders may run deeper than the holders' bound, every object must lie in exactly one place (on
// the ground or in one holder, its container naming it) and none may be lost (but what a store's
// record no longer lists), a building must hold its squares of the grid, its collision body and
// the nerve-center role exactly while it stands on the ground, every holder's load must be what it
// holds and the camp's stored transium what its standing stores hold, every unit's and item's
// maximum hit points and firm points must be its own plus each item mounted on it once (no 8-bit
// wrap), and no message may take longer than a generous time for its bytes. The messages that may
// come twice (the moves 8, 25, 26, 28, 29 and 24, a transium drop, the records, the holder's record
// alone, the tree and the relocation) are sent twice, and the second must change nothing (the
// holders' transium included). Last, the input may ask
// for the cost of a holder's record alone (the player's, the rover's or the warehouse's) listing
// many objects: the work of the thread (its processor time, not the clock's) for four times the
// objects must stay near four times the work, far from the sixteen times of a cost that grows with
// the square of the list.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvan_client/app/object_factories.h"
#include "korvan_client/region_link_feed.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_world.h"
#include "korvan_shared/content_item.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/transium.h"
#include "korvan_shared/region.h"
#include "peer/game_data.h"
#include "platform/crt.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "support/holder_rings.h"
#include "support/mounted_values.h"
#include "support/object_places.h"

namespace {

using test_support::AVATAR_DATA;
using test_support::BUILDING_DATA;
using test_support::JITTER_DATA;
using test_support::RECORD;
using test_support::REGION_DATA;
using test_support::ROVER_DATA;
using test_support::WIRE;
using test_support::WIRE_ID;

constexpr uint16_t kAvatarModel = 24816, kWeaponModel = 24811, kModifierModel = 24812, kArmorModel = 24817,
                   kGearModel = 24818, kRoverModel = 24813, kYardModel = 24814, kWarehouseModel = 24815,
                   kArmorModifierModel = 24819;
const WIRE_ID kRegion{OBJECT_TYPE_REGION, 250}, kPlayer{OBJECT_TYPE_PLAYER, 77}, kOther{OBJECT_TYPE_PLAYER, 78, 2},
    kNewcomer{OBJECT_TYPE_PLAYER, 90, 1}, kUnit{OBJECT_TYPE_ROVER, 806};

// The objects a message may carry.
enum POOL : uint8_t { kWeapon1, kWeapon2, kModifier1, kModifier2, kArmor, kGear, kRover, kYard, kWarehouse, kPool };
const std::array<WIRE_ID, kPool> kIds{{{OBJECT_TYPE_WEAPON, 801},
                                       {OBJECT_TYPE_WEAPON, 802},
                                       {OBJECT_TYPE_MODIFIER, 803},
                                       {OBJECT_TYPE_MODIFIER, 804},
                                       {OBJECT_TYPE_ARMOR, 805},
                                       {OBJECT_TYPE_GEAR, 809},
                                       {OBJECT_TYPE_ROVER, 807},
                                       {OBJECT_TYPE_BUILDING, 808},
                                       {OBJECT_TYPE_BUILDING, 810}}};
// The first modifier goes on weapons, the second on armor.
constexpr uint16_t kModels[kPool] = {kWeaponModel, kWeaponModel, kModifierModel, kArmorModifierModel, kArmorModel,
                                     kGearModel,   kRoverModel,  kYardModel,     kWarehouseModel};
constexpr uint8_t kMessages[] = {49, 6, 17, 86, 106, 124};

// One carried object: what holds it and its own fields.
struct PIECE {
  bool present = false;
  int holder = -1;  // a pool index, or -1: the region, -2: the carrying avatar, -3: the unit (106)
  bool embedded = false;
  uint8_t corporation = 1;
  bool owned_by_other = false;
  uint8_t key = 0;
};

constexpr uint8_t kNone = 0xff;
// A weapon that only the warehouse holds before the message, the parent of a message 124.
const WIRE_ID kFreedWeapon{OBJECT_TYPE_WEAPON, 820};
// The transium a unit drops.
const WIRE_ID kDroppedTransium{OBJECT_TYPE_TRANSIUM, 830};

struct PLAN {
  uint8_t message = 49;
  std::array<PIECE, kPool> pieces;
  uint8_t self_listed = kNone;
  uint8_t extra_holder = kNone, extra_member = kNone;
  bool holder_ring = false;
  bool parent_freed = false;
  // What the unit's record names in a message 106: the region, another region, the player (who
  // takes no built rover) or the rover yard.
  uint8_t unit_named = 0;
  // Which holder's record alone lists many objects in the cost check (0: none).
  uint8_t costly_holder = 0;
  bool Bad() const { return self_listed != kNone || extra_holder != kNone || holder_ring || parent_freed; }
};

// The holders each kind of object may have, as the server would send them.
PLAN MakePlan(const uint8_t* data, size_t size) {
  PLAN plan;
  plan.message = kMessages[data[0] % std::size(kMessages)];
  const unsigned mask = data[1] | (data[2] & 1u) << 8;
  auto byte = [&](size_t at) -> uint8_t { return at < size ? data[at] : 0; };
  for (int i = 0; i < kPool; ++i) plan.pieces[i].present = (mask >> i) & 1u;
  auto present = [&plan](int i) { return plan.pieces[i].present; };
  const uint8_t bad = byte(3 + 3 * kPool);
  plan.holder_ring = bad & 4;
  plan.parent_freed = (bad & 8) && plan.message == 124;
  plan.unit_named = (bad >> 4) & 3;
  // Seldom: the check takes long.
  if ((bad >> 6) == 3 && (data[2] & 8)) plan.costly_holder = static_cast<uint8_t>(1 + ((data[2] >> 1) & 3) % 3);
  // The parent's store sends its new data in the message.
  if (plan.parent_freed) plan.pieces[kWarehouse].present = true;
  for (int i = 0; i < kPool; ++i) {
    PIECE& piece = plan.pieces[i];
    if (!piece.present) continue;
    const uint8_t pick = byte(3 + 3 * i), flags = byte(4 + 3 * i);
    piece.key = byte(5 + 3 * i);
    piece.corporation = static_cast<uint8_t>(1 + flags % 3);
    piece.owned_by_other = flags & 4;
    std::vector<int> holders{-1, -2};
    switch (i) {
      case kModifier1:
      case kModifier2:
        for (int host : {kWeapon1, kWeapon2, kArmor}) {
          // One modifier to a host.
          const bool taken = std::any_of(plan.pieces.begin(), plan.pieces.end(),
                                         [host](const PIECE& p) { return p.present && p.embedded && p.holder == host; });
          if (present(host) && !taken) holders.push_back(host);
        }
        [[fallthrough]];
      case kWeapon1:
      case kWeapon2:
      case kArmor:
      case kGear:
        // A unit back from another region carries it.
        if (plan.message == 106) holders.push_back(-3);
        if (present(kWarehouse)) holders.push_back(kWarehouse);
        if (present(kRover)) holders.push_back(kRover);
        break;
      case kRover:
        if (present(kYard)) holders.push_back(kYard);
        if (plan.holder_ring)
          for (int store : {kWarehouse, kRover})
            if (present(store)) holders.push_back(store);
        break;
      default:
        holders = {-1};
        if (plan.holder_ring)
          for (int store : {kYard, kWarehouse, kRover})
            if (present(store)) holders.push_back(store);
    }
    piece.holder = holders[pick % holders.size()];
    piece.embedded = piece.holder >= 0 && kIds[piece.holder].type != OBJECT_TYPE_BUILDING &&
                     kIds[piece.holder].type != OBJECT_TYPE_ROVER;
  }
  if ((bad & 1) && present(byte(4 + 3 * kPool) % kPool)) plan.self_listed = byte(4 + 3 * kPool) % kPool;
  const uint8_t holder = byte(5 + 3 * kPool) % kPool, member = byte(6 + 3 * kPool) % kPool;
  if ((bad & 2) && present(holder) && present(member)) {
    plan.extra_holder = holder;
    plan.extra_member = member;
  }
  return plan;
}

// What the records of the message being built list in each store (a rover yard or warehouse): a
// store's record holds the whole of what it stores and installs.
std::map<KV_OBJECT_ID, std::vector<KV_OBJECT_ID>> store_lists;

// The record of the rover or of a store (i) of the pool, listing `contents` (what the rover carries,
// what a store stores) and `installed`.
std::string HolderBytes(int i, const PIECE& piece, const JITTER_DATA& base, const std::vector<WIRE_ID>& contents,
                        const std::vector<WIRE_ID>& installed, float shift = 0.0f, uint8_t direction = 0) {
  if (i == kRover) {
    ROVER_DATA rover;
    rover.base = base;
    rover.base.built = piece.holder == kYard ? 0 : 1;
    rover.contained = contents;
    rover.embedded = installed;
    return rover.Bytes();
  }
  BUILDING_DATA store;
  store.base = base;
  // Each stands on a site of its own; the warehouse keeps a stock of transium.
  store.base.position[0] = (i == kYard ? -20000.0f : 20000.0f) + shift;
  store.direction = direction;
  if (i == kWarehouse) store.transium = 150u * (piece.key % 3);
  store.contents = contents;
  store.embedded = installed;
  std::vector<KV_OBJECT_ID>& listed = store_lists[KV_OBJECT_ID(kIds[i].type, kIds[i].number, kIds[i].tag)];
  listed.clear();
  for (const std::vector<WIRE_ID>* list : {&contents, &installed})
    for (const WIRE_ID& w : *list) listed.emplace_back(w.type, w.number, w.tag);
  return store.Bytes();
}

std::vector<RECORD> Records(const PLAN& plan, const WIRE_ID& carrier, const std::vector<int>& order) {
  std::vector<RECORD> records;
  for (int i : order) {
    const PIECE& piece = plan.pieces[i];
    JITTER_DATA base;
    base.model = kModels[i];
    base.container = piece.holder == -1 ? kRegion : piece.holder == -2 ? carrier : piece.holder == -3 ? kUnit : kIds[piece.holder];
    base.owner = piece.owned_by_other ? kOther : carrier;
    base.corporation = piece.corporation;
    base.embedded = piece.embedded ? 1 : 0;
    std::vector<WIRE_ID> contents, installed;
    for (int j = 0; j < kPool; ++j)
      if (plan.pieces[j].present && plan.pieces[j].holder == i) contents.push_back(kIds[j]);
    // The bad links go where the frames step them: a rover's or building's installed objects.
    const bool steps = i == kRover || i == kYard || i == kWarehouse;
    if (plan.self_listed == i) (steps ? installed : contents).push_back(kIds[i]);
    if (plan.extra_holder == i) (steps ? installed : contents).push_back(kIds[plan.extra_member]);
    std::string bytes;
    if (steps) {
      bytes = HolderBytes(i, piece, base, contents, installed);
    } else if (i == kModifier1 || i == kModifier2 || i == kGear) {
      bytes = test_support::BaseData(base);
    } else {
      bytes = test_support::ItemData(base, contents);
    }
    records.push_back({kIds[i], bytes});
  }
  return records;
}

ROVER_DATA Unit(const PLAN* plan = nullptr) {
  ROVER_DATA unit;
  unit.base.model = kRoverModel;
  unit.base.container = kRegion;
  unit.base.owner = kPlayer;
  if (!plan) return unit;
  const WIRE_ID named[] = {kRegion, {OBJECT_TYPE_REGION, 251}, kPlayer, kIds[kYard]};
  unit.base.container = named[plan->unit_named % std::size(named)];
  for (int i = 0; i < kPool; ++i)
    if (plan->pieces[i].present && plan->pieces[i].holder == -3) unit.contained.push_back(kIds[i]);
  return unit;
}

std::string Tree(const std::vector<RECORD>& more, const std::vector<WIRE_ID>& standing) {
  REGION_DATA region;
  region.owner = kPlayer;
  region.objects = {kPlayer, kUnit};
  region.objects.insert(region.objects.end(), standing.begin(), standing.end());
  AVATAR_DATA player;
  player.base.model = kAvatarModel;
  player.base.container = player.home_region = player.in_region = kRegion;
  player.name = "ann";
  std::vector<RECORD> first{{kPlayer, player.Bytes()}, {kUnit, Unit().Bytes()}};
  first.insert(first.end(), more.begin(), more.end());
  return test_support::DataTree(kRegion, region.Bytes(), first, {}, 0);
}

std::string Message(uint8_t type, const std::vector<RECORD>& records, const WIRE_ID& parent, const PLAN& plan) {
  WIRE w(type);
  const auto n = static_cast<uint16_t>(records.size());
  switch (type) {
    case 6:
      w.U8(1).U16(n).Id(kUnit).Raw(Unit().Bytes());
      break;
    case 17: {
      AVATAR_DATA dan;
      dan.base.model = kAvatarModel;
      dan.base.container = kRegion;
      dan.name = "dan";
      w.U16(n).Id(kNewcomer).Raw(dan.Bytes());
      break;
    }
    case 86:
      w.U8(0).Id(kPlayer).U32(0).U16(n);
      break;
    case 106:
      w.U16(n).Id(kUnit).Raw(Unit(&plan).Bytes());
      break;
    default:  // 124
      w.Id(parent).U16(n);
  }
  for (const RECORD& r : records) w.Id(r.id).Raw(r.data);
  return w;
}

void Ids(const KV_SET& set, std::string& out) {
  std::vector<std::string> ids;
  for (const KV_REFERENCE& member : set) {
    std::string text;
    if (member) text = std::to_string(member.GetId().word) + ":" + std::to_string(member.GetId().number);
    ids.push_back(text + (member.GetState() == KV_OBJECT_BASE::kResolved ? "" : "?"));
  }
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) out += id + ",";
  out += ";";
}

// What the message left of the carried objects and their holders; the owner of those of `resolving`
// is left out.
std::string World(const std::set<KV_OBJECT_ID>& resolving = {}) {
  std::string out;
  std::vector<KV_OBJECT_ID> ids{KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 90, 1)};
  for (const WIRE_ID& w : kIds) ids.emplace_back(w.type, w.number, w.tag);
  ids.emplace_back(kDroppedTransium.type, kDroppedTransium.number);
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE found = object_dictionary->Find(id);
    auto* object = dynamic_cast<KV_JITTER*>(found.Get());
    out += "\n" + std::to_string(id.number) + ": ";
    if (!object) continue;
    const std::string owner = resolving.count(id) ? "-" : std::to_string(object->_Owner.number);
    out += std::to_string(object->GetState()) + " in " + std::to_string(object->_Container.word) + ":" +
           std::to_string(object->_Container.number) + " of " + owner + " corp " +
           std::to_string(object->_Corporation) + " acc " + std::to_string(object->accuracy) + " dmg " +
           std::to_string(object->damage) + " fp " + std::to_string(object->firmpoints) + " hp " +
           std::to_string(object->GetMaxHitPoints()) + " mounted " + std::to_string(object->mounted) + " on " +
           std::to_string(object->mountedOn.number) + " embedded " + std::to_string(object->embedded_in) + " transium " +
           std::to_string(object->GetTransium()) + " contents ";
    if (auto* avatar = dynamic_cast<KV_AVATAR*>(object)) {
      Ids(avatar->_backpack, out);
      Ids(avatar->_ready_items, out);
      out += " bulk " + std::to_string(avatar->_bulk);
    } else if (auto* building = dynamic_cast<KV_BUILDING*>(object)) {
      Ids(building->_contents, out);
      Ids(building->_embedded, out);
      out += " bulk " + std::to_string(building->_bulk) + " squares " + std::to_string(building->_squares_held) +
             std::to_string(building->_relocation_site_held) + " relocating " + std::to_string(building->_relocating);
    } else if (auto* rover = dynamic_cast<KV_ROVER*>(object)) {
      Ids(rover->containedItems, out);
      Ids(rover->embeddedItems, out);
      out += " bulk " + std::to_string(rover->carriedBulk);
    } else if (KV_SET* contents = object->GetContentSet()) {
      Ids(*contents, out);
    }
  }
  if (auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get()))
    out += "\nstored " + std::to_string(region->stored_transium);
  return out;
}

// The ids of every object the messages may name.
std::vector<KV_OBJECT_ID> KnownIds() {
  std::vector<KV_OBJECT_ID> ids{KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 90, 1),
                                KV_OBJECT_ID(OBJECT_TYPE_REGION, 250), KV_OBJECT_ID(OBJECT_TYPE_ROVER, 806),
                                KV_OBJECT_ID(kFreedWeapon.type, kFreedWeapon.number)};
  for (const WIRE_ID& w : kIds) ids.emplace_back(w.type, w.number, w.tag);
  return ids;
}

[[noreturn]] void Fail(const std::string& what, const std::string& when) {
  std::fprintf(stderr, "%s: %s\n", when.c_str(), what.c_str());
  std::abort();
}

// The roots a message 6 of the step removed from the world (what they held is released).
std::set<KV_OBJECT_ID> removed_roots;

// The objects resolved at the last check: the server takes one of them out of the world only by a
// store's record that no longer lists it (a store's record holds all it stores and installs, so
// what it leaves out goes, with all that lies in it); every other is still there at the next.
std::vector<KV_OBJECT_ID> resolved_before;
// What held each object at the last check.
std::map<KV_OBJECT_ID, KV_OBJECT_ID> holder_before;

// Whether the message took a lost object out of the world: at the last check it lay in a store,
// or below one, whose record in the message no longer lists it, or the object it lay in.
bool TakenOutByStore(const KV_OBJECT_ID& lost) {
  KV_OBJECT_ID at = lost;
  for (size_t up = 0; up <= holder_before.size(); ++up) {
    const auto holder = holder_before.find(at);
    if (holder == holder_before.end()) return false;
    if (const auto listed = store_lists.find(holder->second);
        listed != store_lists.end() && std::find(listed->second.begin(), listed->second.end(), at) == listed->second.end())
      return true;
    at = holder->second;
  }
  return false;
}

// What holds each of the objects now.
std::map<KV_OBJECT_ID, KV_OBJECT_ID> Holders(const std::vector<KV_OBJECT_ID>& ids) {
  std::map<KV_OBJECT_ID, KV_OBJECT_ID> holders;
  for (const KV_OBJECT_ID& id : ids) {
    const KV_REFERENCE found = object_dictionary->Find(id);
    if (!found) continue;
    for (const KV_SET* set : test_support::PlacesOf(*found.Get()))
      for (const KV_REFERENCE& member : *set)
        if (member) holders.emplace(member.GetId(), id);
  }
  return holders;
}
// The objects that lay in a place at the last check: each still lies in one.
std::vector<KV_OBJECT_ID> placed_before;

// Every holder holds together: none lies within itself, no chain of holders runs deeper than their
// bound, every object lies in exactly one place (on the ground or in one holder, its container
// naming that place, its collision body filed only on the ground; one new to the client that no
// holder took may lie in none) and none is lost but by a store's record, and every object's values
// are its own plus what is mounted on it once; then the next frames (which step every holder's
// installed objects) and the walk that gathers unresolved objects end, and all of this still holds.
// The camp's stored transium is what its standing built stores hold.
void CheckStored(const std::string& when) {
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return;
  uint32_t held = 0;
  for (const KV_REFERENCE& member : region->objects)
    if (auto* building = dynamic_cast<KV_BUILDING*>(member.Get()); building && building->IsBuilt())
      held += static_cast<uint32_t>(building->GetTransium());
  if (held != region->stored_transium)
    Fail("the camp's stored transium is " + std::to_string(region->stored_transium) + " while its stores hold " +
             std::to_string(held) + "\nin the world" + World(),
         when);
}

// `stock_left`: the message took a store's stock out of the camp's total (a dismantle, 37) while
// the store still stands until the next frames count it again.
void CheckHolders(const std::string& when, bool stock_left = false) {
  const std::vector<KV_OBJECT_ID> ids = KnownIds();
  const auto values = [&ids, &when] {
    for (const KV_OBJECT_ID& id : resolved_before)
      if (!object_dictionary->Find(id) && !TakenOutByStore(id) && !removed_roots.count(id))
        Fail(ToString(id) + " was lost\nin the world" + World(), when);
    resolved_before.clear();
    holder_before = Holders(ids);
    auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
    for (const KV_OBJECT_ID& id : ids) {
      KV_REFERENCE found = object_dictionary->Find(id);
      if (auto* object = dynamic_cast<KV_JITTER*>(found.Get())) {
        // With no region yet, no place to check: the values still are.
        const std::string fault = region ? std::string() : test_support::MountedValuesFault(*object);
        if (!fault.empty()) Fail(fault + "in the world" + World(), when);
        if (object->GetState() == KV_OBJECT_BASE::kResolved) resolved_before.push_back(id);
      }
    }
    if (region) {
      std::vector<KV_OBJECT_ID> placed;
      const std::string fault = test_support::PlacesFault(*region, ids, &placed_before, &placed);
      if (!fault.empty()) Fail(fault + "in the world" + World(), when);
      placed_before = std::move(placed);
    }
  };
  if (!stock_left) CheckStored(when);
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE found = object_dictionary->Find(id);
    if (!found) continue;
    if (test_support::LeadsBackToItself(*found.Get())) Fail(ToString(id) + " lies within itself", when);
    if (const size_t deepest = test_support::DeepestBelow(*found.Get()); deepest > HOLDER_CHECK::kDeepest)
      Fail(ToString(id) + " holds objects " + std::to_string(deepest) + " deep", when);
  }
  values();
  for (int frame = 0; frame < 2; ++frame) SIMULATION::Update(0.05);
  if (auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get())) {
    KV_SET unresolved;
    region->CollectUnresolved(unresolved);
  }
  values();
  CheckStored(when + ", after the frames");
  store_lists.clear();
  removed_roots.clear();
}

// A message fed through the region link, within a time its bytes allow (far more than reading
// them takes: a message that costs more than its bytes shows at once).
void Feed(const std::string& message, const std::string& when) {
  const auto started = std::chrono::steady_clock::now();
  test_support::FeedRegionLink(message);
  const auto took = std::chrono::steady_clock::now() - started;
  const auto allowed = std::chrono::milliseconds(2000) + std::chrono::microseconds(500) * message.size();
  if (took > allowed)
    Fail("took " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms for " +
             std::to_string(message.size()) + " bytes",
         when);
}

// A holder's record alone: the objects of the pool it names in its two sets (what a store stores and
// installs, what the rover carries and installs, the player's backpack and ready items), without
// their own records. A store's lists hold all it has.
RECORD HolderAlone(const PLAN& plan, int holder, const std::vector<WIRE_ID>& first, const std::vector<WIRE_ID>& second) {
  if (holder < 0) {
    AVATAR_DATA player;
    player.base.model = kAvatarModel;
    player.base.container = player.home_region = player.in_region = kRegion;
    player.name = "ann";
    player.backpack = first;
    player.ready_items = second;
    return {kPlayer, player.Bytes()};
  }
  RECORD record{kIds[holder], ""};
  const PIECE& piece = plan.pieces[holder];
  JITTER_DATA base;
  base.model = kModels[holder];
  base.container = !piece.present || piece.holder == -1 ? kRegion : piece.holder == -2 ? kPlayer : kIds[piece.holder];
  base.owner = piece.owned_by_other ? kOther : kPlayer;
  base.corporation = piece.corporation;
  record.data = HolderBytes(holder, piece, base, first, second);
  return record;
}

// One step of what follows the message: three bytes of the input make one message of a player's
// move or of the server's data. `twice`: a message that may come again and must then change
// nothing.
struct FOLLOW_UP {
  std::string message;
  bool twice = false;
};

FOLLOW_UP FollowUp(const PLAN& plan, const std::vector<int>& order, const std::vector<WIRE_ID>& standing, uint8_t kind,
                   uint8_t a, uint8_t b) {
  const int index = a % kPool;
  const WIRE_ID& item = kIds[index];
  const WIRE_ID units[] = {kPlayer, kUnit, kIds[kRover]};
  const WIRE_ID receivers[] = {kPlayer, kUnit, kIds[kRover], kIds[kYard], kIds[kWarehouse], kIds[kWeapon1], kIds[kArmor]};
  const WIRE_ID& unit = units[b % std::size(units)];
  const WIRE_ID& receiver = receivers[b % std::size(receivers)];
  // The item's record sent again, naming another holder (the region, the player, or any object of
  // the pool), installed there or not.
  const auto moved = [&plan, index, b] {
    PLAN again = plan;
    PIECE& piece = again.pieces[index];
    const int choice = (b >> 1) % (kPool + 2);
    piece.holder = choice - 2;
    piece.embedded = b & 1;
    return Records(again, kPlayer, {index}).front();
  };
  if (kind >= 248) {
    // Two records of one store in one message: the first puts it anywhere, the last on the ground
    // at another site or turned where it stands.
    const int store = (a & 1) ? kYard : kWarehouse;
    PLAN again = plan;
    again.pieces[store].holder = -1;
    RECORD last = Records(again, kPlayer, {store}).front();
    std::vector<WIRE_ID> contents, installed;
    for (int j = 0; j < kPool; ++j)
      if (plan.pieces[j].present && plan.pieces[j].holder == store) contents.push_back(kIds[j]);
    JITTER_DATA base;
    base.model = kModels[store];
    base.container = kRegion;
    base.owner = kPlayer;
    base.corporation = plan.pieces[store].corporation;
    last.data = HolderBytes(store, again.pieces[store], base, contents, installed, (b & 4) ? 4000.0f : 0.0f, b & 3);
    PLAN first = plan;
    first.pieces[store].holder = std::vector<int>{-1, -2, kRover, kYard, kWarehouse}[(b >> 3) % 5];
    const RECORD earlier = Records(first, kPlayer, {store}).front();
    return {WIRE(124).Id(kPlayer).U16(2).Id(earlier.id).Raw(earlier.data).Id(last.id).Raw(last.data), true};
  }
  if (kind >= 240) {
    // A message 6 whose root is an item (its contents released), its data naming a holder as it
    // is sent again, with another object's record after it.
    const int items[] = {kWeapon1, kWeapon2, kArmor, kGear};
    const int root = items[a % std::size(items)];
    PLAN again = plan;
    again.pieces[root].holder = static_cast<int>((b >> 1) % (kPool + 2)) - 2;
    again.pieces[root].embedded = b & 1;
    again.pieces[root].present = true;
    const RECORD data = Records(again, kPlayer, {root}).front();
    const RECORD other = moved();
    removed_roots.insert(KV_OBJECT_ID(kIds[root].type, kIds[root].number, kIds[root].tag));
    return {WIRE(6).U8(1).U16(1).Id(data.id).Raw(data.data).Id(other.id).Raw(other.data), true};
  }
  switch (kind % 15) {
    case 0:
      return {WIRE(8).Id(unit).Id(item).U8(0), true};
    case 1:
      return {WIRE(25).U8(0).Id(unit).Id(item), true};
    case 2:
      return {WIRE(26).U8(0).Id(unit).Id(item), true};
    case 3:
      // Transium a unit drops: the server makes the dropped object with the drop, so the reply
      // sent again finds it made and changes nothing.
      if (b & 0x80) return {WIRE(27).U8(0).Id(unit).Id(kDroppedTransium).U32(b % 4).U32(30u + a), true};
      return {WIRE(27).U8(0).Id(unit).Id(item).U32(b % 4)};
    case 4:
      return {WIRE(28).U8(0).Id(receiver).Id(item), true};
    case 5:
      return {WIRE(29).U8(0).Id(receiver).Id(item), true};
    case 6: {
      WIRE w(38);
      w.U8(0).Id(item).U8(b & 1);
      if (b & 1) w.U32(0);
      return {w};
    }
    case 7: {
      const RECORD record = moved();
      return {WIRE(37).U16(1).Id(kUnit).Raw(Unit().Bytes()).Id(record.id).Raw(record.data)};
    }
    case 8: {
      const RECORD record = moved();
      return {WIRE(6).U8(1).U16(1).Id(kUnit).Raw(Unit().Bytes()).Id(record.id).Raw(record.data), true};
    }
    case 9: {
      const RECORD record = moved();
      return {WIRE(124).Id(kPlayer).U16(1).Id(record.id).Raw(record.data), true};
    }
    case 10: {
      // The end of a relocation comes once: a second one dismantles.
      const KV_REFERENCE found = object_dictionary->Find(KV_OBJECT_ID(item.type, item.number, item.tag));
      const auto* building = dynamic_cast<const KV_BUILDING*>(found.Get());
      return {WIRE(24).Id(item), !(building && building->_relocating)};
    }
    case 11: {
      const int holders[] = {kWarehouse, kYard, kRover, -2};
      const int holder = holders[a % std::size(holders)];
      const unsigned named = (a >> 2) | (unsigned{b} << 6);
      std::vector<WIRE_ID> first, second;
      for (int i = 0; i < kPool; ++i) {
        if (i == holder || !((named >> i) & 1)) continue;
        ((b >> (i % 8)) & 1 ? second : first).push_back(kIds[i]);
      }
      const RECORD record = HolderAlone(plan, holder, first, second);
      return {WIRE(124).Id(kPlayer).U16(1).Id(record.id).Raw(record.data), true};
    }
    case 12: {
      const std::vector<RECORD> records = Records(plan, kPlayer, order);
      WIRE w(6);
      w.U8(1).U16(static_cast<uint16_t>(records.size())).Id(kUnit).Raw(Unit().Bytes());
      for (const RECORD& r : records) w.Id(r.id).Raw(r.data);
      return {w, true};
    }
    case 13: {
      // A store is moved to another site, turned; the notice 24 that ends the move is a step of its
      // own.
      const WIRE_ID& store = kIds[(a & 1) ? kYard : kWarehouse];
      const float x = (static_cast<float>(b) - 128.0f) * 400.0f, y = (static_cast<float>(a) - 128.0f) * 300.0f;
      return {WIRE(40).Id(store).F32(x).F32(y).F32(0).U8(b & 3).U8(1), true};
    }
    default:
      return {Tree(Records(plan, kPlayer, order), standing), true};
  }
}

// Where the moves that follow the message begin in the input, and how many there may be.
constexpr size_t kFollowUpsAt = 7 + 3 * kPool;
constexpr size_t kMostFollowUps = 16;

std::string Play(const PLAN& plan, const std::vector<int>& order, const uint8_t* data, size_t size) {
  SIMULATION::Clear();
  resolved_before.clear();
  placed_before.clear();
  holder_before.clear();
  store_lists.clear();
  // The game's random numbers start alike for each order and each input: they choose an item's
  // throw when the server leaves it to the client (a dismantle's or drop's motion 0, a store's
  // release), and so how soon the item lands and passes to the region.
  platform::crt_srand(1);
  SIMULATION::local_player = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), true);
  // The stores stand in the region, which lists them.
  std::vector<WIRE_ID> standing;
  for (int store : {kYard, kWarehouse})
    if (plan.pieces[store].present) standing.push_back(kIds[store]);
  const std::string first = "message " + std::to_string(plan.message);
  if (plan.message == 49) {
    Feed(Tree(Records(plan, kPlayer, order), standing), first);
  } else if (plan.parent_freed) {
    // The warehouse stands holding the weapon; its record in the message holds what the plan says.
    BUILDING_DATA warehouse;
    warehouse.base.model = kWarehouseModel;
    warehouse.base.container = kRegion;
    warehouse.base.owner = kPlayer;
    warehouse.contents = {kFreedWeapon};
    JITTER_DATA weapon;
    weapon.model = kWeaponModel;
    weapon.container = kIds[kWarehouse];
    weapon.owner = kPlayer;
    Feed(Tree({{kIds[kWarehouse], warehouse.Bytes()}, {kFreedWeapon, test_support::ItemData(weapon)}}, {kIds[kWarehouse]}),
         "the tree");
    Feed(Message(plan.message, Records(plan, kPlayer, order), kFreedWeapon, plan), first);
  } else {
    Feed(Tree({}, standing), "the tree");
    Feed(Message(plan.message, Records(plan, plan.message == 17 ? kNewcomer : kPlayer, order), kPlayer, plan), first);
  }
  CheckHolders(first);
  for (size_t step = 0, at = kFollowUpsAt; step < kMostFollowUps && at + 2 < size; ++step, at += 3) {
    const FOLLOW_UP next = FollowUp(plan, order, standing, data[at], data[at + 1], data[at + 2]);
    const uint8_t type = static_cast<uint8_t>(next.message[0]);
    const std::string when = first + ", then message " + std::to_string(type) + " (step " + std::to_string(step + 1) + ")";
    // The objects the message may resolve: an object resolving on the ground is the region's, while
    // a record of a resolved object sets the owner it names, so that only their owner may differ
    // when the message comes again.
    std::set<KV_OBJECT_ID> resolving;
    for (const KV_OBJECT_ID& id : KnownIds())
      if (object_dictionary->Find(id).GetState() != KV_OBJECT_BASE::kResolved) resolving.insert(id);
    Feed(next.message, when);
    if (next.twice) {
      // The same message again changes nothing: places, owners, values, loads and the camp's stock.
      const std::string once = World(resolving);
      Feed(next.message, when + ", sent again");
      const std::string again = World(resolving);
      if (again != once) Fail("the message sent again changed the world from\n" + once + "\n\nto\n" + again, when);
    }
    CheckHolders(when, type == 37);
  }
  const std::string world = World();
  resolved_before.clear();
  placed_before.clear();
  SIMULATION::Clear();
  return world;
}

// The processor time the thread has worked, in nanoseconds: the work it did, whatever else the
// machine runs.
uint64_t Worked() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// The work of a holder's record alone (the player's, the rover's or the warehouse's) that lists
// `n` gears lying on the camp's ground, in a camp of its own: the least of `tries`.
uint64_t HolderListWork(int holder, int n, int tries) {
  uint64_t least = ~uint64_t{0};
  for (int attempt = 0; attempt < tries; ++attempt) {
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), true);
    PLAN plan;
    for (int store : {kRover, kWarehouse}) plan.pieces[store].present = true;
    std::vector<RECORD> stores = Records(plan, kPlayer, {kRover, kWarehouse});
    test_support::FeedRegionLink(Tree(stores, {kIds[kRover], kIds[kWarehouse]}));
    WIRE gears(124);
    gears.Id(kPlayer).U16(static_cast<uint16_t>(n));
    std::vector<WIRE_ID> listed;
    for (int i = 0; i < n; ++i) {
      const WIRE_ID gear{OBJECT_TYPE_GEAR, 30000u + static_cast<uint32_t>(i)};
      JITTER_DATA base;
      base.model = kGearModel;
      base.container = kRegion;
      base.owner = kPlayer;
      gears.Id(gear).Raw(test_support::BaseData(base));
      listed.push_back(gear);
    }
    test_support::FeedRegionLink(gears);
    const RECORD record = HolderAlone(plan, holder, listed, {});
    const std::string alone = WIRE(124).Id(kPlayer).U16(1).Id(record.id).Raw(record.data);
    const uint64_t started = Worked();
    test_support::FeedRegionLink(alone);
    least = std::min(least, Worked() - started);
    SIMULATION::Clear();
  }
  store_lists.clear();
  return least;
}

// A holder's record alone costs what it lists: four times the objects cost about four times the
// work (four to six times here: the sets' look-ups grow with their size, and the caches' misses
// with the objects), far less than the sixteen times of a walk of the holder's sets for each
// object taken, once the lists are long enough for that walk to weigh. The smaller list is tried
// twice, so that a slow try of it does not hide a cost that grows too fast. On a busy machine a
// thread's work itself varies (its caches shared, its core's speed changing): the same list has
// been seen to cost twice as much from one try to the next. So the two are measured again, up to
// three times, while the larger costs too much: a cost that grows with the square of the list
// does so in every round, a busy moment in one round only.
void CheckListCostIsLinear(uint8_t which) {
  const int holders[] = {-2, kRover, kWarehouse};
  const int holder = holders[(which - 1) % std::size(holders)];
  constexpr int kFew = 500, kMany = 4 * kFew, kRounds = 3;
  std::string rounds;
  for (int round = 0; round < kRounds; ++round) {
    const uint64_t few = HolderListWork(holder, kFew, 2), many = HolderListWork(holder, kMany, 1);
    if (many <= 12 * few) return;
    rounds += "\n" + std::to_string(kMany) + " objects worked " + std::to_string(many / 1000) + " us, " +
              std::to_string(kFew) + " objects " + std::to_string(few / 1000) + " us";
  }
  Fail("a holder's record alone cost more than twelve times as much for four times the objects in every round:" + rounds,
       "the cost of holder " + std::to_string(holder) + "'s list");
}

void Prototypes() {
  PROTOTYPE* avatar = FindOrCreatePrototype(kAvatarModel);
  avatar->inventory_capacity = 100;
  avatar->hit_points_max = 100;
  avatar->firmpoints = 4;
  PROTOTYPE* weapon = FindOrCreatePrototype(kWeaponModel);
  weapon->accuracy = 10;
  weapon->bulk = 1;
  weapon->damage = 20;
  PROTOTYPE* modifier = test_support::MountablePrototype(kModifierModel, 5, 1, 1u << OBJECT_TYPE_WEAPON);
  modifier->accuracy = 7;
  modifier->damage = 10;
  test_support::MountablePrototype(kArmorModifierModel, 10, 2, 1u << OBJECT_TYPE_ARMOR);
  test_support::MountablePrototype(kArmorModel, 40, 1, 0x02 | 0x08);  // worn by avatars and rovers
  FindOrCreatePrototype(kGearModel)->bulk = 1;
  // Dropped transium holds what the world's crystals hold.
  FindOrCreatePrototype(KV_TRANSIUM::kModel)->inventory_capacity = 20;
  PROTOTYPE* rover = FindOrCreatePrototype(kRoverModel);
  rover->inventory_capacity = 40;
  rover->hit_points_max = 200;
  rover->firmpoints = 6;
  rover->subtype = 3;  // a carrier
  PROTOTYPE* yard = FindOrCreatePrototype(kYardModel);
  yard->Set("building_type", "roveryard");
  yard->Set("inventory_capacity", "40");
  PROTOTYPE* warehouse = FindOrCreatePrototype(kWarehouseModel);
  warehouse->Set("building_type", "warehouse");
  warehouse->Set("inventory_capacity", "40");
  // The stores stand on a footprint of the grid (their collision geometry's first block).
  for (PROTOTYPE* store : {yard, warehouse})
    building_test::SetGeometry(store, building_test::BuildingGeometry(-10.0f, 0.0f, {{{-100, -100, 0}, {100, 100, 300}}}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    KERNEL::Init();
    KV_RegisterObjectFactories();
    Prototypes();
    return true;
  }();
  (void)started;
  if (size < 3) return 0;
  const PLAN plan = MakePlan(data, size);
  std::vector<int> order;
  for (int i = 0; i < kPool; ++i)
    if (plan.pieces[i].present) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&plan](int a, int b) { return plan.pieces[a].key < plan.pieces[b].key; });
  std::vector<int> reversed(order.rbegin(), order.rend());
  const std::string first = Play(plan, order, data, size), second = Play(plan, reversed, data, size);
  if (plan.costly_holder) CheckListCostIsLinear(plan.costly_holder);
  // Bad data may lose a different link in each order; each world has been checked on its own.
  if (first != second && !plan.Bad()) {
    std::fprintf(stderr, "message %u: the records in one order left\n%s\n\nand in the other\n%s\n",
                 unsigned{plan.message}, first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
