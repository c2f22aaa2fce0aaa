// A building's life on the playfield: its footprint and model offset, settling on the terrain,
// its collision boxes, the placement test, the build the region confirms, construction, repair,
// dismantling, relocation, destruction and what is left of it afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "building_world.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/engine_mesh.h"
#include "korvan_shared/rover.h"
#include "support/log_capture.h"

namespace {

using building_test::BuildingPrototype;
using building_test::BuildingWorld;
using building_test::KindBox;
using building_test::RecordingServices;

constexpr double kHalfPi = 1.5707963267948966;

// Models of these tests only.
constexpr uint16_t kWall = 24501;        // build time 10, 200 hit points, centre stored (-10, 0)
constexpr uint16_t kNerve = 24502;       // a nerve center with a paddock box
constexpr uint16_t kSlopeWall = 24503;   // height offset 7
constexpr uint16_t kTurret = 24504;
constexpr uint16_t kWell = 24505;
constexpr uint16_t kNoGeometry = 24506;  // a prototype without collision geometry
constexpr uint16_t kBuildingLifecycleGearModel = 24507;
constexpr uint16_t kQuickWall = 24508;   // build time 1, the most hit points a message can give
constexpr uint16_t kBackpackAvatar = 24509;  // an avatar whose backpack has room for 20 units

void BuildingLifecycleDefinePrototypes() {
  BuildingPrototype(kWall, "wall", 10, 200);
  BuildingPrototype(kNerve, "nervecenter", 8, 400, -10.0f, 0.0f, 0.0f, {{{200, -50, 0}, {300, 50, 40}, 1, 0}});
  BuildingPrototype(kSlopeWall, "wall", 10, 200, 0.0f, 0.0f, 7.0f);
  BuildingPrototype(kTurret, "turret", 4, 100);
  BuildingPrototype(kWell, "transiumwell", 4, 100);
  FindOrCreatePrototype(kNoGeometry)->Set("building_type", "wall");
  FindOrCreatePrototype(KV_BUILDING::kTripMineModel)->Set("build_time", "4");
  FindOrCreatePrototype(kBuildingLifecycleGearModel);
  BuildingPrototype(kQuickWall, "wall", 1, 65535);
  FindOrCreatePrototype(kBackpackAvatar)->Set("inventory_capacity", "20");
}

class BuildingLife : public ::testing::Test {
 protected:
  void SetUp() override { BuildingLifecycleDefinePrototypes(); }
};

uint8_t Square(BuildingWorld& world, double x, double y) {
  const GRID_SQUARE s = GRID::PointToSquare(VECTOR4D(x, y, 0, 1));
  return world.grid.GetSquare(s.row, s.column);
}

// ---------------------------------------------------------------------------------------------
// Footprint, model offset and settling

TEST_F(BuildingLife, TheStoredCentreIsNegatedAndTurnedByTheDirection) {
  // Centre stored as (-10, 0): the offset (10, 0) turned a quarter at a time.
  const VECTOR4D expected[4] = {{10, 0, 0, 1}, {0, 10, 0, 1}, {-10, 0, 0, 1}, {0, -10, 0, 1}};
  for (uint8_t d = 0; d < 4; ++d) {
    BuildingWorld world;
    KV_REFERENCE r;
    KV_BUILDING* b = world.Place(1, kWall, 1234.0, -2222.0, d, 0.0f, &r);
    // The position is the centre of its grid square.
    EXPECT_EQ(b->position.x, 1000.0) << unsigned{d};
    EXPECT_EQ(b->position.y, -2000.0) << unsigned{d};
    EXPECT_NEAR(b->_mask_offset.x, expected[d].x, 1e-9) << unsigned{d};
    EXPECT_NEAR(b->_mask_offset.y, expected[d].y, 1e-9) << unsigned{d};
    EXPECT_EQ(b->_mask_offset.z, 0.0);
    EXPECT_NEAR(b->_model_position.x, 1000.0 + expected[d].x, 1e-9);
    EXPECT_NEAR(b->_model_position.y, -2000.0 + expected[d].y, 1e-9);
    EXPECT_DOUBLE_EQ(b->orientation.y, d * kHalfPi);
    EXPECT_EQ(b->_building_mask.orientation, d);
  }
}

TEST_F(BuildingLife, AMaskedBuildingRestsFiveAboveItsLowestCornerAndAMasklessOneOnTheGround) {
  BuildingWorld world(4242);
  KV_REFERENCE r, m;
  KV_BUILDING* b = world.Place(1, kSlopeWall, 20000.0, 15000.0, 0, 0.0f, &r);
  // Radius of the 200 by 200 body: (200 + 200) / 4 = 100.
  ASSERT_FLOAT_EQ(b->radius, 100.0f);
  const double x = b->_model_position.x, y = b->_model_position.y;
  const HEIGHTMAP& t = world.terrain;
  const double lowest = std::min({t.GetHeight(x - 100, y - 100), t.GetHeight(x + 100, y - 100),
                                  t.GetHeight(x - 100, y + 100), t.GetHeight(x + 100, y + 100)});
  EXPECT_DOUBLE_EQ(b->position.z, lowest + 7.0 + 5.0);
  EXPECT_DOUBLE_EQ(b->_model_position.z, b->position.z);
  EXPECT_DOUBLE_EQ(b->body.position.z, b->position.z) << "the body stands where the model stands";

  FindOrCreatePrototype(KV_BUILDING::kTripMineModel)->height_offset = 3.0f;
  KV_BUILDING* mine = world.Place(2, KV_BUILDING::kTripMineModel, -7000.0, 9000.0, 0, 0.0f, &m);
  EXPECT_EQ(mine->_maskless, 14);
  EXPECT_DOUBLE_EQ(mine->position.z, t.GetHeight(-7000.0, 9000.0) + 3.0);
  EXPECT_EQ(Square(world, -7000.0, 9000.0), 0) << "a maskless building takes no squares";
  FindOrCreatePrototype(KV_BUILDING::kTripMineModel)->height_offset = 0.0f;
}

TEST_F(BuildingLife, ResolvingMidConstructionOrMidDismantleSetsTheHeightReached) {
  // Flat terrain at 1500: rest height 1505; body height 300; build time 10 (rise 30 a second),
  // dismantle time 2 (sink 150 a second).
  struct Case {
    float timer;
    double z;
  } cases[] = {
      {0.0f, 1505.0},
      {5.0f, 1505.0 - 300.0 + (10 - 5 + 1) * 30.0},  // half-way: sunk by half its height less one second's rise
      {10.0f, 1505.0 - 300.0 + 30.0},
      {-1.0f, 1505.0 - (2 - 1 + 1) * 150.0},
  };
  for (const Case& c : cases) {
    BuildingWorld world;
    KV_REFERENCE r;
    KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, c.timer, &r);
    EXPECT_DOUBLE_EQ(b->_rise_rate, 30.0);
    EXPECT_DOUBLE_EQ(b->_sink_rate, 150.0);
    EXPECT_DOUBLE_EQ(b->position.z, c.z) << c.timer;
    EXPECT_DOUBLE_EQ(b->_model_position.z, c.z) << c.timer;
  }
}

