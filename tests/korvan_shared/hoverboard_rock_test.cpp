// Hoverboards (a modifier only while in use) and rocks (static scenery settled on the terrain).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "item_world.h"
#include "korvan_shared/heightmap.h"
#include "platform/crt.h"
#include "support/log_capture.h"

namespace {

using item_test::Holder;
using item_test::ItemWorld;
using jitter_test::Bytes;
using jitter_test::RecordingActor;
using jitter_test::WireData;

// Both halves of the tests share these two ids. The region stands for a container that is a place
// rather than a holder, and the player id owns the board, the modifier and the freshly made rocks.
// Rocks are expected to lose this owner during setup, while a board keeps it.
const KV_OBJECT_ID kHoverboardRockRegion(OBJECT_TYPE_REGION, 7);
const KV_OBJECT_ID kHoverboardRockOwner(OBJECT_TYPE_PLAYER, 1);

// ---------------------------------------------------------------------------------------------
// Hoverboards

// An avatar with a board and a modifier for it.
struct Board {
  // The world is declared first, so it is destroyed last and outlives the references below it. The
  // raw pointers are the same objects that p, b and m refer to.
  ItemWorld world;
  KV_REFERENCE p, b, m;
  Holder* avatar;
  KV_HOVERBOARD* board;
  KV_MODIFIER* modifier;

  // Sets up the one state in which embedding succeeds: board and modifier are built and share an
  // owner, the board is embedded in the avatar, and the modifier has the hoverboard scope. Each
  // test then breaks one condition, so a new requirement in CanEmbed has to be met here too.
  Board() {
    PROTOTYPE* proto = FindOrCreatePrototype(15201);
    // Capacity 10 is the limit that the load figures in the carried cases below are chosen around.
    proto->inventory_capacity = 10;
    avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
    avatar->prototype = proto;
    avatar->_Container = kHoverboardRockRegion;
    board = world.Get<KV_HOVERBOARD>(OBJECT_TYPE_HOVERBOARD, 2, &b);
    board->_Container = avatar->GetId();
    board->_Owner = kHoverboardRockOwner;
    board->built_in = 1;
    board->embedded_in = 1;
    modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m);
    modifier->_Container = avatar->GetId();
    modifier->_Owner = kHoverboardRockOwner;
    modifier->built_in = 1;
    modifier->scopeMask = 0x2000;
    modifier->bulk = 2;
  }
};

// Each row changes one thing in a fresh Board and names the result it must produce. The last
// column says whether the complaint about a contained hoverboard is logged, which happens in the
// rows where the board is carried instead of embedded.
TEST(Hoverboard, CanEmbedTakesAModifierOnlyWhileTheBoardIsInUse) {
  const struct {
    const char* name;
    void (*setup)(Board&, KV_REFERENCE*);
    uint8_t expected;
    bool logs_contained;
  } cases[] = {
      {"in use", [](Board&, KV_REFERENCE*) {}, RESULT_OK, false},
      {"board not built", [](Board& s, KV_REFERENCE*) { s.board->built_in = 0; }, ERROR_NOT_BUILT, false},
      {"candidate unresolved", [](Board& s, KV_REFERENCE*) { s.modifier->SetState(KV_OBJECT_BASE::kUnresolved); },
       ERROR_GENERAL, false},
      {"candidate not built", [](Board& s, KV_REFERENCE*) { s.modifier->built_in = 0; }, ERROR_NOT_BUILT, false},
      {"other owner", [](Board& s, KV_REFERENCE*) { s.modifier->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4); },
       ERROR_WRONG_OWNER, false},
      {"not a modifier",
       [](Board& s, KV_REFERENCE* c) {
         // Get writes the new armor into the candidate reference, replacing the modifier. It is
         // built and has the right owner, so its type is what gets it refused.
         KV_JITTER* armor = s.world.Get<KV_JITTER>(OBJECT_TYPE_ARMOR, 8, c);
         armor->built_in = 1;
         armor->_Owner = kHoverboardRockOwner;
       },
       ERROR_GENERAL, false},
      {"no hoverboard scope", [](Board& s, KV_REFERENCE*) { s.modifier->scopeMask = 0x0050; }, ERROR_GENERAL, false},
      {"no holder", [](Board& s, KV_REFERENCE*) { s.board->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 40); },
       ERROR_GENERAL, false},
      {"carried", [](Board& s, KV_REFERENCE*) { s.board->embedded_in = 0; }, ERROR_GENERAL, true},
      // The load the candidate adds is its own bulk, not the holder's.
      {"carried, full with the candidate",
       [](Board& s, KV_REFERENCE*) {
         // Load 9 plus the candidate's bulk 2 is 11, over the capacity of 10. With the holder's
         // bulk of 0 the sum would be 9 and would fit, so using the wrong bulk shows up as a
         // different error.
         s.board->embedded_in = 0;
         s.avatar->load = 9;
         s.avatar->bulk = 0;
       },
       ERROR_INVENTORY_FULL, true},
      {"carried, room for the candidate",
       [](Board& s, KV_REFERENCE*) {
         // The reverse check: 8 plus the candidate's 1 is 9 and fits, while 8 plus the holder's 5
         // would be 13 and report a full inventory. Room alone does not make a carried board
         // usable, so the general error remains.
         s.board->embedded_in = 0;
         s.avatar->load = 8;
         s.avatar->bulk = 5;
         s.modifier->bulk = 1;
       },
       ERROR_GENERAL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board s;
    // A copy, so that a row can swap in another object through the pointer while s.m stays as
    // built.
    KV_REFERENCE candidate = s.m;
    c.setup(s, &candidate);
    test_support::LogCapture log;
    EXPECT_EQ(s.board->CanEmbed(candidate, 0), c.expected);
    EXPECT_EQ(log.Contains(") : error.  hoverboards shouldn't be contained\n"), c.logs_contained);
  }
}

