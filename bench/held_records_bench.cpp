// Settling the objects of one message whose records name each other as holders: message 124 (new
// contents of the local player) carrying 1,000, 8,000 and 65,535 gear records, gear i lying in
// gear i + 1 and the last in the player, read through the region link. Each order of the records
// (the chain from its bottom up, a ring in which the last gear lies in the first, and the chain
// shuffled) runs side by side with the same records sent holders first, in the same run. The
// "ratio" counter is the order's time over the holders-first time: it stays near 1 at every size
// when settling costs what reading the records costs.
//
// Records sharing lists: message 124 whose first n records are weapons each listing the same n
// gears, and whose next n records are armor each listing those n weapons (n = 100 to 800, the last
// near the largest message a link takes), beside the same records sent holders first (the armor
// first). Every list's members are checked as the list is read; "ratio" stays near 1 when what
// lies below a listed weapon is looked at once, not again for every list that names it.
//
// Holdings that two lists share: message 124 whose records are n triples, weapon X listing 600
// gears of its own, weapon Y listing X, and armor M listing X and Y, all lying in the player
// (n = 25 to 100), beside the same records sent holders first (M, Y, X). Below each M lie 602
// objects, X once though two of the lists below M name it; "ratio" stays near 1 when counting each
// once costs M's own listings, not what lies below X again.
//
// A holder's record alone moving many objects: message 124 whose one record is the player's,
// listing in her backpack, beside the weapon she carries, n gears that lie on the camp's ground
// (n = 1,000 to 16,000), beside the same-sized record of that weapon listing the n gears as
// installed on it: the same reading and the same moves from the ground into a holder's set, into a
// holder that keeps no load. "ratio" (the weapon's time over the player's) stays about the same at
// every size when each object taken counts the player's load once, not again over the whole
// backpack.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/region_link_feed.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/prototype.h"
#include "peer/game_data.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

using test_support::AVATAR_DATA;
using test_support::JITTER_DATA;
using test_support::RECORD;
using test_support::REGION_DATA;
using test_support::WIRE;
using test_support::WIRE_ID;

constexpr uint16_t kAvatarModel = 24816, kGearModel = 24818;
const WIRE_ID kRegion{OBJECT_TYPE_REGION, 250}, kPlayer{OBJECT_TYPE_PLAYER, 77};
constexpr uint32_t kFirstGear = 100000;

enum SHAPE { kChain, kRing, kShuffled };

// The player standing in the camp, carrying nothing.
AVATAR_DATA Ann() {
  AVATAR_DATA player;
  player.base.model = kAvatarModel;
  player.base.container = player.home_region = player.in_region = kRegion;
  player.name = "ann";
  return player;
}

std::string Camp() {
  REGION_DATA region;
  region.owner = kPlayer;
  region.objects = {kPlayer};
  return test_support::DataTree(kRegion, region.Bytes(), {{kPlayer, Ann().Bytes()}}, {}, 0);
}

// Gear i lies in gear i + 1; the last lies in the player, or, in a ring, in the first.
std::vector<RECORD> Gears(uint32_t count, bool ring) {
  std::vector<RECORD> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    JITTER_DATA gear;
    gear.model = kGearModel;
    gear.owner = kPlayer;
    gear.container = i + 1 < count ? WIRE_ID{OBJECT_TYPE_GEAR, kFirstGear + i + 1}
                                   : ring ? WIRE_ID{OBJECT_TYPE_GEAR, kFirstGear} : kPlayer;
    records.push_back({WIRE_ID{OBJECT_TYPE_GEAR, kFirstGear + i}, test_support::BaseData(gear)});
  }
  return records;
}

std::string Message(const std::vector<RECORD>& records) {
  WIRE w(124);
  w.Id(kPlayer).U16(static_cast<uint16_t>(records.size()));
  for (const RECORD& r : records) w.Id(r.id).Raw(r.data);
  return w;
}