TEST_F(BuildingLife, ResolvingMarksTheFootprintAndTheFirstNerveCenterServesTheRegion) {
  BuildingWorld world;
  test_support::LogCapture log;
  KV_REFERENCE a, b, c;
  KV_BUILDING* center = world.Place(1, kNerve, 5000.0, 5000.0, 1, 0.0f, &a);
  EXPECT_EQ(Square(world, 5000.0, 5000.0) & 3, 3);
  EXPECT_TRUE(log.Contains("setting nerve center for region "));
  EXPECT_EQ(world.region()->nerve_center.Get(), center);
  // The paddock box (200..300, -50..50) turned a quarter: centre (0, 250) relative to the model.
  EXPECT_EQ(center->_paddock_kind, 11u);
  EXPECT_NEAR(center->_paddock_centres[1].x, 0.0, 1e-9);
  EXPECT_NEAR(center->_paddock_centres[1].y, 250.0, 1e-9);
  EXPECT_NEAR(center->_paddock_centres[2].x, -250.0, 1e-9);
  EXPECT_DOUBLE_EQ(world.region()->nerve_center_entry.y, 250.0 + center->_model_position.y);

  // A second building on the same square finds it taken; a second nerve center does not serve.
  world.Place(2, kNerve, 5000.0, 5000.0, 0, 0.0f, &b);
  EXPECT_TRUE(log.Contains("FillGrid failed!! the grid was not clear"));
  EXPECT_EQ(world.region()->nerve_center.Get(), center);

  // A building that is not built stays off the grid and lies on the ground as a jitter.
  KV_BUILDING* loose = world.Place(3, kWall, -5000.0, 0.0, 0, 0.0f, &c, 0);
  EXPECT_EQ(Square(world, -5000.0, 0.0), 0);
  EXPECT_DOUBLE_EQ(loose->position.z, 1505.0);
}

// The stock a built building arrives with counts one bulk unit per started 50 for any 32-bit
// amount: near 2^32 the count must not wrap to a handful.
TEST_F(BuildingLife, ArrivingStockCountsOneBulkUnitPerStartedFiftyForAnyAmount) {
  const struct {
    uint32_t transium;
    int32_t units;
  } cases[] = {{1, 1}, {50, 1}, {51, 2}, {4294967246u, 85899345}, {4294967247u, 85899345},
               {4294967280u, 85899346}, {4294967295u, 85899346}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transium);
    BuildingWorld world;
    KV_REFERENCE holder;
    auto* b = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, 1, &holder));
    b->_Model = kWall;
    b->built_in = 1;
    b->position = VECTOR4D(5000.0, 5000.0, 0.0, 1.0);
    b->_Container = world.region_ref.GetId();
    b->_Owner = world.region_ref.GetId();
    b->_transium = c.transium;
    const int32_t before = b->_bulk;
    b->OnResolved();
    EXPECT_EQ(b->_bulk - before, c.units);
    EXPECT_EQ(world.region()->stored_transium, c.transium);
  }
}

TEST_F(BuildingLife, ABuiltBuildingBeforeTheTerrainOrOutsideTheRegionIsLogged) {
  BuildingWorld world;
  test_support::LogCapture log;
  world.context.height_map = nullptr;
  KV_REFERENCE r;
  KV_BUILDING* early = world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &r);
  EXPECT_TRUE(log.Contains("ERROR: Enabling built building before terrain object exists. - Patching data."));
  EXPECT_FALSE(early->IsBuilt());
  EXPECT_EQ(early->changed, 0) << "the changed flag is cleared last";
  world.context.height_map = &world.terrain;

  // Built inside a backpack: logged, and standing nowhere in the world: no squares, no collision
  // body, no model in the scene.
  KV_REFERENCE player;
  KV_JITTER* avatar = world.Make(OBJECT_TYPE_PLAYER, 9, &player);
  auto* b = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, 2, &r));
  b->_Model = kWall;
  b->built_in = 1;
  b->_Container = avatar->GetId();
  b->OnResolved();
  EXPECT_TRUE(log.Contains("ERROR: building is built and not contained in the region"));
  EXPECT_EQ(Square(world, 0.0, 0.0), 0);
  EXPECT_EQ(b->body.context, nullptr);
  EXPECT_EQ(b->GetActor(), nullptr);
  // The same building standing in the region takes its squares.
  KV_REFERENCE s;
  world.Place(3, kWall, 0.0, 0.0, 0, 0.0f, &s);
  EXPECT_EQ(Square(world, 0.0, 0.0) & 3, 3);
}

// Whether any square of the grid holds an edge twice.
bool AnyEdgeTwice(BuildingWorld& world) {
  for (int32_t row = 0; row < GRID::kSquares; ++row)
    for (int32_t column = 0; column < GRID::kSquares; ++column)
      if (world.grid.GetSquare(row, column) & (SQUARE_TOP_DOUBLE | SQUARE_RIGHT_DOUBLE)) return true;
  return false;
}

// A built building of the model at (0, 0), resolved while the backpack of an avatar (9, with room
// for 20 units) lists it.
KV_BUILDING* BuiltInBackpack(BuildingWorld& world, uint16_t model, KV_REFERENCE* player, KV_REFERENCE* building) {
  auto* avatar = dynamic_cast<KV_AVATAR*>(world.Make(OBJECT_TYPE_PLAYER, 9, player));
  avatar->SetState(KV_OBJECT_BASE::kResolved);
  avatar->prototype = FindOrCreatePrototype(kBackpackAvatar);
  auto* b = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, 2, building));
  b->_Model = model;
  b->built_in = 1;
  b->_Container = avatar->GetId();
  avatar->_backpack.Insert(*building);
  b->OnResolved();
  return b;
}

