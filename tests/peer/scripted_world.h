#pragma once
// A small scripted world for the real client: the manager and a region server (the scripted game
// server), a latency probe server on loopback, the region's data tree (terrain, the local player
// ann, a second player bob standing ahead of her, transium on the ground, her rover and a
// factory hall to be placed), played on the game's own built data, and the log-in script that points
// the client at the manager. The session test plays it message
// by message; the world's messages and the client's expected answers are built here once.
#include <cstdint>
#include <string>
#include <vector>

#include "peer/game_data.h"
#include "peer/game_peer.h"
#include "peer/udp_echo_peer.h"
#include "tools/model_file_writer.h"

namespace test_support {

class ScriptedWorld {
 public:
  // Ann's own camp (an ordinary camp: weapons fire there, unlike in a common area).
  const WIRE_ID region{8, 250, 0};
  // The second region server's region, a common area: leaving it (the window's close) quits at
  // once, without a camp's exit delay; and its number as a request names it.
  const WIRE_ID second_region{8, 300, 1};
  const WIRE_ID requested{8, 300};
  const WIRE_ID player{1, 42};
  const WIRE_ID other{1, 43, 2};
  // Bob as the client names him: another player is a ghost in its world.
  const WIRE_ID ghost{12, 43, 2};
  const WIRE_ID transium{14, 500};
  const WIRE_ID ticket{0x012, 0x456789AB, 3};
  // Ann's rover, her ready weapon (of the model `weapon_model`), and a hall lying unbuilt until the
  // server places it.
  const WIRE_ID rover{3, 0x0102A0B0};
  float rover_at[2] = {-1500, 800};
  uint16_t rover_model = kRoverModel;
  const WIRE_ID weapon{4, 600};
  uint16_t weapon_model = kBlasterModel;
  // The siphon (gear) and a modifier case in ann's backpack, in the trees that ask for them.
  const WIRE_ID siphon{7, 700};
  const WIRE_ID modifier{5, 701};
  // A modifier case not yet built (a jitter, as the market buys them back), in ann's backpack
  // when `jitter_carried` is set.
  const WIRE_ID jitter{5, 702};
  bool jitter_carried = false;
  // A second modifier case, built, in ann's backpack when asked for: the modifier list shows the
  // two cases in one row.
  const WIRE_ID second_modifier{5, 704};
  bool second_modifier_carried = false;
  // A second blaster and the armor case in ann's backpack, when asked for.
  const WIRE_ID second_weapon{4, 601};
  bool second_weapon_carried = false;
  const WIRE_ID armor{6, 703};
  bool armor_carried = false;
  // Ann's built nerve center (the shipped one of her corporation), ahead of her and off to her
  // left, in the trees when `nerve_center_built` is set: at the edge of the valley she stands in,
  // where the ground rises gently, so that its door (in the middle of its west face) opens at the
  // ground's level.
  const WIRE_ID center{2, 900};
  bool nerve_center_built = false;
  static constexpr float kCenterAt[2] = {3000, 500};
  static constexpr uint16_t kNerveCenterModel = 201;
  const WIRE_ID hall{2, 901};
  // The unbuilt hall in ann's backpack instead of on the ground, when set.
  bool hall_carried = false;
  // A second hall of ann's, built, behind her (or where `store_at` puts it): in the trees that ask
  // for it, the unbuilt hall lies in its storage. `store_model` makes it another shipped building
  // that stores the hall: her warehouse, or her nerve center (then the camp's).
  const WIRE_ID store{2, 902};
  float store_at[2] = {-3000, 0};
  uint16_t store_model = kHallModel;
  // The transium it holds: the camp's stored transium.
  uint32_t store_transium = 0;
  // Where the server places the hall: ahead of ann, beyond bob and off to his side, so that bob's
  // figure does not hide it (nor the column of light it builds up in).
  static constexpr float kHallAhead = 2500;
  static constexpr float kHallAside = 900;
  // The ground's height where the players stand.
  static constexpr float kGround = 8250;
  // Bob stands this far ahead of ann along her heading (+x).
  static constexpr float kOtherAhead = 900;
  // Where ann stands (x, y) in her camp's data tree, and her heading (0 faces +x).
  float ann_at[2] = {0, 0};
  float ann_heading = 0;
  // Ann's model in her camp's data tree: the shipped avatar unless a test names another.
  uint16_t ann_model = kAvatarModel;
  // The transium ann carries.
  uint32_t ann_transium = 0;
  // The second player's name in the camp's data tree, and the owner's name of his camp on the
  // world map.
  std::string other_name = "bob";
  std::string camp_owner = "bob";