// A fresh stay in the camp, then the message: every gear is new, so each one settles.
void Play(const std::string& camp, const std::string& message) {
  SIMULATION::Clear();
  SIMULATION::local_player = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), true);
  test_support::FeedRegionLink(camp);
  test_support::FeedRegionLink(message);
}

void StartHeldRecords();

void SettleRecords(benchmark::State& state) {
  StartHeldRecords();
  const auto shape = static_cast<SHAPE>(state.range(0));
  const auto count = static_cast<uint32_t>(state.range(1));
  const std::string camp = Camp();
  std::vector<RECORD> chain = Gears(count, false);
  // Holders first: the top of the chain first, down to gear 0.
  const std::string holders_first = Message(std::vector<RECORD>(chain.rbegin(), chain.rend()));
  std::string order;
  switch (shape) {
    case kChain:
      order = Message(chain);
      break;
    case kRing:
      order = Message(Gears(count, true));
      break;
    case kShuffled: {
      std::mt19937 random(count);
      std::shuffle(chain.begin(), chain.end(), random);
      order = Message(chain);
      break;
    }
  }
  side_by_side::Time(
      state, [&] { Play(camp, holders_first); }, [&] { Play(camp, order); }, "holders_first_ms", "order_ms");
  SIMULATION::Clear();
  state.SetLabel(shape == kChain ? "chain" : shape == kRing ? "ring" : "shuffled");
}

// n weapons each listing the same n gears, then n armor each listing those weapons; all lie in
// the player.
std::vector<RECORD> SharedLists(uint32_t n) {
  constexpr uint32_t kFirstWeapon = 300000, kFirstArmor = 400000;
  std::vector<WIRE_ID> gears, weapons;
  for (uint32_t i = 0; i < n; ++i) {
    gears.push_back({OBJECT_TYPE_GEAR, kFirstGear + i});
    weapons.push_back({OBJECT_TYPE_WEAPON, kFirstWeapon + i});
  }
  JITTER_DATA item;
  item.model = kGearModel;
  item.owner = item.container = kPlayer;
  std::vector<RECORD> records;
  records.reserve(2 * size_t{n});
  for (uint32_t i = 0; i < n; ++i) records.push_back({weapons[i], test_support::ItemData(item, gears)});
  for (uint32_t i = 0; i < n; ++i)
    records.push_back({WIRE_ID{OBJECT_TYPE_ARMOR, kFirstArmor + i}, test_support::ItemData(item, weapons)});
  return records;
}

void StartHeldRecords() {
  static const bool started = [] {
    KERNEL::Init();
    KV_RegisterObjectFactories();
    FindOrCreatePrototype(kAvatarModel)->inventory_capacity = 100;
    FindOrCreatePrototype(kGearModel)->bulk = 1;
    return true;
  }();
  (void)started;
}

void SettleSharedLists(benchmark::State& state) {
  StartHeldRecords();
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::string camp = Camp();
  const std::vector<RECORD> records = SharedLists(n);
  const std::string order = Message(records);
  // Holders first: the armor, then the weapons they list.
  std::vector<RECORD> armor_first(records.begin() + n, records.end());
  armor_first.insert(armor_first.end(), records.begin(), records.begin() + n);
  const std::string holders_first = Message(armor_first);
  side_by_side::Time(
      state, [&] { Play(camp, holders_first); }, [&] { Play(camp, order); }, "holders_first_ms", "order_ms");
  SIMULATION::Clear();
  state.SetLabel("shared lists");
}