// A built building that an avatar's backpack lists stands nowhere: no squares, no collision body,
// no actor, no nerve-center role. Let go onto the ground by the region's list it stands there,
// once, whatever lists name it again; dismantled and taken into the backpack it gives all of it
// back.
TEST_F(BuildingLife, ABuiltBuildingStandsOnItsSquaresOnlyOnTheGround) {
  for (const uint16_t model : {kWall, kNerve}) {
    SCOPED_TRACE(model);
    BuildingWorld world;
    KV_REFERENCE player, r;
    KV_BUILDING* b = BuiltInBackpack(world, model, &player, &r);
    auto* avatar = dynamic_cast<KV_AVATAR*>(player.Get());
    ASSERT_TRUE(avatar->_backpack.Contains(b->GetId()));
    EXPECT_EQ(b->GetContainerId(), avatar->GetId());
    EXPECT_EQ(Square(world, 0.0, 0.0), 0);
    EXPECT_EQ(b->body.context, nullptr);
    EXPECT_EQ(b->GetActor(), nullptr);
    EXPECT_EQ(world.region()->nerve_center.Get(), nullptr);

    // As the region's list names it.
    ASSERT_EQ(b->MoveTo(b->Ground(), KV_JITTER::ENTRY::kAsListed), RESULT_OK);
    EXPECT_FALSE(avatar->_backpack.Contains(b->GetId()));
    EXPECT_EQ(b->GetContainerId(), world.region()->GetId());
    EXPECT_EQ(Square(world, 0.0, 0.0) & 3, 3);
    EXPECT_EQ(b->body.context, &world.collision);
    ASSERT_NE(b->GetActor(), nullptr);
    EXPECT_EQ(b->GetActor()->position.x, b->_model_position.x);
    EXPECT_EQ(world.region()->nerve_center.Get(), model == kNerve ? b : nullptr);
    ASSERT_EQ(b->MoveTo(b->Ground(), KV_JITTER::ENTRY::kAsListed), RESULT_OK);
    b->FollowPlace(true);
    EXPECT_FALSE(AnyEdgeTwice(world)) << "its footprint is taken once";

    b->SetBuilt(0);
    ASSERT_EQ(b->MoveTo(KV_JITTER::PLACE{avatar->GetId(), false}, KV_JITTER::ENTRY::kByRules), RESULT_OK);
    EXPECT_TRUE(avatar->_backpack.Contains(b->GetId()));
    for (int32_t row = 0; row < GRID::kSquares; ++row)
      for (int32_t column = 0; column < GRID::kSquares; ++column)
        ASSERT_EQ(world.grid.GetSquare(row, column), 0) << row << " " << column;
    EXPECT_EQ(b->body.context, nullptr);
    EXPECT_EQ(b->GetActor(), nullptr);
    EXPECT_EQ(world.region()->nerve_center.Get(), nullptr);
  }
}

// A dismantle-complete notice (FinishDismantle) or the end of a relocation (SetConstructed) for a
// built building an avatar holds takes the state but stands it nowhere: the squares where it would
// stand belong to the wall standing there, and stay taken.
TEST_F(BuildingLife, AHeldBuildingsDismantleOrRelocationLeavesTheGridAndTheCollisionBodiesAlone) {
  for (const bool relocating : {false, true}) {
    SCOPED_TRACE(relocating ? "relocation" : "dismantle");
    BuildingWorld world;
    KV_REFERENCE standing, player, r;
    world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &standing);
    ASSERT_EQ(Square(world, 0.0, 0.0) & 3, 3);
    KV_BUILDING* b = BuiltInBackpack(world, kWall, &player, &r);
    ASSERT_EQ(b->body.context, nullptr);
    if (relocating) {
      b->SetPendingPlacement(VECTOR4D(0.0, 0.0, 0.0, 1.0), 0);
      b->_relocating = 1;
      b->SetConstructed();
      EXPECT_EQ(b->_relocating, 0);
      EXPECT_TRUE(b->IsBuilt());
      EXPECT_EQ(b->buildTimer, 10.0f);
    } else {
      b->FinishDismantle(0);
      EXPECT_FALSE(b->IsBuilt());
    }
    EXPECT_EQ(b->GetContainerId(), player.GetId());
    EXPECT_EQ(Square(world, 0.0, 0.0) & 3, 3) << "the standing wall keeps its squares";
    EXPECT_EQ(b->body.context, nullptr);
    EXPECT_EQ(b->GetActor(), nullptr);
  }
}

TEST_F(BuildingLife, WithoutPrototypeOrWithAShortMaskNothingIsReadThroughTheMissingData) {
  BuildingWorld world;
  test_support::LogCapture log;
  KV_REFERENCE r, s, t;
  KV_BUILDING* bare = world.Place(1, 24599, 0.0, 0.0, 0, 0.0f, &r);  // no prototype at all
  EXPECT_TRUE(log.Contains("SYSTEM FAILED: prototype is NULL when creating building mask from file"));
  EXPECT_EQ(bare->_mask_offset.x, 0.0);
  KV_BUILDING* noGeometry = world.Place(2, kNoGeometry, 10000.0, 0.0, 0, 0.0f, &s);
  EXPECT_TRUE(log.Contains("SYSTEM FAILED:  building mask data from smsh file is NULL"));
  EXPECT_EQ(noGeometry->_mask_offset.x, 0.0);
  EXPECT_EQ(Square(world, 10000.0, 0.0), 0);
  // A geometry whose footprint block is cut short reads as an empty footprint.
  PROTOTYPE* shortMask = FindOrCreatePrototype(24508);
  shortMask->Set("building_type", "wall");
  building_test::SetGeometry(shortMask, building_test::BuildingGeometry(-10, 0, {}).substr(0, 100));
  KV_BUILDING* cut = world.Place(3, 24508, 20000.0, 0.0, 0, 0.0f, &t);
  EXPECT_TRUE(log.Contains("ERROR reading building mask data from file"));
  EXPECT_EQ(Square(world, 20000.0, 0.0), 0);
  EXPECT_EQ(cut->_mask_offset.x, 0.0);
  // None of them can be built.
  cut->SetBuilt(0);
  EXPECT_EQ(cut->Build(), ERROR_GENERAL);
  EXPECT_FALSE(cut->IsBuilt());
}