  GamePeer peer;
  UdpEchoPeer probe;

  bool Up() const { return peer.Up() && probe.Up(); }

  // ../Korvan.tcl: ann's log-in to the scripted manager and any `more` lines of the caller's. The
  // client plays on its shipped key bindings.
  std::string LogInScript(const std::string& more = "") const {
    return "proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
           "  korvan_add_manager 127.0.0.1 " + std::to_string(peer.manager_port) + "\n" + more + "}\n";
  }

  // The world plays on the game's own data: the ground, the sky, the avatars, the buildings, the
  // rover, the items and the effects are the shipped archives' and the prototypes the shipped
  // configuration's (world.ecl). Region 250 draws the red rock tile set, region 300 the grassland
  // (the region's number modulo the four sets, plus one). The shipped prototypes the world's
  // objects use: the avatar (ann's and bob's), the armor factory's hall (it builds up in six
  // seconds, long enough for a loaded machine to show its construction), the rover and transium.
  static constexpr uint16_t kAvatarModel = 7, kHallModel = 202, kRoverModel = 301, kTransiumModel = 480;
  // The shipped warehouse and teleport matrix.
  static constexpr uint16_t kWarehouseModel = 206, kMatrixModel = 212;
  // The shipped siphon.
  static constexpr uint16_t kSiphonModel = 405;
  // The shipped modifier case, armor case and blaster.
  static constexpr uint16_t kModifierModel = 404;
  static constexpr uint16_t kArmorModel = 402;
  static constexpr uint16_t kBlasterModel = 7001;

  // The client's first words to the manager and its log-in as ann.
  static std::string Hello() { return std::string(1, '\x03'); }
  static std::string LogIn() { return WIRE(31).Str("ann").Str("s3cret").U32(2869).U32(1); }

  // The manager's welcome naming the probe server, and the head of the client's report on it
  // (the count, the server's port and address; the mean delay in milliseconds follows).
  std::string Welcome() const { return WIRE(245).U16(probe.port).U32(0x7F000001); }
  std::string ReportHead() const { return WIRE(244).U16(1).U16(probe.port).U32(0x7F000001); }

  // The manager's hand-over to the region server at `port`, the client's words on the new link,
  // and the region it is to log in to.
  std::string HandOver(uint16_t port) const {
    return WIRE(32).Id(player).Id(ticket).U16(port).U32(0x7F000001).U32(1000).U32(5000).U32(0).U32(0);
  }
  std::string RegionReady(const WIRE_ID& r) const { return WIRE(41).Id(r); }
  std::string RegionLogIn() const { return WIRE(31).Id(player); }