// Embedding into an occupied board pushes the installed modifier out to the holder, so CanEmbed
// first asks the avatar whether it can contain that one. A refusal comes back unchanged as the
// result.
TEST(Hoverboard, ASwapNeedsTheHolderToTakeTheInstalledModifier) {
  Board s;
  KV_REFERENCE old;
  auto* installed = s.world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 9, &old);
  ItemWorld::Install(s.board, old);
  s.avatar->refuse = ERROR_INVENTORY_FULL;
  EXPECT_EQ(s.board->CanEmbed(s.m, 0), ERROR_INVENTORY_FULL);
  ASSERT_EQ(s.avatar->asked_to_contain.size(), 1u);
  EXPECT_EQ(s.avatar->asked_to_contain[0], installed->GetId());
  // Offering the installed modifier again asks nothing.
  installed->built_in = 1;
  // Owner, scope and built flag are filled in so that the installed modifier passes the ordinary
  // checks. The request count staying at 1 then shows that re-offering it is not treated as a
  // swap.
  installed->_Owner = kHoverboardRockOwner;
  installed->scopeMask = 0x2000;
  EXPECT_EQ(s.board->CanEmbed(old, 0), RESULT_OK);
  EXPECT_EQ(s.avatar->asked_to_contain.size(), 1u);
  s.avatar->refuse = 0;
  EXPECT_EQ(s.board->CanEmbed(s.m, 0), RESULT_OK);
}

TEST(Hoverboard, DismantlingHandsTheModifierToTheHolderBeforeLettingItGo) {
  Board s;
  ItemWorld::Install(s.board, s.m);
  s.modifier->mounted = 1;
  bool held_by_board = false;
  // Runs at the moment the avatar receives the item and records whether the board still lists it.
  // This fixes the order: hand over first, remove afterwards.
  s.avatar->on_contain = [&](const KV_REFERENCE& item) { held_by_board = s.board->contents.Contains(item.GetId()); };

  KV_REFERENCE stray;
  s.world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 9, &stray);
  test_support::LogCapture log;
  // Modifier 9 exists but was not installed in this board. The call must log the mismatch and pass
  // nothing to the avatar.
  s.board->DismantleContent(stray, 0);
  EXPECT_TRUE(log.Contains(") : error attempting to dismantle ID(modifier:9) not found in weapon ID(hoverboard:2)\n"));
  EXPECT_TRUE(s.avatar->contained.empty());

  s.board->DismantleContent(s.m, 1);  // the flag is not looked at
  EXPECT_TRUE(held_by_board);
  EXPECT_TRUE(s.board->contents.IsEmpty());
  ASSERT_EQ(s.avatar->notified_contain.size(), 1u);
  // Leaving the board resets the modifier to an unbuilt, unmounted item and marks it changed. It
  // was set to mounted above so that the reset can be seen.
  EXPECT_EQ(s.modifier->built_in, 0);
  EXPECT_EQ(s.modifier->changed, 1);
  EXPECT_EQ(s.modifier->mounted, 0);
}