// ---------------------------------------------------------------------------------------------
// Collision boxes from the model's parts

struct NamedMesh {
  float corners[6];
  int32_t polygons;
  const char* name;
  std::vector<NamedMesh*> children;
  NamedMesh* parent = nullptr;
};

geMesh* AsMesh(NamedMesh* m) { return reinterpret_cast<geMesh*>(m); }
NamedMesh* AsNamed(geMesh* m) { return reinterpret_cast<NamedMesh*>(m); }

// The engine's calls over a tree of NamedMesh parts: a model "read" by any name is the tree of
// `model`; the names read and the models destroyed are counted.
struct FakeModelEngine {
  FakeModelEngine() {
    ENGINE_MESH_CALLS& calls = EngineMeshCalls();
    calls.geGetMeshWorldBoxCorners = [](geMesh* m, geMesh*, float c[6]) -> int32_t {
      std::copy(AsNamed(m)->corners, AsNamed(m)->corners + 6, c);
      return 0;
    };
    calls.geGetMeshNumPolygons = [](geMesh* m, int32_t* n) -> int32_t {
      *n = AsNamed(m)->polygons;
      return 0;
    };
    calls.geGetMeshName = [](geMesh* m, char* out, int32_t size) -> int32_t {
      std::snprintf(out, static_cast<size_t>(size), "%s", AsNamed(m)->name ? AsNamed(m)->name : "");
      return 0;
    };
    calls.geGetMeshFirstChild = [](geMesh* m, geMesh** c) -> int32_t {
      *c = AsNamed(m)->children.empty() ? nullptr : AsMesh(AsNamed(m)->children.front());
      return 0;
    };
    calls.geGetMeshNextSibling = [](geMesh* m, geMesh** s) -> int32_t {
      *s = nullptr;
      NamedMesh* p = AsNamed(m)->parent;
      if (!p) return 0;
      for (size_t i = 0; i + 1 < p->children.size(); ++i)
        if (p->children[i] == AsNamed(m)) *s = AsMesh(p->children[i + 1]);
      return 0;
    };
    calls.geReadAssetFile = [](geObject** out, const char* name) -> int32_t {
      read.push_back(name);
      *out = reinterpret_cast<geObject*>(model);
      return 0;
    };
    calls.geGetObjectRootMesh = [](geObject* object, geMesh** root) -> int32_t {
      *root = reinterpret_cast<geMesh*>(object);
      return 0;
    };
    calls.geDestroyObject = [](geObject*) -> int32_t {
      ++destroyed;
      return 0;
    };
  }
  ~FakeModelEngine() {
    EngineMeshCalls() = ENGINE_MESH_CALLS{};
    read.clear();
    destroyed = 0;
    model = nullptr;
  }
  static inline std::vector<std::string> read;
  static inline int destroyed = 0;
  static inline NamedMesh* model = nullptr;
};

// A model's body (10 polygons) with a paddock, a back door and a door part without polygons.
struct PartsModel {
  PartsModel() {
    for (NamedMesh* child : {&paddock, &door, &empty}) {
      child->parent = &root;
      root.children.push_back(child);
    }
  }
  NamedMesh root{{-100, -100, 0, 100, 100, 300}, 10, "Body", {}};
  NamedMesh paddock{{200, -50, 0, 300, 50, 40}, 2, "PADDOCK", {}};
  NamedMesh door{{-20, 100, 0, 20, 110, 80}, 2, "backdoor", {}};
  NamedMesh empty{{0, 0, 0, 1, 1, 1}, 0, "door", {}};
};

// The body's boxes in the order they were added.
std::vector<const COLLISION_BOX*> BoxesOf(const KV_BUILDING& b) {
  std::vector<const COLLISION_BOX*> boxes;
  for (const COLLISION_BOX* box = b.body.boxes; box; box = box->nextInBody) boxes.insert(boxes.begin(), box);
  return boxes;
}

TEST_F(BuildingLife, ModelPartsGivePaddockDoorAndSolidBoxes) {
  const FakeModelEngine engine;
  PartsModel model;
  for (bool nerve : {false, true}) {
    BuildingWorld world;
    KV_REFERENCE r;
    auto* b = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, 1, &r));
    b->_building_type = nerve ? BUILDING_NERVE_CENTER : BUILDING_WALL;
    b->BuildCollisionFromModel(AsMesh(&model.root));
    const std::vector<const COLLISION_BOX*> boxes = BoxesOf(*b);
    ASSERT_EQ(boxes.size(), 3u) << "a part without polygons adds nothing";
    EXPECT_EQ(boxes[0]->kind, 0);
    EXPECT_EQ(boxes[0]->solid, 1);
    EXPECT_EQ(boxes[1]->kind, 1);
    EXPECT_EQ(boxes[1]->solid, 0);
    EXPECT_EQ(boxes[1]->min[0], 202.0f);
    EXPECT_EQ(boxes[1]->max[1], 48.0f);
    EXPECT_EQ(boxes[1]->max[2], nerve ? 1040.0f : 40.0f);
    EXPECT_EQ(b->_paddock_kind, nerve ? 11u : 1u);
    EXPECT_DOUBLE_EQ(b->_paddock_centres[0].z, 1505.0) << "terrain height plus 5";
    EXPECT_EQ(boxes[2]->kind, 2);
    EXPECT_EQ(boxes[2]->solid, 0);
    EXPECT_EQ(boxes[2]->min[0], -230.0f);
    EXPECT_EQ(boxes[2]->max[1], 320.0f);
    EXPECT_EQ(boxes[2]->max[2], 80.0f);
    EXPECT_EQ(b->body.linked, b->GetId());
  }
}