// n triples: weapon X listing 600 gears, weapon Y listing X, armor M listing X and Y; all lie in
// the player. Holders first: each M, Y and X in turn.
std::vector<RECORD> SharedHoldings(uint32_t n, bool holders_first) {
  constexpr uint32_t kFirstItem = 500000, kGearsEach = 600;
  JITTER_DATA item;
  item.model = kGearModel;
  item.owner = item.container = kPlayer;
  std::vector<RECORD> records;
  for (uint32_t k = 0; k < n; ++k) {
    const WIRE_ID x{OBJECT_TYPE_WEAPON, kFirstItem + 3 * k}, y{OBJECT_TYPE_WEAPON, kFirstItem + 3 * k + 1},
        m{OBJECT_TYPE_ARMOR, kFirstItem + 3 * k + 2};
    std::vector<WIRE_ID> gears;
    for (uint32_t i = 0; i < kGearsEach; ++i) gears.push_back({OBJECT_TYPE_GEAR, kFirstGear + k * kGearsEach + i});
    std::vector<RECORD> triple{{x, test_support::ItemData(item, gears)},
                               {y, test_support::ItemData(item, {x})},
                               {m, test_support::ItemData(item, {x, y})}};
    if (holders_first) std::reverse(triple.begin(), triple.end());
    records.insert(records.end(), triple.begin(), triple.end());
  }
  return records;
}

void SettleSharedHoldings(benchmark::State& state) {
  StartHeldRecords();
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::string camp = Camp();
  const std::string order = Message(SharedHoldings(n, false));
  const std::string holders_first = Message(SharedHoldings(n, true));
  side_by_side::Time(
      state, [&] { Play(camp, holders_first); }, [&] { Play(camp, order); }, "holders_first_ms", "order_ms");
  SIMULATION::Clear();
  state.SetLabel("shared holdings");
}

// The weapon the player carries in the camp of CampWithGears.
const WIRE_ID kCarriedWeapon{OBJECT_TYPE_WEAPON, 300000};

std::vector<WIRE_ID> GearIds(uint32_t n) {
  std::vector<WIRE_ID> gears;
  for (uint32_t i = 0; i < n; ++i) gears.push_back({OBJECT_TYPE_GEAR, kFirstGear + i});
  return gears;
}

// The weapon's record, lying in the player, with what it lists as installed.
std::string CarriedWeapon(const std::vector<WIRE_ID>& installed) {
  JITTER_DATA weapon;
  weapon.model = kGearModel;
  weapon.owner = weapon.container = kPlayer;
  return test_support::ItemData(weapon, installed);
}

// The camp with n gears new to the client's arrival lying on its ground, the player carrying a
// weapon.
std::string CampWithGears(uint32_t n) {
  REGION_DATA region;
  region.owner = kPlayer;
  region.objects = {kPlayer};
  AVATAR_DATA player = Ann();
  player.backpack = {kCarriedWeapon};
  std::vector<RECORD> records{{kPlayer, player.Bytes()}, {kCarriedWeapon, CarriedWeapon({})}};
  for (const WIRE_ID& id : GearIds(n)) {
    JITTER_DATA gear;
    gear.model = kGearModel;
    gear.owner = kPlayer;
    gear.container = kRegion;
    records.push_back({id, test_support::BaseData(gear)});
    region.objects.push_back(id);
  }
  return test_support::DataTree(kRegion, region.Bytes(), records, {}, 0);
}

void SettleHoldersList(benchmark::State& state) {
  StartHeldRecords();
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::string camp = CampWithGears(n);
  AVATAR_DATA player = Ann();
  player.backpack = GearIds(n);
  player.backpack.push_back(kCarriedWeapon);
  const std::string carry = Message({{kPlayer, player.Bytes()}});
  const std::string install = Message({{kCarriedWeapon, CarriedWeapon(GearIds(n))}});
  side_by_side::Time(
      state, [&] { Play(camp, carry); }, [&] { Play(camp, install); }, "player_ms", "weapon_ms");
  SIMULATION::Clear();
  state.SetLabel("a holder's list");
}

}  // namespace

// "order_ms" is the order named by the label; "ratio" is its time over the holders-first time
// (side_by_side calls the second side the reference).
BENCHMARK(SettleRecords)
    ->ArgsProduct({{kChain, kRing, kShuffled}, {1000, 8000, 65535}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(SettleSharedLists)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(SettleSharedHoldings)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(SettleHoldersList)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