  // The region's data tree: ann (the first-person camera sits in her, her own figure unseen), bob
  // ahead of her, transium on the ground, her rover and the hall lying unbuilt.
  // A newbie ann is new to the game: the tutorial leads her. With `siphon_carried`, she also carries
  // the siphon in her backpack, and with `modifier_carried` a modifier case. With `hall_stored`,
  // the unbuilt hall is hers and lies in the storage of her built hall behind her.
  std::string Tree(bool newbie = false, bool siphon_carried = false, bool modifier_carried = false,
                   bool hall_stored = false) const {
    REGION_DATA ground;
    ground.name = "Test ground";
    ground.owner = player;
    ground.objects = {player, other, transium, rover};
    if (hall_stored) ground.objects.push_back(store);
    else if (!hall_carried) ground.objects.push_back(hall);
    if (nerve_center_built) ground.objects.push_back(center);
    AVATAR_DATA ann, bob;
    ann.base.container = ann.home_region = ann.in_region = region;
    ann.base.model = ann_model;
    ann.base.position[0] = ann_at[0];
    ann.base.position[1] = ann_at[1];
    ann.base.position[2] = kGround;
    ann.base.orientation[1] = ann_heading;
    ann.name = "ann";
    ann.transium = ann_transium;
    ann.newbie = newbie ? 1 : 0;
    ann.ready_items = {weapon};
    bob.base.container = bob.home_region = bob.in_region = region;
    bob.base.model = kAvatarModel;
    bob.base.position[0] = kOtherAhead;
    bob.base.position[2] = kGround;
    bob.name = other_name;
    JITTER_DATA on_ground;
    on_ground.model = kTransiumModel;
    on_ground.container = region;
    // Behind ann, off her path.
    on_ground.position[0] = -800;
    on_ground.position[1] = -800;
    on_ground.position[2] = kGround;
    JITTER_DATA carried;
    carried.container = player;
    carried.model = weapon_model;
    carried.embedded = 1;  // ready, not in the backpack
    BUILDING_DATA lying;
    lying.base.model = kHallModel;
    lying.base.built = 0;
    lying.base.owner = lying.base.container = region;
    BUILDING_DATA standing;
    if (hall_carried) {
      lying.base.owner = lying.base.container = player;
      ann.backpack.push_back(hall);
    }
    if (hall_stored) {
      lying.base.owner = player;
      lying.base.container = store;
      standing.base.model = store_model;
      standing.base.owner = player;
      standing.base.container = region;
      standing.base.position[0] = store_at[0];
      standing.base.position[1] = store_at[1];
      standing.base.position[2] = kGround;
      standing.contents = {hall};
      standing.transium = store_transium;
    }
    // What ann carries in her backpack: each its id, its model, built or not, and its wire form.
    const struct {
      bool carried;
      const WIRE_ID& id;
      uint16_t model;
      uint8_t built;
      bool item;  // a weapon or armor, with its content set on the wire
    } backpack[] = {{siphon_carried, siphon, kSiphonModel, 1, false},
                    {modifier_carried, modifier, kModifierModel, 1, false},
                    {jitter_carried, jitter, kModifierModel, 0, false},
                    {second_modifier_carried, second_modifier, kModifierModel, 1, false},
                    {second_weapon_carried, second_weapon, kBlasterModel, 1, true},
                    {armor_carried, armor, kArmorModel, 1, true}};
    for (const auto& b : backpack)
      if (b.carried) ann.backpack.push_back(b.id);
    std::vector<RECORD> records = {{player, ann.Bytes()},
                                   {other, bob.Bytes()},
                                   {transium, TransiumData(on_ground, 40)},
                                   {rover, RoverData()},
                                   {hall, lying.Bytes()},
                                   {weapon, ItemData(carried)}};
    // What the storage holds comes before the storage itself, as a server may send it.
    if (hall_stored) records.insert(records.begin() + 5, {store, standing.Bytes()});
    if (nerve_center_built) {
      BUILDING_DATA nerve;
      nerve.base.model = kNerveCenterModel;
      nerve.base.owner = player;
      nerve.base.container = region;
      nerve.base.position[0] = kCenterAt[0];
      nerve.base.position[1] = kCenterAt[1];
      nerve.base.position[2] = kGround;
      nerve.base.hit_points = 800;
      records.push_back({center, nerve.Bytes()});
    }
    for (const auto& b : backpack) {
      if (!b.carried) continue;
      JITTER_DATA item;
      item.model = b.model;
      item.built = b.built;
      item.owner = item.container = player;
      records.push_back({b.id, b.item ? ItemData(item) : BaseData(item)});
    }
    return DataTree(region, ground.Bytes(), records, {}, 300);
  }

  // Ann's rover, built, where `rover_at` puts it; of the model `rover_model`.
  std::string RoverData() const {
    ROVER_DATA ranger;
    ranger.base.model = rover_model;
    ranger.base.owner = player;
    ranger.base.container = region;
    ranger.base.built_in = 1;
    ranger.base.position[0] = rover_at[0];
    ranger.base.position[1] = rover_at[1];
    ranger.base.position[2] = kGround;
    ranger.spare = WIRE_ID{0xfff, 0, 0};
    ranger.home_region = region;
    return ranger.Bytes();
  }
  // The region server tells of ann's rover back from another region (106), where `rover_at` puts
  // it: the client sends it home.
  std::string RoverReturned() const { return WIRE(106).U16(0).Id(rover).Raw(RoverData()); }