// A built building whose collision file holds its footprint and no box takes its boxes from the
// parts of its static model, read afresh and let go again, turned to its direction like the file's
// own boxes, with the height, radius and paddock centres they give. A file with boxes, or an
// unbuilt building, reads no model.
TEST_F(BuildingLife, ACollisionFileWithoutBoxesGivesWayToTheModelsParts) {
  constexpr uint16_t kPartsOnly = 24509;
  PROTOTYPE* parts = FindOrCreatePrototype(kPartsOnly);
  parts->Set("building_type", "nervecenter");
  parts->Set("static_model", "{parts.msh 20} parts_lo.msh");
  building_test::SetGeometry(parts, building_test::BuildingGeometry(-10, 0, {}));
  const FakeModelEngine engine;
  PartsModel model;
  FakeModelEngine::model = &model.root;
  BuildingWorld world;
  KV_REFERENCE r, s, t;
  KV_BUILDING* b = world.Place(1, kPartsOnly, 0.0, 0.0, 1, 0.0f, &r);
  EXPECT_EQ(FakeModelEngine::read, std::vector<std::string>{"mesh/parts.msh"});
  EXPECT_EQ(FakeModelEngine::destroyed, 1);
  const std::vector<const COLLISION_BOX*> boxes = BoxesOf(*b);
  ASSERT_EQ(boxes.size(), 3u);
  // The door zone (-230, -110)..(230, 320) a quarter turned: (x, y) becomes (-y, x).
  EXPECT_EQ(boxes[2]->kind, 2);
  EXPECT_EQ(boxes[2]->min[0], -320.0f);
  EXPECT_EQ(boxes[2]->max[0], 110.0f);
  EXPECT_EQ(boxes[2]->min[1], -230.0f);
  EXPECT_EQ(boxes[2]->max[1], 230.0f);
  // The nerve center's paddock reaches 1000 above its part; the boxes span 528 by 430.
  EXPECT_FLOAT_EQ(b->GetHeight(), 1040.0f);
  EXPECT_FLOAT_EQ(b->GetRadius(), 239.5f);
  EXPECT_EQ(b->_paddock_kind, 11u);
  // The turned paddock's centre (0, 250) on the flat ground, for the building's direction.
  EXPECT_DOUBLE_EQ(b->_paddock_centres[1].x, 0.0);
  EXPECT_DOUBLE_EQ(b->_paddock_centres[1].y, 250.0);
  EXPECT_DOUBLE_EQ(b->_paddock_centres[1].z, 1500.0);

  world.Place(2, kWall, 10000.0, 0.0, 0, 0.0f, &s);
  world.Place(3, kPartsOnly, 20000.0, 0.0, 0, 0.0f, &t, 0);
  EXPECT_EQ(FakeModelEngine::read.size(), 1u) << "read again by a file with boxes or an unbuilt building";
}

// ---------------------------------------------------------------------------------------------
// The placement test of a proxy

TEST_F(BuildingLife, ThePlacementTestLetsTheOwnerStandInTheWay) {
  BuildingWorld world;
  KV_REFERENCE proxyRef, ownerRef, otherRef, farRef;
  auto* proxy = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, 1, &proxyRef));
  proxy->_Model = kWall;
  proxy->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9);
  proxy->OnResolved();
  KV_JITTER* owner = world.Make(OBJECT_TYPE_PLAYER, 9, &ownerRef);
  proxy->_Owner = owner->GetId();
  auto solidAt = [&](KV_JITTER* o, double x) {
    o->SetState(KV_OBJECT_BASE::kResolved);
    o->built_in = 1;
    auto* box = new COLLISION_BOX;
    box->Init(VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 200, 1), true, 0);
    o->body.AddBox(box);
    world.collision.Place(o->body, VECTOR4D(x, 0, 1500, 1));
  };
  solidAt(owner, 0.0);
  EXPECT_EQ(proxy->PlaceOnTerrain(VECTOR4D(0, 0, 0, 1)), RESULT_OK) << "the owner's own avatar";
  EXPECT_FALSE(proxy->IsBuilt());
  EXPECT_EQ(proxy->body.context, &world.collision) << "the body stays placed";
  KV_JITTER* other = world.Make(OBJECT_TYPE_ROVER, 10, &otherRef);
  solidAt(other, 20000.0);
  EXPECT_EQ(proxy->PlaceOnTerrain(VECTOR4D(20000, 0, 0, 1)), ERROR_REGION_OBSTRUCTED);
  // One met only further along the sweep: the test passes.
  KV_JITTER* far = world.Make(OBJECT_TYPE_ROVER, 11, &farRef);
  solidAt(far, 30000.0);
  far->body.position.z = 1500.0 + 310.0;
  world.collision.Place(far->body, far->body.position);
  EXPECT_EQ(proxy->PlaceOnTerrain(VECTOR4D(30000, 0, 0, 1)), RESULT_OK);
}

// ---------------------------------------------------------------------------------------------
// Build

TEST_F(BuildingLife, ABuildTheRegionConfirmsStandsTheBuildingInTheGroundAtAQuarterOfItsHitPoints) {
  BuildingWorld world;
  RecordingServices services;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(1, kWall, 3000.0, 3000.0, 2, 0.0f, &r, 0);
  b->_Corporation = 0;
  world.region()->corporation = 3;
  ASSERT_EQ(b->Build(), RESULT_OK);
  EXPECT_TRUE(b->IsBuilt());
  EXPECT_EQ(b->_Owner, world.region_ref.GetId()) << "a region owner never becomes a ghost id";
  EXPECT_EQ(b->_Corporation, 3);
  EXPECT_EQ(b->buildTimer, 10.0f);
  EXPECT_EQ(b->_HitPoints, 50);
  EXPECT_DOUBLE_EQ(b->_model_position.z, 1505.0 - 300.0) << "settled without the height offset, then sunk";
  EXPECT_NEAR(b->_mask_offset.x, -10.0, 1e-9);
  EXPECT_EQ(Square(world, 3000.0, 3000.0) & 3, 3);
  EXPECT_EQ(b->Build(), ERROR_BUILT);
}

