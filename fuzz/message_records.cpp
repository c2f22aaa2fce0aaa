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
// the rover, or a weapon or armor for a modifier, installed), their corporations and owners, and
// the order of the records. Each order is played on a fresh world; the objects' places, owners,
// corporations, values and holders' contents must come out the same, else the target aborts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvan_client/app/object_factories.h"
#include "korvan_client/region_link_feed.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/content_item.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/region.h"
#include "peer/game_data.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "support/holder_rings.h"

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
                   kGearModel = 24818, kRoverModel = 24813, kYardModel = 24814, kWarehouseModel = 24815;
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
constexpr uint16_t kModels[kPool] = {kWeaponModel, kWeaponModel, kModifierModel, kModifierModel, kArmorModel,
                                     kGearModel,   kRoverModel,  kYardModel,     kWarehouseModel};
constexpr uint8_t kMessages[] = {49, 6, 17, 86, 106, 124};

// One carried object: what holds it and its own fields.
struct PIECE {
  bool present = false;
  int holder = -1;  // a pool index, or -1: the region, -2: the carrying avatar
  bool embedded = false;
  uint8_t corporation = 1;
  bool owned_by_other = false;
  uint8_t key = 0;
};

constexpr uint8_t kNone = 0xff;
// A weapon that only the warehouse holds before the message, the parent of a message 124.
const WIRE_ID kFreedWeapon{OBJECT_TYPE_WEAPON, 820};

struct PLAN {
  uint8_t message = 49;
  std::array<PIECE, kPool> pieces;
  uint8_t self_listed = kNone;
  uint8_t extra_holder = kNone, extra_member = kNone;
  bool holder_ring = false;
  bool parent_freed = false;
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

std::vector<RECORD> Records(const PLAN& plan, const WIRE_ID& carrier, const std::vector<int>& order) {
  std::vector<RECORD> records;
  for (int i : order) {
    const PIECE& piece = plan.pieces[i];
    JITTER_DATA base;
    base.model = kModels[i];
    base.container = piece.holder == -1 ? kRegion : piece.holder == -2 ? carrier : kIds[piece.holder];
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
    if (i == kRover) {
      ROVER_DATA rover;
      rover.base = base;
      rover.base.built = piece.holder == kYard ? 0 : 1;
      rover.contained = contents;
      rover.embedded = installed;
      bytes = rover.Bytes();
    } else if (i == kYard || i == kWarehouse) {
      BUILDING_DATA store;
      store.base = base;
      store.contents = contents;
      store.embedded = installed;
      bytes = store.Bytes();
    } else if (i == kModifier1 || i == kModifier2 || i == kGear) {
      bytes = test_support::BaseData(base);
    } else {
      bytes = test_support::ItemData(base, contents);
    }
    records.push_back({kIds[i], bytes});
  }
  return records;
}

ROVER_DATA Unit() {
  ROVER_DATA unit;
  unit.base.model = kRoverModel;
  unit.base.container = kRegion;
  unit.base.owner = kPlayer;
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

std::string Message(uint8_t type, const std::vector<RECORD>& records, const WIRE_ID& parent) {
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
      w.U16(n).Id(kUnit).Raw(Unit().Bytes());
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

// What the message left of the carried objects and their holders.
std::string World() {
  std::string out;
  std::vector<KV_OBJECT_ID> ids{KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 90, 1)};
  for (const WIRE_ID& w : kIds) ids.emplace_back(w.type, w.number, w.tag);
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE found = object_dictionary->Find(id);
    auto* object = dynamic_cast<KV_JITTER*>(found.Get());
    out += "\n" + std::to_string(id.number) + ": ";
    if (!object) continue;
    out += std::to_string(object->GetState()) + " in " + std::to_string(object->_Container.word) + ":" +
           std::to_string(object->_Container.number) + " of " + std::to_string(object->_Owner.number) + " corp " +
           std::to_string(object->_Corporation) + " acc " + std::to_string(object->accuracy) + " dmg " +
           std::to_string(object->damage) + " fp " + std::to_string(object->firmpoints) + " mounted " +
           std::to_string(object->mounted) + " embedded " + std::to_string(object->embedded_in) + " contents ";
    if (auto* avatar = dynamic_cast<KV_AVATAR*>(object)) {
      Ids(avatar->_backpack, out);
      Ids(avatar->_ready_items, out);
    } else if (auto* building = dynamic_cast<KV_BUILDING*>(object)) {
      Ids(building->_contents, out);
      out += " bulk " + std::to_string(building->_bulk);
    } else if (auto* rover = dynamic_cast<KV_ROVER*>(object)) {
      Ids(rover->containedItems, out);
    } else if (KV_SET* contents = object->GetContentSet()) {
      Ids(*contents, out);
    }
  }
  return out;
}

// Every holder of the message holds together: none lies within itself, the frames step every
// holder and its installed objects, and the walk that gathers unresolved objects ends.
void CheckHolders() {
  std::vector<KV_OBJECT_ID> ids{KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 90, 1),
                                KV_OBJECT_ID(OBJECT_TYPE_REGION, 250), KV_OBJECT_ID(OBJECT_TYPE_ROVER, 806)};
  for (const WIRE_ID& w : kIds) ids.emplace_back(w.type, w.number, w.tag);
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE found = object_dictionary->Find(id);
    if (found && test_support::LeadsBackToItself(*found.Get())) {
      std::fprintf(stderr, "%s lies within itself\n", ToString(id).c_str());
      std::abort();
    }
  }
  for (int frame = 0; frame < 2; ++frame) SIMULATION::Update(0.05);
  if (auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get())) {
    KV_SET unresolved;
    region->CollectUnresolved(unresolved);
  }
}

