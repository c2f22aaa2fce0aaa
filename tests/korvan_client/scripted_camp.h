#pragma once
// A scripted camp for the tests of the region messages: a data tree written by the scripted
// server's own encoders (peer/game_data.h), and a fixture with recording links on both server
// links and the local player made from the hand-over's id.
#include <string>
#include <vector>

#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/region.h"
#include "peer/game_data.h"
#include "recording_link.h"
#include "server_links.h"

namespace camp_test {

using test_support::AVATAR_DATA;
using test_support::JITTER_DATA;
using test_support::RECORD;
using test_support::REGION_DATA;
using test_support::WIRE_ID;

inline constexpr uint32_t kCamp = 250;
inline const WIRE_ID kRegionWire{OBJECT_TYPE_REGION, kCamp};
inline const WIRE_ID kPlayerWire{OBJECT_TYPE_PLAYER, 77};
inline const WIRE_ID kOtherWire{OBJECT_TYPE_PLAYER, 78, 2};
inline const WIRE_ID kVisitorWire{OBJECT_TYPE_PLAYER, 79};
inline const WIRE_ID kTransiumWire{OBJECT_TYPE_TRANSIUM, 500};
inline const WIRE_ID kWeaponWire{OBJECT_TYPE_WEAPON, 600};
inline const KV_OBJECT_ID kPlayer(OBJECT_TYPE_PLAYER, 77);
inline const KV_OBJECT_ID kOtherGhost(OBJECT_TYPE_GHOST, 78, 2);
inline const KV_OBJECT_ID kVisitorGhost(OBJECT_TYPE_GHOST, 79);

inline KV_OBJECT_ID Id(const WIRE_ID& w) { return KV_OBJECT_ID(w.type, w.number, w.tag); }

// An object's base fields: its model, its holder (or the region it lies in), its owner, and whether
// it is installed in that holder.
inline JITTER_DATA ItemBase(uint16_t model, const WIRE_ID& container, const WIRE_ID& owner, uint8_t embedded = 0) {
  JITTER_DATA item;
  item.model = model;
  item.container = container;
  item.owner = owner;
  item.embedded = embedded;
  return item;
}

// A camp with the local player (carrying a weapon), a second player and transium on the ground;
// a third player stands in the nerve center.
struct TREE {
  WIRE_ID root = kRegionWire;
  REGION_DATA region;
  AVATAR_DATA player, other, visitor;
  JITTER_DATA transium, weapon;
  bool with_weapon = true;
  // More objects of the first list, and of the second (after the visitor).
  std::vector<RECORD> first, second;

  TREE() {
    region.owner = kPlayerWire;
    region.objects = {kPlayerWire, kOtherWire, kTransiumWire};
    player.base.container = player.home_region = player.in_region = kRegionWire;
    player.base.position[0] = 1000;
    player.base.position[1] = 2000;
    player.base.position[2] = 300;
    player.base.orientation[1] = 0.5f;
    player.name = "ann";
    player.newbie = 1;
    player.backpack = {kWeaponWire};
    other.base.container = other.home_region = other.in_region = kRegionWire;
    other.name = "bob";
    visitor.base.container = kRegionWire;
    visitor.name = "cy";
    transium.container = kRegionWire;
    weapon.container = kPlayerWire;
  }
  std::string Bytes() const {
    std::vector<RECORD> records{{kPlayerWire, player.Bytes()},
                              {kOtherWire, other.Bytes()},
                              {kTransiumWire, test_support::TransiumData(transium, 40)}};
    if (with_weapon) records.push_back({kWeaponWire, test_support::ItemData(weapon)});
    records.insert(records.end(), first.begin(), first.end());
    std::vector<RECORD> later{{kVisitorWire, visitor.Bytes()}};
    later.insert(later.end(), second.begin(), second.end());
    return test_support::DataTree(root, region.Bytes(), records, later, 1234);
  }
};

class CampTest : public link_test::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    SIMULATION::regionserver = REF_HANDLE<SECURE_CONNECTION>(region_.Get());
    SIMULATION::manager = REF_HANDLE<SECURE_CONNECTION>(manager_.Get());
    SIMULATION::first_arrival = true;
    SIMULATION::first_music = true;
    SIMULATION::move_report_timer = 0.0f;
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
  }
  void TearDown() override {
    SIMULATION::first_arrival = true;
    ServerLinkTest::TearDown();
  }

  // The bodies sent on a link, without their length.
  static std::vector<std::string> Sent(const sim_test::RECORDING_LINK& link) {
    std::vector<std::string> out;
    for (const auto& bytes : link.sent) out.emplace_back(bytes.begin() + 4, bytes.end());
    return out;
  }
  static std::string Login() { return link_test::MESSAGE(31).Id(kPlayer); }
  KV_PLAYER* Player() const { return dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get()); }
  KV_REGION* CurrentRegion() const { return dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get()); }
  KV_REFERENCE Object(const KV_OBJECT_ID& id) const { return object_dictionary->Find(id); }
  template <typename T>
  T* ObjectOf(const KV_OBJECT_ID& id) const {
    return dynamic_cast<T*>(Object(id).Get());
  }
  // Arrives in the scripted camp.
  void Arrive(const TREE& tree = TREE()) {
    Region(tree.Bytes());
    ASSERT_TRUE(SIMULATION::IsInWorld());
    region_->sent.clear();
    hooks_.calls.clear();
  }

  REF_HANDLE<sim_test::RECORDING_LINK> region_{new sim_test::RECORDING_LINK};
  REF_HANDLE<sim_test::RECORDING_LINK> manager_{new sim_test::RECORDING_LINK};
};

}  // namespace camp_test