// A kit of the camp's that a rover carries, built where the region places it: it leaves the
// rover's cargo (a holder of a type a build does not expect, logged), and the rover's load with
// it; it stands on the ground alone.
TEST_F(BuildingLife, AKitBuiltFromARoversCargoLeavesTheRover) {
  BuildingWorld world;
  RecordingServices services;
  test_support::LogCapture log;
  KV_REFERENCE r, v;
  KV_BUILDING* b = world.Place(1, kWall, 3000.0, 3000.0, 2, 0.0f, &r, 0);
  auto* rover = dynamic_cast<KV_ROVER*>(world.Make(OBJECT_TYPE_ROVER, 10, &v));
  ASSERT_NE(rover, nullptr);
  rover->SetState(KV_OBJECT_BASE::kResolved);
  rover->_Container = rover->_Owner = world.region()->GetId();
  world.region()->Insert(v);
  ASSERT_EQ(b->MoveTo(KV_JITTER::PLACE{rover->GetId(), false}, KV_JITTER::ENTRY::kAsListed), RESULT_OK);
  ASSERT_EQ(rover->carriedBulk, 1);
  ASSERT_EQ(b->Build(), RESULT_OK);
  EXPECT_TRUE(log.Contains("jitter is in unknown container type"));
  EXPECT_FALSE(rover->containedItems.Contains(b->GetId()));
  EXPECT_EQ(rover->carriedBulk, 0);
  EXPECT_TRUE(world.region()->objects.Contains(b->GetId()));
  EXPECT_EQ(b->PlaceNow(), b->Ground());
  EXPECT_EQ(Square(world, 3000.0, 3000.0) & 3, 3);
}

TEST_F(BuildingLife, ARefusedBuildSpendsAndMarksNothing) {
  // An ordinary camp: building costs transium from its wells.
  BuildingWorld world(0, KV_OBJECT_ID(OBJECT_TYPE_REGION, 77));
  RecordingServices services;
  test_support::LogCapture log;
  FindOrCreatePrototype(kWall)->build_cost = 100;
  KV_REFERENCE r, s, player;
  world.region()->stored_transium = 150;

  // The site is taken: refused with 3 before anything is paid.
  KV_BUILDING* blocker = world.Place(2, kWall, 0.0, 0.0, 0, 0.0f, &s);
  (void)blocker;
  KV_BUILDING* b = world.Place(3, kWall, 0.0, 0.0, 0, 0.0f, &r, 0);
  EXPECT_EQ(b->Build(), ERROR_REGION_OBSTRUCTED);
  EXPECT_EQ(world.region()->stored_transium, 150u);
  EXPECT_FALSE(b->IsBuilt());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"error 3 127"}));
  EXPECT_EQ(Square(world, 0.0, 0.0) & 0x0f, 3) << "marked once, by the standing building";

  // Too little transium: refused with its code, nothing marked.
  b->position = VECTOR4D(10000.0, 0.0, 0.0, 1.0);
  world.region()->stored_transium = 50;
  EXPECT_EQ(b->Build(), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(Square(world, 10000.0, 0.0), 0);
  EXPECT_FALSE(b->IsBuilt());

  // From a player's backpack only a nerve center: 27 before the grid or the stores are touched.
  world.region()->stored_transium = 150;
  KV_JITTER* avatar = world.Make(OBJECT_TYPE_PLAYER, 9, &player);
  avatar->SetState(KV_OBJECT_BASE::kResolved);
  b->_Container = avatar->GetId();
  EXPECT_EQ(b->Build(), ERROR_GENERAL);
  EXPECT_TRUE(log.Contains("ERROR!! only the region's first nerve center can be built from the player's backpack"));
  EXPECT_EQ(Square(world, 10000.0, 0.0), 0);
  EXPECT_EQ(world.region()->stored_transium, 150u);

  // Another player's building names him as a ghost; unknown, the build is refused.
  b->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 55, 2);
  EXPECT_EQ(b->Build(), ERROR_GENERAL);
  EXPECT_EQ(b->_Owner, KV_OBJECT_ID(OBJECT_TYPE_GHOST, 55, 2));
  EXPECT_TRUE(log.Contains(" is unresolved"));
  FindOrCreatePrototype(kWall)->build_cost = 0;
}

// ---------------------------------------------------------------------------------------------
// Construction, repair and dismantling

TEST_F(BuildingLife, ConstructionRisesBlinksAndReaches200HitPointsIn10Seconds) {
  BuildingWorld world;
  RecordingServices services;
  test_support::LogCapture log;
  KV_REFERENCE r, player;
  KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &r, 0);
  ASSERT_EQ(b->Build(), RESULT_OK);
  // The local player operates the camp: he hears and reads that construction is complete.
  world.region()->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9);
  world.Make(OBJECT_TYPE_PLAYER, 9, &player);
  local_player = player;
  b->_clock = 17.0;
  std::vector<uint16_t> hitPoints;
  double highest = 0.0;
  for (int frame = 0; frame < 100; ++frame) {
    b->Update(0.1);
    highest = std::max(highest, b->_alpha);
    if (frame % 10 == 9) hitPoints.push_back(b->_HitPoints);
  }
  // 15 at each whole second of the clock: the tenth frame completes the first second.
  EXPECT_EQ(hitPoints, (std::vector<uint16_t>{65, 80, 95, 110, 125, 140, 155, 170, 185, 200}));
  EXPECT_EQ(b->buildTimer, 0.0f);
  EXPECT_TRUE(log.Contains("building is constructed!"));
  EXPECT_LE(highest, 1.0);
  EXPECT_NEAR(b->_model_position.z, 1505.0, 1e-6) << "risen by its height";
  EXPECT_NEAR(b->position.z, 1505.0, 1e-6);
  EXPECT_EQ(b->_alpha, 0.01);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"voice Comp_16 127", "message Construction complete.\n 1"}));
}

// Three quarters of the largest maximum a message can give, in one second, is more than one step
// of hit points can add: the step is held to the most it can be, and each second still adds it.
TEST_F(BuildingLife, AQuickBuildOfTheMostHitPointsStepsByTheLargestStep) {
  BuildingWorld world;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(1, kQuickWall, 0.0, 0.0, 0, 0.0f, &r, 0);
  ASSERT_EQ(b->Build(), RESULT_OK);
  b->hitPointsMax = 65535;
  b->_HitPoints = 0;
  b->_clock = 0.0;
  b->buildTimer = 1.5f;
  b->Update(1.0);
  EXPECT_EQ(b->_HitPoints, 32767);
}