std::string Play(const PLAN& plan, const std::vector<int>& order) {
  SIMULATION::Clear();
  SIMULATION::local_player = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), true);
  std::vector<WIRE_ID> standing;
  for (int store : {kYard, kWarehouse})
    if (plan.pieces[store].present) standing.push_back(kIds[store]);
  // Outside the tree the stores stand in the region, which holds them.
  std::vector<KV_REFERENCE> held;
  if (plan.message == 49) {
    test_support::FeedRegionLink(Tree(Records(plan, kPlayer, order), standing));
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
    test_support::FeedRegionLink(Tree({{kIds[kWarehouse], warehouse.Bytes()}, {kFreedWeapon, test_support::ItemData(weapon)}},
                 {kIds[kWarehouse]}));
    test_support::FeedRegionLink(Message(plan.message, Records(plan, kPlayer, order), kFreedWeapon));
  } else {
    test_support::FeedRegionLink(Tree({}, {}));
    for (const WIRE_ID& w : standing) held.push_back(FindMessageObject(KV_OBJECT_ID(w.type, w.number, w.tag), true));
    test_support::FeedRegionLink(Message(plan.message, Records(plan, plan.message == 17 ? kNewcomer : kPlayer, order), kPlayer));
  }
  CheckHolders();
  const std::string world = World();
  held.clear();
  SIMULATION::Clear();
  return world;
}

void Prototypes() {
  FindOrCreatePrototype(kAvatarModel)->inventory_capacity = 100;
  PROTOTYPE* weapon = FindOrCreatePrototype(kWeaponModel);
  weapon->accuracy = 10;
  weapon->bulk = 1;
  weapon->damage = 20;
  PROTOTYPE* modifier = FindOrCreatePrototype(kModifierModel);
  modifier->accuracy = 7;
  modifier->damage = 10;
  modifier->firmpoints = 1;
  modifier->bulk = 1;
  FindOrCreatePrototype(kArmorModel)->bulk = 1;
  FindOrCreatePrototype(kGearModel)->bulk = 1;
  FindOrCreatePrototype(kRoverModel)->inventory_capacity = 40;
  PROTOTYPE* yard = FindOrCreatePrototype(kYardModel);
  yard->Set("building_type", "roveryard");
  yard->Set("inventory_capacity", "40");
  PROTOTYPE* warehouse = FindOrCreatePrototype(kWarehouseModel);
  warehouse->Set("building_type", "warehouse");
  warehouse->Set("inventory_capacity", "40");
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
  const std::string first = Play(plan, order), second = Play(plan, reversed);
  // Bad data may lose a different link in each order; each world has been checked on its own.
  if (first != second && !plan.Bad()) {
    std::fprintf(stderr, "message %u: the records in one order left\n%s\n\nand in the other\n%s\n",
                 unsigned{plan.message}, first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