  // Bob's camp, which ann (of the first corporation) visits as an enemy of its corporation, the
  // second: ann alone on its ground at (x, y) with her ready weapon.
  std::string VisitTree(float x, float y) const {
    REGION_DATA ground;
    ground.name = "Bob's camp";
    ground.corporation = 2;
    ground.owner = other;
    ground.objects = {player};
    AVATAR_DATA ann = Visitor(region, requested);
    ann.base.position[0] = x;
    ann.base.position[1] = y;
    ann.ready_items = {weapon};
    JITTER_DATA carried;
    carried.container = player;
    carried.model = kBlasterModel;
    carried.embedded = 1;  // ready, not in the backpack
    return DataTree(region, ground.Bytes(), {{player, ann.Bytes()}, {weapon, ItemData(carried)}}, {}, 300);
  }

  // The second region's data tree: ann alone on its ground, with `units` of transium her own.
  std::string SecondTree(uint32_t units = 0) const {
    REGION_DATA ground;
    ground.name = "Second ground";
    ground.objects = {player};
    return DataTree(second_region, ground.Bytes(), {{player, Visitor(second_region, region).Bytes()}}, {}, units);
  }

  // The manager's answer to a camp claim that asks for a channel to the second region; the
  // client's request on the region link; the first region server's letting the player go.
  std::string ClaimAnswer() const { return WIRE(21).U8(1).Id(requested); }
  std::string ChannelRequest() const { return WIRE(30).Id(requested).U8(0); }
  std::string Release() const { return WIRE(30).U8(0).Id(player).U8(0).Id(second_region); }

  // The region server moves bob to (x, y) on the ground.
  std::string MoveOther(float x, float y) const { return WIRE(5).Id(other).F32(x).F32(y).F32(kGround); }

  // Chat: ann's line as the region server gets it (to the camp's present players: her own id in
  // its list) and as the manager gets it for bob (a ghost of the camp, reached by his player id);
  // bob's reply in the camp with colour code 4.
  std::string ChatToCamp(const std::string& text) const {
    return WIRE(3).U8(1).Str("ann").Id(player).U8(1).U8(0).Str(text).Id(player);
  }
  std::string ChatToOthers(const std::string& text) const {
    return WIRE(3).U8(1).Str("ann").Id(player).U8(1).U8(0).Str(text).U8(0).Id(other);
  }
  std::string ChatReply(const std::string& text) const { return WIRE(3).Str("bob").Id(other).U8(4).U8(0).Str(text); }

  // Items: the server's pick-up of the transium by ann, and its drop of the transium where she
  // stands (the word after the ids: no place of its own; the amount follows for transium).
  std::string PickUp() const { return WIRE(8).Id(player).Id(transium).U8(0); }
  std::string Drop() const { return WIRE(27).U8(0).Id(player).Id(transium).U32(0).U32(40); }
  // The server places the hall ahead of ann, turned 0, as a new building.
  std::string PlaceHall() const { return WIRE(40).Id(hall).F32(kHallAhead).F32(kHallAside).F32(0).U8(1).U8(0); }
  // The rover's hold-position order.
  std::string HoldPosition() const { return WIRE(63).Id(rover); }

  // Combat: the server pulls and releases ann's trigger; a hit leaves her 50 hit points.
  std::string PullTrigger() const { return WIRE(129).Id(player); }
  std::string ReleaseTrigger() const { return WIRE(22).Id(player); }
  std::string Hit() const { return WIRE(18).Id(player).U16(50); }

  // The world map: the first quadrant's camps (bob's, under the owner's name `camp_owner`, and
  // cy's), the summaries with the first quadrant open, and its first sector's shares.
  std::vector<std::string> WorldMap() const {
    return {WIRE(85).U16(2).U32(2601).U32(2601).U32(12).U8(1).Str(camp_owner).U8(0).U32(2602).U32(2602).U32(3).U8(2)
                .Str("cy").U8(1),
            WIRE(88).U16(1).U16(1).F32(40).F32(60).F32(0).F32(0).F32(0).U8(1),
            WIRE(89).U16(1).U16(1).U16(1).U16(50).U16(50).U16(0).U16(0).U16(0)};
  }

  // Ann away from home: standing on the ground at the centre of region `in`.
  AVATAR_DATA Visitor(const WIRE_ID& in, const WIRE_ID& home) const {
    AVATAR_DATA ann;
    ann.base.container = ann.in_region = in;
    ann.home_region = home;
    ann.base.model = kAvatarModel;
    ann.base.position[2] = kGround;
    ann.name = "ann";
    return ann;
  }

  // What the client tells the manager as it leaves the (unlocked) region.
  static std::string LogOut() { return WIRE(10).U8(0); }
};

}  // namespace test_support