TEST_F(BuildingLife, TheBlinkNeverPassesOpacityOneAndFallsBackToSevenTenths) {
  BuildingWorld world;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, 10.0f, &r);
  ASSERT_NE(b->actor, nullptr);
  for (int frame = 0; frame < 3000; ++frame) {
    b->buildTimer = 10.0f;
    b->BuildStep(0.001);
    ASSERT_LE(b->_alpha, 1.0);
    ASSERT_LT(b->_alpha_low, 1.0);
  }
}

TEST_F(BuildingLife, RepairCreditAtRateThirtyAndDtFiveHundredths) {
  // A damaged, maintained building repairs 1, 2 and 2 hit points in its first three frames; a well
  // repairs the same whether maintained or not.
  for (bool well : {false, true}) {
    BuildingWorld world;
    KV_REFERENCE r;
    KV_BUILDING* b = world.Place(2, well ? kWell : kWall, 0.0, 0.0, 0, 0.0f, &r);
    b->_HitPoints = 10;
    b->maintained = well ? 0 : 1;
    std::vector<int> gained;
    std::vector<double> credit;
    for (int frame = 0; frame < 3; ++frame) {
      const uint16_t before = b->_HitPoints;
      b->Update(0.05);
      gained.push_back(b->_HitPoints - before);
      credit.push_back(b->_repair_credit);
    }
    EXPECT_EQ(gained, (std::vector<int>{1, 2, 2})) << well;
    EXPECT_EQ(credit, (std::vector<double>{0.5, 1.0, 1.0})) << well;
  }
  // Not maintained: the ordinary rule does not run and the credit stays.
  BuildingWorld world;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(2, kWall, 0.0, 0.0, 0, 0.0f, &r);
  b->_HitPoints = 10;
  b->Update(0.05);
  EXPECT_EQ(b->_HitPoints, 10);
  EXPECT_EQ(b->_repair_credit, 0.0);
}

TEST_F(BuildingLife, DismantlingSinksAndKeepsSinkingUntilTheRegionEndsIt) {
  BuildingWorld world;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, -2.0f, &r);
  const double start = b->_model_position.z;
  for (int frame = 0; frame < 30; ++frame) b->Update(0.25);
  // Sinking at 150 a second for 7.5 s, the timer restarting from -2.0 every 2 seconds.
  EXPECT_NEAR(b->_model_position.z, start - 150.0 * 7.5, 1e-6);
  EXPECT_FLOAT_EQ(b->buildTimer, -0.5f);
  EXPECT_TRUE(b->IsBuilt());
}

// ---------------------------------------------------------------------------------------------
// Relocation

TEST_F(BuildingLife, RelocationMarksTheNewSiteSinksThenRisesThereAndFreesTheOldOne) {
  BuildingWorld world;
  RecordingServices services;
  KV_REFERENCE r, s;
  KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &r);
  b->_HitPoints = 200;
  b->SetPendingPlacement(VECTOR4D(10000.0, 0.0, 0.0, 1.0), 1);
  ASSERT_EQ(b->PlaceProxy(), RESULT_OK);
  EXPECT_EQ(b->buildTimer, -2.0f);
  EXPECT_EQ(b->_relocating, 1);
  EXPECT_EQ(Square(world, 10000.0, 0.0) & 3, 3) << "the new site is held";
  EXPECT_EQ(Square(world, 0.0, 0.0) & 3, 3) << "the old one too, until the move";
  EXPECT_EQ(b->_building_mask.column, GRID::PointToSquare(VECTOR4D(0, 0, 0, 1)).column);

  b->SetConstructed();
  EXPECT_EQ(Square(world, 0.0, 0.0), 0) << "the old footprint is freed";
  EXPECT_EQ(Square(world, 10000.0, 0.0) & 3, 3);
  EXPECT_EQ(b->position.x, 10000.0);
  EXPECT_EQ(b->_direction, 1);
  EXPECT_EQ(b->_relocating, 0);
  EXPECT_EQ(b->buildTimer, 10.0f);
  EXPECT_EQ(b->_HitPoints, 50);
  EXPECT_NEAR(b->_mask_offset.y, 10.0, 1e-9);
  EXPECT_DOUBLE_EQ(b->_model_position.z, 1505.0 - 300.0);

  // A site that is taken is refused with 3 and stays unmarked; the building stays.
  KV_BUILDING* other = world.Place(2, kWall, 20000.0, 0.0, 0, 0.0f, &s);
  (void)other;
  b->buildTimer = 0.0f;
  b->SetPendingPlacement(VECTOR4D(20000.0, 0.0, 0.0, 1.0), 0);
  EXPECT_EQ(b->PlaceProxy(), ERROR_REGION_OBSTRUCTED);
  EXPECT_EQ(Square(world, 20000.0, 0.0) & 0x0f, 3) << "marked once, by the other building";
  EXPECT_EQ(b->_relocating, 0);
  EXPECT_EQ(b->buildTimer, 0.0f);
  EXPECT_EQ(services.calls.back(), "error 3 127");
}

TEST_F(BuildingLife, AnUnpaidRelocationLeavesTheNewSiteFree) {
  BuildingWorld world(0, KV_OBJECT_ID(OBJECT_TYPE_REGION, 77));
  FindOrCreatePrototype(kWall)->build_cost = 100;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &r);
  b->SetPendingPlacement(VECTOR4D(10000.0, 0.0, 0.0, 1.0), 0);
  EXPECT_EQ(b->PlaceProxy(), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(Square(world, 10000.0, 0.0), 0);
  EXPECT_EQ(b->_relocating, 0);
  FindOrCreatePrototype(kWall)->build_cost = 0;
}

// ---------------------------------------------------------------------------------------------
// Destruction and the dismantled form