TEST(Hoverboard, ABoardWithoutAHolderKeepsItsModifier) {
  Board s;
  ItemWorld::Install(s.board, s.m);
  KV_REFERENCE r;
  s.world.Make(OBJECT_TYPE_REGION, 7, &r);
  // Two ways to have no holder: player 40 is not created in this world, and region 7 exists but is
  // not an avatar. In both the modifier must stay listed and built, since it has nowhere to go.
  for (const KV_OBJECT_ID& container : {KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 40), kHoverboardRockRegion}) {
    s.board->_Container = container;
    s.board->DismantleContent(KV_REFERENCE(), 0);
    EXPECT_TRUE(s.board->contents.Contains(s.m.GetId()));
    EXPECT_EQ(s.modifier->built_in, 1);
  }
}

// A modifier that counts its per-frame steps.
class CountingModifier : public KV_MODIFIER {
 public:
  // Records the time step without calling the base class, so the list holds exactly the calls
  // passed on by the board.
  void Update(double seconds) override { steps.push_back(seconds); }
  std::vector<double> steps;
};

TEST(Hoverboard, UpdateStepsTheBoardAndItsResolvedContents) {
  ItemWorld world;
  // Must come before the modifiers are requested, because the factory decides which class Get
  // creates for this type.
  world.factory.Register(OBJECT_TYPE_MODIFIER, &jitter_test::Create<CountingModifier>);
  KV_REFERENCE region, b, m1, m2;
  region = world.dictionary.FindOrCreate(kHoverboardRockRegion);
  world.context.current_region = region;
  auto* board = world.Get<KV_HOVERBOARD>(OBJECT_TYPE_HOVERBOARD, 2, &b);
  board->_Container = kHoverboardRockRegion;
  board->position.z = 300.0;
  auto* resolved = world.Get<CountingModifier>(OBJECT_TYPE_MODIFIER, 3, &m1);
  // The final false leaves this object unresolved. It sits in the board's contents all the same,
  // and Update has to skip it.
  auto* unresolved = world.Get<CountingModifier>(OBJECT_TYPE_MODIFIER, 4, &m2, false);
  board->contents.Insert(m1);
  board->contents.Insert(m2);
  board->Update(0.5);
  EXPECT_EQ(board->position.z, 0.0);  // its own step: on the terrain (none: height 0)
  ASSERT_EQ(resolved->steps.size(), 1u);
  EXPECT_EQ(resolved->steps[0], 0.5);
  EXPECT_TRUE(unresolved->steps.empty());
}

TEST(Hoverboard, ItsContentsTravelOnTheWireAndItsOwnerIsNotCorrected) {
  ItemWorld world;
  KV_REFERENCE b, m;
  auto* board = world.Get<KV_HOVERBOARD>(OBJECT_TYPE_HOVERBOARD, 2, &b);
  board->_Model = 77;
  board->_Container = kHoverboardRockRegion;
  board->_Owner = kHoverboardRockOwner;
  // The four bytes of this number all differ, so a wrong byte order in the packet cannot go
  // unnoticed.
  world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 0x01020304, &m);
  board->contents.Insert(m);
  REF_HANDLE<PACKET> out(new PACKET);
  test_support::LogCapture log;
  board->DataOut(*out);
  // Writing the board out must leave its owner as it was and log nothing.
  EXPECT_EQ(board->GetOwnerId(), kHoverboardRockOwner);
  EXPECT_EQ(log.Count(), 0u);
  const std::string bytes = Bytes(*out);
  ASSERT_EQ(bytes.size(), 61u + 2u + 6u);
  // After 61 bytes of other board data come a two-byte count, high byte first (00 01 for one
  // item), and six bytes for the id, which end in its number 01 02 03 04. The explicit length 8 is
  // needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(61), std::string("\x00\x01\x00\x50\x01\x02\x03\x04", 8));

  // Read back into a fresh board: the id comes back as an unresolved modifier.
  ItemWorld other;
  KV_REFERENCE b2;
  auto* copy = other.Get<KV_HOVERBOARD>(OBJECT_TYPE_HOVERBOARD, 2, &b2, false);
  REF_HANDLE<PACKET> in = jitter_test::PacketOf(bytes);
  ASSERT_TRUE(copy->DataIn(*in));
  ASSERT_EQ(copy->contents.Size(), 1u);
  EXPECT_EQ(copy->contents.begin()->GetId(), m.GetId());
  EXPECT_EQ(copy->contents.begin()->GetState(), KV_OBJECT_BASE::kUnresolved);
}