TEST_F(BuildingLife, FinishDismantleFreesTheFootprintWithTheCentreCorrectedAndReleasesTheStore) {
  BuildingWorld world;
  test_support::LogCapture log;
  KV_REFERENCE r;
  KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &r);
  b->_transium = 300;
  std::vector<KV_REFERENCE> stored(3);
  for (uint32_t i = 0; i < 3; ++i) {
    KV_JITTER* item = world.Make(OBJECT_TYPE_GEAR, 100 + i, &stored[i]);
    item->_Model = kBuildingLifecycleGearModel;
    item->SetState(KV_OBJECT_BASE::kResolved);
    b->_contents.Insert(stored[i]);
  }
  b->_building_mask.column += 1;  // a wrong centre square
  b->FinishDismantle(0);
  EXPECT_TRUE(log.Contains(" mask had incorrect center grid square.  CORRECTING..."));
  EXPECT_EQ(Square(world, 0.0, 0.0), 0);
  EXPECT_FALSE(log.Contains("removing build mask failed"));
  EXPECT_FALSE(b->IsBuilt());
  EXPECT_EQ(b->buildTimer, 0.0f);
  EXPECT_EQ(b->_Owner, world.region_ref.GetId());
  EXPECT_DOUBLE_EQ(b->position.z, 1500.0);
  EXPECT_EQ(b->_transium, 0u);
  EXPECT_EQ(b->GetTransium(), 0);
  EXPECT_TRUE(b->_contents.IsEmpty());
  for (const KV_REFERENCE& item : stored) {
    EXPECT_TRUE(world.region()->objects.Contains(item.GetId()));
    EXPECT_EQ(AsJitter(item)->_Owner, b->GetId());
    EXPECT_DOUBLE_EQ(AsJitter(item)->position.z, 1505.0 + 300.0) << "on top of the standing building";
  }
}

TEST_F(BuildingLife, ADismantledTurretKeepsItsWeaponAndReleasesTheModifier) {
  BuildingWorld world;
  KV_REFERENCE r, w, m;
  KV_BUILDING* turret = world.Place(1, kTurret, 0.0, 0.0, 0, 0.0f, &r);
  KV_JITTER* weapon = world.Make(OBJECT_TYPE_WEAPON, 50, &w);
  KV_JITTER* modifier = world.Make(OBJECT_TYPE_MODIFIER, 51, &m);
  for (KV_JITTER* o : {weapon, modifier}) {
    o->_Model = kBuildingLifecycleGearModel;
    o->SetState(KV_OBJECT_BASE::kResolved);
  }
  weapon->GetContentSet()->Insert(m);
  turret->_embedded.Insert(w);
  turret->FinishDismantle(0);
  EXPECT_TRUE(turret->_embedded.Contains(weapon->GetId()));
  EXPECT_EQ(weapon->_Owner, world.region_ref.GetId());
  EXPECT_FALSE(weapon->GetContentSet()->Contains(modifier->GetId()));
  EXPECT_EQ(modifier->_Owner, turret->GetId());
  EXPECT_TRUE(world.region()->objects.Contains(modifier->GetId()));
}

TEST_F(BuildingLife, TheNerveCenterRoleGoesToAnotherBuiltNerveCenterOrToNone) {
  BuildingWorld world;
  test_support::LogCapture log;
  KV_REFERENCE a, b;
  KV_BUILDING* first = world.Place(1, kNerve, 0.0, 0.0, 0, 0.0f, &a);
  KV_BUILDING* second = world.Place(2, kNerve, 20000.0, 0.0, 0, 0.0f, &b);
  second->_HitPoints = 400;
  first->_HitPoints = 400;
  ASSERT_EQ(world.region()->nerve_center.Get(), first);
  first->FinishDismantle(0);
  EXPECT_TRUE(log.Contains("dismantled main nerve center.  looking for another one."));
  EXPECT_TRUE(log.Contains("found one!"));
  EXPECT_EQ(world.region()->nerve_center.Get(), second);
  EXPECT_DOUBLE_EQ(world.region()->nerve_center_entry.x, second->_paddock_centres[0].x + second->_model_position.x);
  second->FinishDismantle(0);
  EXPECT_TRUE(log.Contains("didn't find one!"));
  EXPECT_FALSE(world.region()->nerve_center);
  EXPECT_EQ(world.region()->nerve_center_entry.x, 0.0);
  EXPECT_EQ(world.region()->nerve_center_entry.w, 1.0);
}

TEST_F(BuildingLife, ADismantledTripMineBecomesAGearWithItsNumber) {
  BuildingWorld world;
  KV_REFERENCE r;
  KV_BUILDING* mine = world.Place(33, KV_BUILDING::kTripMineModel, 4000.0, -4000.0, 0, 0.0f, &r);
  mine->FinishDismantle(0);
  EXPECT_TRUE(world.context.removal_set.Contains(mine->GetId()));
  KV_REFERENCE gear = world.dictionary.Find(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 33));
  KV_JITTER* g = AsJitter(gear);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->_Model, KV_BUILDING::kTripMineModel);
  EXPECT_EQ(g->_HitPoints, 1);
  EXPECT_DOUBLE_EQ(g->position.z, 1500.0);
  EXPECT_EQ(g->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_TRUE(world.region()->objects.Contains(g->GetId()));
}

TEST_F(BuildingLife, DestroyTellsOnlyTheOwnerAndLeavesTheOldModelToExpire) {
  for (bool own : {true, false}) {
    BuildingWorld world;
    RecordingServices services;
    test_support::LogCapture log;
    KV_REFERENCE r, player;
    PROTOTYPE* p = FindOrCreatePrototype(kWall);
    p->Set("fx_boom", "boom");
    KV_BUILDING* b = world.Place(1, kWall, 0.0, 0.0, 0, 0.0f, &r);
    world.Make(OBJECT_TYPE_PLAYER, 9, &player);
    local_player = player;
    b->_Owner = own ? player.GetId() : KV_OBJECT_ID(OBJECT_TYPE_GHOST, 10);
    ACTOR_BASE* actor = b->actor;
    ASSERT_NE(actor, nullptr);
    b->Destroy();
    EXPECT_TRUE(log.Contains(" reporting: i have been destroyed!"));
    ASSERT_FALSE(world.scene.effects.empty());
    EXPECT_EQ(world.scene.effects.back()->name, "boom");
    EXPECT_EQ(b->actor == actor, false) << "the old model is the scene's now";
    EXPECT_EQ(services.calls.empty(), !own);
    if (own) {
      EXPECT_EQ(services.calls, (std::vector<std::string>{"voice Comp_42 2", "message Building destroyed.\n 1"}));
    }
    EXPECT_EQ(Square(world, 0.0, 0.0), 0);
    delete actor;
    p->Set("fx_boom", "");
  }
}

}  // namespace