// ---------------------------------------------------------------------------------------------
// Rocks

// Makes the terrain of the cell holding (x0, y0) bilinear through the heights at the corners of
// the rectangle (x0, y0)-(x1, y1): h00 at (x0, y0), h10 at (x1, y0), h01 at (x0, y1), h11 at (x1, y1).
void SetBilinear(HEIGHTMAP& map, double x0, double y0, double x1, double y1, double h00, double h10, double h01,
                 double h11) {
  // The rectangle must lie inside one cell and have non-zero sides: a single patch is rewritten,
  // and the sides are divisors below. For x0 = 950, (950 + 75000) / 4687.5 is about 16.2, so the
  // column is 16.
  const int column = static_cast<int>(std::floor((x0 - map.originX) * map.invCellSize));
  const int row = static_cast<int>(std::floor((y0 - map.originY) * map.invCellSize));
  // Patches work in fractions of a cell, so the corner is converted too. Column 16 starts at x =
  // 0, which makes u0 = 950 / 4687.5, about 0.2027, and a width of 100 becomes du of about 0.0213.
  const double u0 = (x0 - (column * double(map.cellSize) + map.originX)) / map.cellSize;
  const double v0 = (y0 - (row * double(map.cellSize) + map.originY)) / map.cellSize;
  const double du = (x1 - x0) / map.cellSize, dv = (y1 - y0) / map.cellSize;
  // h = h00 + a (u − u0) + b (v − v0) + c (u − u0)(v − v0)
  const double a = (h10 - h00) / du, b = (h01 - h00) / dv, c = (h11 - h10 - h01 + h00) / (du * dv);
  float* patch = map.patches[row * HEIGHTMAP::kCells + column];
  // The higher powers of u and v have to go, or the old surface would bend the new one.
  for (int i = 0; i < 16; ++i) patch[i] = 0.0f;
  // These four entries are the formula above multiplied out and grouped by power. The constant
  // term, for example, gathers everything left when u and v are both 0.
  patch[15] = static_cast<float>(h00 - a * u0 - b * v0 + c * u0 * v0);  // 1
  patch[11] = static_cast<float>(a - c * v0);                           // u
  patch[14] = static_cast<float>(b - c * u0);                           // v
  patch[10] = static_cast<float>(c);                                    // u v
}

// An item world with terrain and collision attached. Generate has to run before SetBilinear, which
// overwrites a patch of the generated map. The context keeps pointers to the two members, so they
// must last as long as it is used.
struct RockWorld : ItemWorld {
  HEIGHTMAP terrain;
  COLLISION_CONTEXT collision;
  RockWorld() {
    EXPECT_TRUE(terrain.Generate(0, 0, 0));
    // Around (1000, 1000): 200 north-east, 180 south-east, 220 north-west, 210 south-west.
    SetBilinear(terrain, 950, 950, 1050, 1050, 210, 180, 220, 200);
    context.height_map = &terrain;
    // The bounds reach past the terrain's edges at 75000 on each side.
    collision.Init(-80000, 80000, -80000, 80000, 64, 64);
    context.collision_context = &collision;
  }
};

TEST(Rock, ItSinksFiftyUnitsBelowTheLowestCornerOfItsSquare) {
  RockWorld world;
  EXPECT_NEAR(world.terrain.GetHeight(1050, 1050), 200.0, 1e-3);
  EXPECT_NEAR(world.terrain.GetHeight(1050, 950), 180.0, 1e-3);
  KV_REFERENCE r;
  auto* rock = world.Get<KV_ROCK>(OBJECT_TYPE_ROCK, 1, &r);
  rock->position = VECTOR4D(1000.0, 1000.0, 999.0, 1.0);
  rock->SettleOnTerrain();
  EXPECT_NEAR(rock->position.z, 130.0, 1e-3);

  // Without terrain it keeps its height.
  world.context.height_map = nullptr;
  // Height 999 is put back first, since the earlier call left 130 and a second settling could
  // otherwise pass as no change.
  rock->position.z = 999.0;
  rock->SettleOnTerrain();
  EXPECT_EQ(rock->position.z, 999.0);
}

TEST(Rock, APlacedRockFacesOneOfSixteenHeadingsAndIsResolved) {
  PROTOTYPE* p = FindOrCreatePrototype(KV_ROCK::kPerimeterModel);
  p->Set("static_model", "marker.msh");
  RockWorld world;
  KV_REFERENCE r;
  auto* rock = world.Get<KV_ROCK>(OBJECT_TYPE_ROCK, 1, &r, false);
  rock->_Model = KV_ROCK::kPerimeterModel;
  rock->_Owner = kHoverboardRockOwner;
  // Heading 20 wraps round the sixteen directions to 4, and 4 sixteenths of a full turn is a
  // quarter turn, pi / 2. The height of 0 passed here is replaced by the settled 130.
  rock->Place(20, VECTOR4D(1000.0, 1000.0, 0.0, 1.0));
  EXPECT_EQ(rock->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_NEAR(rock->orientation.y, std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(rock->orientation.w, 0.0);
  EXPECT_EQ(rock->position.x, 1000.0);
  EXPECT_NEAR(rock->position.z, 130.0, 1e-3);
  EXPECT_EQ(rock->built_in, 1);
  // Placing clears the player set above: rocks belong to the null visitor id.
  EXPECT_EQ(rock->GetOwnerId(), KV_OBJECT_ID(OBJECT_TYPE_VISITOR, 0, 0));
  EXPECT_EQ(rock->GetPrototype(), p);
  ASSERT_EQ(world.scene.requests.size(), 1u);
  EXPECT_EQ(world.scene.requests[0], "marker.msh");
  EXPECT_EQ(rock->body.context, &world.collision);
  // A perimeter marker keeps its natural size.
  EXPECT_TRUE(static_cast<RecordingActor*>(rock->GetActor())->scales.empty());
}

// The size comes from the C runtime's random sequence, so the test predicts it by drawing once
// from the same seed. Marker models go through the same delivery but must not be scaled.
TEST(Rock, ARockFromTheServerTakesARandomSizeButAMarkerDoesNot) {
  FindOrCreatePrototype(15202)->Set("static_model", "boulder.msh");
  FindOrCreatePrototype(KV_ROCK::kPerimeterModel)->Set("static_model", "marker.msh");
  for (uint16_t model : {uint16_t{15202}, KV_ROCK::kPerimeterModel}) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(testing::Message() << model << " seed " << seed);
      platform::crt_srand(seed);
      // The remainder 0 to 7 becomes a scale from 0.5 to 4.0 in steps of 0.5; a remainder of 3
      // gives 2.0.
      const float expected = static_cast<float>((platform::crt_rand() % 8 + 1) * 0.5);
      // Seeding again rewinds the sequence to the draw just used. The rock's size must be the
      // first draw after this point, so any extra use of the generator in the setup would shift
      // it.
      platform::crt_srand(seed);
      RockWorld world;
      KV_REFERENCE r;
      auto* rock = world.Get<KV_ROCK>(OBJECT_TYPE_ROCK, 1, &r, false);
      WireData data;
      data.model = model;
      // Sent as not built and with a player as owner, to show that the rock's own setup overrides
      // both values.
      data.built = 0;
      data.owner = kHoverboardRockOwner;
      data.container = kHoverboardRockRegion;
      data.position[0] = data.position[1] = 1000.0f;
      jitter_test::Deliver(rock, data);
      auto* actor = static_cast<RecordingActor*>(rock->GetActor());
      ASSERT_NE(actor, nullptr);
      EXPECT_EQ(rock->built_in, 1);
      EXPECT_EQ(rock->GetOwnerId(), KV_OBJECT_ID(OBJECT_TYPE_VISITOR, 0, 0));
      EXPECT_NEAR(rock->position.z, 130.0, 1e-3);
      EXPECT_EQ(rock->body.context, &world.collision);
      if (model == KV_ROCK::kPerimeterModel) {
        EXPECT_TRUE(actor->scales.empty());
      } else {
        ASSERT_EQ(actor->scales.size(), 1u);
        EXPECT_EQ(actor->scales[0], expected);
      }
    }
  }
}

TEST(Rock, ACrystalShowsItsPlainOrItsSmallModelByTheDisplayMode) {
  FindOrCreatePrototype(KV_ROCK::kCrystalModel)->Set("static_model", "crystal.msh");
  for (uint8_t mode : {1, 0}) {
    SCOPED_TRACE(int{mode});
    // A global that picks the mesh: 1 asks for the plain name, 0 for the same name with "s_" in
    // front.
    display_mode_flag = mode;
    ItemWorld world;
    KV_REFERENCE r;
    auto* rock = world.Get<KV_ROCK>(OBJECT_TYPE_ROCK, 1, &r, false);
    WireData data;
    data.model = KV_ROCK::kCrystalModel;
    jitter_test::Deliver(rock, data);
    ASSERT_EQ(world.scene.requests.size(), 1u);
    EXPECT_EQ(world.scene.requests[0], mode ? "crystal.msh" : "s_crystal.msh");
  }
  // The flag outlives each world, so it is put back to 0 for the tests that follow.
  display_mode_flag = 0;
}

TEST(Rock, ACrystalWithoutAModelNameIsLoggedAndStillSetUp) {
  // The crystal's prototype without its properties for this test.
  PROTOTYPE* p = FindOrCreatePrototype(KV_ROCK::kCrystalModel);
  PROTOTYPE kept, none;
  // The prototype is shared beyond this test, so its entries are parked in kept before it is
  // pointed at an empty set. They are given back at the end, after the inner block has destroyed
  // the world.
  kept.ShareEntries(*p);
  p->ShareEntries(none);
  {
    ItemWorld world;
    KV_REFERENCE r;
    auto* rock = world.Get<KV_ROCK>(OBJECT_TYPE_ROCK, 1, &r, false);
    WireData data;
    data.model = KV_ROCK::kCrystalModel;
    test_support::LogCapture log;
    jitter_test::Deliver(rock, data);
    EXPECT_TRUE(log.Contains(") : ASSERT FAILED: staticModel - No static_model for crystal\n"));
    // The missing name is reported but does not stop the setup: the crystal still becomes built
    // and resolved.
    EXPECT_EQ(rock->built_in, 1);
    EXPECT_EQ(rock->GetState(), KV_OBJECT_BASE::kResolved);
  }
  p->ShareEntries(kept);
}

TEST(Rock, ARockDoesNothingPerFrame) {
  ItemWorld world;
  KV_REFERENCE region, r;
  region = world.dictionary.FindOrCreate(kHoverboardRockRegion);
  world.context.current_region = region;
  auto* rock = world.Get<KV_ROCK>(OBJECT_TYPE_ROCK, 1, &r);
  rock->_Container = kHoverboardRockRegion;
  rock->position = VECTOR4D(10.0, 20.0, 300.0, 1.0);
  // Velocity, height and build timer are all set so that any step would show. Applying the
  // velocity for one second, for instance, would move x from 10 to 110.
  rock->velocity = VECTOR4D(100.0, 0.0, 0.0, 1.0);
  rock->buildTimer = 4.0f;
  rock->Update(1.0);
  EXPECT_EQ(rock->position.x, 10.0);
  EXPECT_EQ(rock->position.z, 300.0);
  EXPECT_EQ(rock->buildTimer, 4.0f);
}

}  // namespace
