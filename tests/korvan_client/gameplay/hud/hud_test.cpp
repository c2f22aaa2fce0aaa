// The HUD over the 3D view: the radar's states, grid and blips, the markers' choice and place,
// the labels' names and bars, the 3D overlays' lines, the playfield's cursor for unit orders and
// the pointer modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvan_client/app/game_states.h"
#include "korvan_client/gameplay/hud_markers.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "gui/event_routing.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/gameplay/hud/radar.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/weapon.h"
#include "gui/gui_state.h"
#include "gui/window.h"
#include "korvan_shared/region.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/recording_link.h"
#include "shared_kernel/named_object_registry.h"

namespace {

// ---- a dictionary of playfield objects ----

struct Objects {
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  Objects() {
    factory.Register(OBJECT_TYPE_PLAYER, []() -> KV_OBJECT_BASE* { return new KV_PLAYER; });
    factory.Register(OBJECT_TYPE_BUILDING, []() -> KV_OBJECT_BASE* { return new KV_BUILDING; });
    factory.Register(OBJECT_TYPE_ROVER, []() -> KV_OBJECT_BASE* { return new KV_ROVER; });
    factory.Register(OBJECT_TYPE_GHOST, []() -> KV_OBJECT_BASE* { return new KV_GHOST; });
    factory.Register(OBJECT_TYPE_REGION, []() -> KV_OBJECT_BASE* { return new KV_REGION; });
    factory.Register(OBJECT_TYPE_WEAPON, []() -> KV_OBJECT_BASE* { return new KV_WEAPON; });
    for (uint16_t type : {OBJECT_TYPE_MODIFIER, OBJECT_TYPE_ARMOR, OBJECT_TYPE_PROJECTILE,
                          OBJECT_TYPE_TRANSIUM, OBJECT_TYPE_ROCK})
      factory.Register(type, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
  }
  uint32_t next = 100;
  std::vector<KV_REFERENCE> kept;
  template <typename T = KV_JITTER>
  T* Make(uint16_t type, double x, double y, uint8_t corporation, const KV_OBJECT_ID& owner) {
    KV_REFERENCE r = dictionary.FindOrCreate(KV_OBJECT_ID(type, next++));
    r->SetState(KV_OBJECT_BASE::kResolved);
    kept.push_back(r);
    auto* object = dynamic_cast<T*>(r.Get());
    object->position = VECTOR4D(x, y, 0.0, 1.0);
    object->_Corporation = corporation;
    object->_Owner = owner;
    object->built_in = 1;
    return object;
  }
};

// ---- the radar ----

struct LINE {
  float colour[3];
  std::vector<float> points;
};
struct TRIANGLES {
  uint32_t colour;
  std::vector<float> points;
  std::vector<int32_t> indices;
};

class RECORDER : public RADAR_CANVAS {
 public:
  void SetDepthState(int32_t state) override { depth.push_back(state); }
  void ResetWorldTransform() override { ++resets; }
  void Polyline(const float colour[3], const std::vector<float>& points) override {
    lines.push_back(LINE{{colour[0], colour[1], colour[2]}, points});
  }
  void Triangles(uint32_t colour, const std::vector<float>& points, const std::vector<int32_t>& indices) override {
    triangles.push_back(TRIANGLES{colour, points, indices});
  }
  // Grid lines (yellow) and sweep lines (white, two points).
  int Grid() const {
    int n = 0;
    for (const LINE& l : lines) n += l.colour[0] == 1 && l.colour[1] == 1 && l.colour[2] == 0;
    return n;
  }
  int Sweeps() const {
    int n = 0;
    for (const LINE& l : lines) n += l.colour[2] == 1 && l.points.size() == 6;
    return n;
  }
  void Clear() {
    lines.clear();
    triangles.clear();
    depth.clear();
  }
  std::vector<int32_t> depth;
  int resets = 0;
  std::vector<LINE> lines;
  std::vector<TRIANGLES> triangles;
};

TEST(Radar, CycleModeGoesOffNormalLargeOffAndTheSwitchesKeepTheModeValues) {
  RADAR radar;
  EXPECT_FALSE(radar.enabled);
  EXPECT_EQ(radar.cell_size, 1500);
  EXPECT_EQ(radar.build_up, 0);
  struct STEP {
    bool enabled;
    int32_t cells, distance, lift, build_up;
    float side;
  };
  const STEP steps[] = {{true, 12, 666, 40, 12, 0.2f}, {true, 24, 350, 100, 24, 0.0f}, {false, 24, 350, 100, 24, 0.0f},
                        {true, 12, 666, 40, 12, 0.2f}};
  for (const STEP& step : steps) {
    radar.CycleMode();
    EXPECT_EQ(radar.enabled, step.enabled);
    EXPECT_EQ(radar.cells, step.cells);
    EXPECT_EQ(radar.distance, step.distance);
    EXPECT_EQ(radar.lift, step.lift);
    EXPECT_EQ(radar.build_up, step.build_up);
    EXPECT_FLOAT_EQ(radar.side_angle, step.side);
  }
  // Large, then off: switching on again keeps the large values and builds up over 24.
  radar.CycleMode();
  radar.CycleMode();
  radar.build_up = 3;
  radar.SetEnabled(true);
  EXPECT_TRUE(radar.enabled);
  EXPECT_EQ(radar.cells, 24);
  EXPECT_EQ(radar.build_up, 24);
  radar.build_up = 3;
  radar.SetEnabled(true);
  EXPECT_EQ(radar.build_up, 3) << "no change, no new build-up";
  // Reset while off leaves it off with the normal values.
  radar.SetEnabled(false);
  radar.Reset();
  EXPECT_FALSE(radar.enabled);
  EXPECT_EQ(radar.cells, 12);
  EXPECT_EQ(radar.build_up, 12);
}

TEST(Radar, StepRangeClimbsBy300AndWrapsFromAbove4000To700) {
  RADAR radar;
  std::vector<int32_t> sizes;
  for (int i = 0; i < 16; ++i) sizes.push_back(radar.StepRange());
  EXPECT_EQ(sizes, (std::vector<int32_t>{1800, 2100, 2400, 2700, 3000, 3300, 3600, 3900, 700, 1000, 1300, 1600, 1900,
                                         2200, 2500, 2800}));
  radar.cell_size = 3700;
  EXPECT_EQ(radar.StepRange(), 4000);
  EXPECT_EQ(radar.StepRange(), 700);
  radar.CycleMode();
  radar.Reset();
  EXPECT_EQ(radar.cell_size, 700) << "modes and resets keep the cell size";
}

TEST(Radar, TheGridBuildsUpOneRowAndColumnAFrameWithSweepLines) {
  for (const int cells : {12, 24}) {
    RADAR radar;
    radar.CycleMode();
    if (cells == 24) radar.CycleMode();
    RECORDER canvas;
    const double p[3] = {0, 0, 0};
    for (int frame = 1; frame <= cells + 1; ++frame) {
      canvas.Clear();
      radar.Draw(canvas, p, 0.0, 0.0, nullptr, 0, {}, {});
      const int strips = std::min(frame, cells + 1);
      EXPECT_EQ(canvas.Grid(), 2 * strips) << cells << " cells, frame " << frame;
      EXPECT_EQ(canvas.Sweeps(), frame <= cells ? 2 : 0) << cells << " cells, frame " << frame;
      for (const LINE& line : canvas.lines) {
        if (line.colour[2] == 0) {
          EXPECT_EQ(line.points.size(), 3u * (cells + 1)) << "every strip has all its samples";
        }
      }
    }
    EXPECT_EQ(canvas.depth, (std::vector<int32_t>{0, 3})) << "in front of the scene, then back";
    EXPECT_EQ(radar.build_up, 0);
  }
}

TEST(Radar, GridVerticesAndSweepLinesFollowTheHeadingAndPitchWorkedByHand) {
  RADAR radar;
  radar.CycleMode();
  RECORDER canvas;
  const double p[3] = {1000, 2000, 50};
  radar.Draw(canvas, p, 0.0, 0.5, nullptr, 0, {}, {});
  // A = 666 cos 0.2, D = 666 sin 0.2, G = 666 sin(-0.5); no height map: t = -666.6.
  const double a = 652.7243, d = 132.3138, g = -319.2961;
  const LINE& row = canvas.lines[0];
  EXPECT_NEAR(row.points[0], 1000 + a - 60, 0.01);
  EXPECT_NEAR(row.points[1], 2000 + d - 60, 0.01);
  EXPECT_NEAR(row.points[2], 50 + g + 40 - 3.333, 0.01);
  EXPECT_NEAR(row.points[3], 1000 + a - 50, 0.01) << "the next sample, 10 along x";
  // The first sweep line: from the emitter (no pitch term) to where row 1 appears.
  const LINE& sweep = canvas.lines[2];
  EXPECT_NEAR(sweep.points[0], 1000 + a, 0.01);
  EXPECT_NEAR(sweep.points[2], 50 + 40 + 200, 0.01);
  EXPECT_NEAR(sweep.points[3], 1000 + a + 10 * (1 - 6), 0.01);
  EXPECT_NEAR(sweep.points[4], 2000 + d - 60, 0.01);
  EXPECT_NEAR(sweep.points[5], 50 + g + 40, 0.01);
}

TEST(Radar, BlipsReachTheGridEdgeAndTakeTheirColoursAndShapes) {
  Objects world;
  const KV_OBJECT_ID me(1, 1), them(1, 2);
  RADAR radar;
  radar.CycleMode();
  radar.build_up = 0;
  const double p[3] = {0, 0, 0};
  struct CASE {
    uint16_t type;
    double x;
    uint8_t corporation;
    uint8_t built;
    bool projectile;
    size_t triangles, stalks;
    uint32_t colour;
  };
  const CASE cases[] = {
      {3, -9000, 1, 1, false, 1, 0, 0x009900},    // at the edge: drawn, own corporation green
      {3, 9001, 1, 1, false, 0, 0, 0},            // one past it: not drawn
      {3, 500, 2, 1, false, 1, 0, 0xFF0000},      // another corporation: red
      {15, 500, 2, 1, false, 0, 1, 0xFFFFFF},     // a rock stays white
      {12, 500, 1, 1, false, 1, 0, 0xFFFFFF},     // a ghost: white cone
      {2, 500, 1, 0, false, 0, 0, 0},             // unbuilt in the region: no marker
      {11, 500, 1, 0, true, 1, 0, 0xFF0000},      // a projectile in flight, built or not
      {4, 500, 1, 1, false, 0, 0, 0},             // an item: no marker
      {14, 500, 1, 1, false, 0, 0, 0},            // transium: no marker
  };
  for (const CASE& c : cases) {
    KV_JITTER* object = world.Make(c.type, c.x, 100, c.corporation, them);
    object->built_in = c.built;
    RECORDER canvas;
    const std::vector<KV_JITTER*> one{object}, none;
    radar.Draw(canvas, p, 0.0, 0.0, nullptr, 1, c.projectile ? none : one, c.projectile ? one : none);
    const size_t stalks = canvas.lines.size() - static_cast<size_t>(canvas.Grid());
    EXPECT_EQ(canvas.triangles.size(), c.triangles) << c.type << " at " << c.x;
    EXPECT_EQ(stalks, c.stalks) << c.type << " at " << c.x;
    if (!canvas.triangles.empty()) {
      EXPECT_EQ(canvas.triangles[0].colour, c.colour) << c.type;
    }
  }
  (void)me;
}

TEST(Radar, MarkerShapesStandOnTheObjectsPlace) {
  RADAR radar;
  radar.CycleMode();
  RECORDER canvas;
  const double b[3] = {100, 200, 10};
  const float green[3] = {0, 0.6f, 0};
  radar.DrawCone(canvas, b, green, 1, 2, 3, 3.0f);
  radar.DrawCross(canvas, b, green, 1, 2, 3, 2.2f);
  ASSERT_EQ(canvas.triangles.size(), 2u);
  const TRIANGLES& cone = canvas.triangles[0];
  EXPECT_EQ(cone.indices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 2, 1, 3, 5, 4}));
  // Vertex 1 is the point at the object's place: X = A + B.x, Y = D + B.y, Z0 = B.z + G + lift.
  EXPECT_FLOAT_EQ(cone.points[3], 101);
  EXPECT_FLOAT_EQ(cone.points[4], 202);
  EXPECT_FLOAT_EQ(cone.points[5], 10 + 3 + 40);
  EXPECT_FLOAT_EQ(cone.points[2], 10 + 3 + 40 + 6) << "the cone's top is 2s higher";
  EXPECT_EQ(cone.colour, 0x009900u);
  EXPECT_EQ(canvas.triangles[1].indices.size(), 24u);
  EXPECT_EQ(canvas.triangles[1].points.size(), 24u);
}

TEST(Radar, WithoutALocalPlayerOrARegionItDrawsNothing) {
  SIMULATION::local_player = KV_REFERENCE();
  SIMULATION::current_region = KV_REFERENCE();
  RADAR radar;
  radar.CycleMode();
  radar.Draw();
  EXPECT_EQ(radar.build_up, 12) << "no frame was drawn";
}

// ---- the markers ----

struct MarkerWorld : ::testing::Test {
  Objects world;
  KV_PLAYER* me = world.Make<KV_PLAYER>(1, 0, 0, 1, KV_OBJECT_ID());
  KV_OBJECT_ID mine = me->GetId();
  KV_OBJECT_ID theirs{1, 77};
  MARKER_CONTEXT context{me, false, false, true, true};
  KV_BUILDING* Building(uint8_t kind, double x, uint8_t corporation, const KV_OBJECT_ID& owner) {
    auto* b = world.Make<KV_BUILDING>(2, x, 0, corporation, owner);
    b->_building_type = kind;
    return b;
  }
};

TEST_F(MarkerWorld, HostileMarkersAreTurretsAndNearUnitsOutsideTheOwnCamp) {
  auto choose = [&](KV_JITTER* object, bool selected = false) { return ChooseMarker(*object, context, selected); };
  EXPECT_FALSE(choose(Building(BUILDING_WALL, 100, 2, theirs)).shown) << "a hostile wall";
  MARKER_CHOICE turret = choose(Building(BUILDING_TURRET, 100, 2, theirs));
  EXPECT_TRUE(turret.shown);
  EXPECT_EQ(turret.group, kMarkerHostile);
  EXPECT_EQ(turret.offset, kMarkerBuilding);
  EXPECT_TRUE(choose(Building(BUILDING_CHAOS_TURRET, 100, 2, theirs)).shown);
  // 30,000 away: none; 20,000 away: a rover marker.
  EXPECT_FALSE(choose(world.Make(3, 30000, 0, 2, theirs)).shown);
  MARKER_CHOICE near = choose(world.Make(3, 20000, 0, 2, theirs));
  EXPECT_TRUE(near.shown);
  EXPECT_EQ(near.offset, kMarkerRover);
  // The estimate: 20,000 on x and 10,000 on y is 25,000, not nearer than the limit.
  EXPECT_FALSE(choose(world.Make(3, 20000, 10000, 2, theirs)).shown);
  context.own_camp = true;
  EXPECT_TRUE(choose(world.Make(3, 30000, 0, 2, theirs)).shown) << "in the own camp every distance";
  context.show_enemy = false;
  EXPECT_FALSE(choose(world.Make(3, 100, 0, 2, theirs)).shown);
}

TEST_F(MarkerWorld, AlliedAndOwnMarkersByGroupSelectionAndHoldingFire) {
  auto choose = [&](KV_JITTER* object, bool selected = false) { return ChooseMarker(*object, context, selected); };
  // Another player of the same corporation: always for his avatar, near only for his units.
  MARKER_CHOICE ghost = choose(world.Make(12, 30000, 0, 1, theirs));
  EXPECT_TRUE(ghost.shown);
  EXPECT_EQ(ghost.group, kMarkerAllied);
  EXPECT_EQ(ghost.offset, kMarkerAvatar);
  EXPECT_FALSE(choose(world.Make(3, 30000, 0, 1, theirs)).shown);
  // The player's own.
  KV_ROVER* rover = world.Make<KV_ROVER>(3, 100, 0, 1, mine);
  EXPECT_EQ(choose(rover).group, kMarkerOwn);
  EXPECT_EQ(choose(rover, true).group, kMarkerOwnSelected);
  rover->order = 10;
  EXPECT_EQ(choose(rover).offset, kMarkerHoldingFire);
  rover->order = 0;
  rover->_cease_fire = 1.0f;
  EXPECT_EQ(choose(rover).offset, kMarkerHoldingFire);
  KV_BUILDING* silo = Building(BUILDING_TRANSIUM_SILO, 100, 1, mine);
  EXPECT_FALSE(choose(silo).shown) << "a building needs its selected mark";
  silo->_cease_fire = 1.0f;
  EXPECT_EQ(choose(silo, true).offset, kMarkerBuilding) << "holding fire needs a weapon";
  context.special_region = true;
  EXPECT_EQ(choose(silo, true).group, kMarkerAllied);
  context.show_ally = false;
  EXPECT_FALSE(choose(rover).shown);
}

TEST_F(MarkerWorld, TheCursorWithAnOwnRoverSelectedAttacksFollowsPicksUpOrMoves) {
  const struct {
    KV_JITTER* picked;
    bool pick;
    int cursor;
    bool marker;
  } cases[] = {
      {world.Make(3, 100, 0, 2, theirs), true, 29, false},        // a hostile rover: attack
      {world.Make(3, 100, 0, 1, mine), true, 0, true},            // an own rover: follow it
      {world.Make(3, 100, 0, 1, theirs), true, 0, true},          // an ally's rover
      {world.Make(4, 100, 0, 1, KV_OBJECT_ID()), true, 30, false},  // a weapon: pick it up
      {world.Make(6, 100, 0, 1, KV_OBJECT_ID()), true, 30, false},  // armor
      {world.Make(5, 100, 0, 1, KV_OBJECT_ID()), true, 13, true},   // a modifier does not count
      {Building(BUILDING_WALL, 100, 1, mine), true, 13, false},   // a building: no ground marker
      {nullptr, true, 13, true},                                  // the ground
      {nullptr, false, 13, true},
  };
  for (const auto& c : cases) {
    const POINTER_CURSOR choice = FreeModeCursor(true, c.pick, c.picked, me, false, false);
    EXPECT_EQ(choice.cursor, c.cursor) << (c.picked ? c.picked->GetId().GetType() : 0);
    EXPECT_EQ(choice.ground_marker, c.marker) << (c.picked ? c.picked->GetId().GetType() : 0);
  }
  // Without a rover: the selector with the free pointer or the attack key, the out-of-camp cursor
  // outside another corporation's perimeter, else the mouse-look cursor.
  KV_JITTER* hostile = world.Make(3, 100, 0, 2, theirs);
  EXPECT_EQ(FreeModeCursor(false, true, hostile, me, true, true).cursor, 0);
  EXPECT_EQ(FreeModeCursor(false, true, hostile, me, false, true).cursor, 33);
  EXPECT_EQ(FreeModeCursor(false, true, hostile, me, false, false).cursor, 1);
  EXPECT_FALSE(FreeModeCursor(false, false, nullptr, me, false, false).ground_marker);
}

TEST(MarkerPlace, FirstPersonRowAgainstFollowingMarkersAndEdgeArrows) {
  const RECT view{0, 0, 640, 360};
  struct CASE {
    int32_t x, y;
    bool behind;
    int mode;
    int32_t group;
    MARKER_PLACE place;
  };
  const CASE cases[] = {
      // First person: the row at the top, whatever the height.
      {300, 200, false, kViewFirstPerson, kMarkerOwn, {true, 295, 3, 119, 0, 11, 16}},
      {300, 5, false, kViewFirstPerson, kMarkerAllied, {true, 295, 3, 65, 0, 11, 16}},
      // Other views follow the object, 25 above it.
      {300, 200, false, kViewCamp, kMarkerOwn, {true, 295, 175, 119, 0, 11, 16}},
      // Too high: the up arrow; too low: the down arrow (groups without a holding-fire image 11 left).
      {300, 40, false, kViewCamp, kMarkerOwn, {true, 296, 30, 158, 2, 9, 6}},
      {300, 40, false, kViewCamp, kMarkerHostile, {true, 296, 30, 39, 8 - 6, 9, 6}},
      {300, 350, false, kViewCamp, kMarkerAllied, {true, 296, 328, 93, 8, 9, 6}},
      // Off to the sides: the left and right arrows.
      {2, 200, false, kViewCamp, kMarkerOwn, {true, 3, 175, 152, 0, 6, 16}},
      {639, 200, false, kViewCamp, kMarkerOwn, {true, 632, 175, 167, 0, 6, 16}},
      {2, 200, false, kViewFirstPerson, kMarkerAllied, {true, 3, 3, 87, 0, 6, 16}},
      // Behind the camera: nothing.
      {300, 200, true, kViewFirstPerson, kMarkerOwn, {}},
  };
  for (const CASE& c : cases) {
    const MARKER_PLACE got = PlaceMarker(c.x, c.y, c.behind, view, c.mode, c.group, 11);
    const std::string where = std::to_string(c.x) + "," + std::to_string(c.y) + " mode " + std::to_string(c.mode);
    EXPECT_EQ(got.drawn, c.place.drawn) << where;
    if (!got.drawn) continue;
    EXPECT_EQ(got.x, c.place.x) << where;
    EXPECT_EQ(got.y, c.place.y) << where;
    EXPECT_EQ(got.source_x, c.place.source_x) << where;
    EXPECT_EQ(got.source_y, c.place.source_y) << where;
    EXPECT_EQ(got.width, c.place.width) << where;
    EXPECT_EQ(got.height, c.place.height) << where;
  }
}

// ---- the labels ----

class NAMED : public KV_JITTER {
 public:
  explicit NAMED(const char* name, uint8_t built = 1) : name_(name) { built_in = built; }
  void GetName(std::string& name) override { name = name_; }

 private:
  std::string name_;
};

TEST(Label, DecoysShowWhatTheyPretendInAnotherCorporationsCampAndUnbuiltObjectsAreJitters) {
  struct CASE {
    const char* name;
    bool foreign;
    uint8_t built;
    const char* shown;
  };
  const CASE cases[] = {{"Decoy Wall", true, 1, "Hardened Wall"},  {"Decoy Silo", true, 1, "Tranisum Silo"},
                        {"Decoy Wall", false, 1, "Decoy Wall"},    {"Decoy Silo", false, 1, "Decoy Silo"},
                        {"Laser Turret", true, 0, "Laser Turret jitter"}, {"Decoy Wall", true, 0, "Hardened Wall jitter"}};
  for (const CASE& c : cases) {
    NAMED object(c.name, c.built);
    EXPECT_EQ(LabelName(object, c.foreign), c.shown);
  }
}

TEST(Label, HealthBarColoursAndLengths) {
  EXPECT_EQ(HealthColour(1.0), 0x00C800u);
  EXPECT_EQ(HealthColour(0.6667), 0x00C800u);
  EXPECT_EQ(HealthColour(0.6665), 0xC8C800u);
  EXPECT_EQ(HealthColour(0.3333), 0xC8C800u);
  EXPECT_EQ(HealthColour(0.3332), 0xCF0000u);
  EXPECT_EQ(HealthBarLength(150, 100), 64) << "more hit points than the maximum: a full bar";
  EXPECT_EQ(HealthBarLength(50, 100), 32);
  EXPECT_EQ(HealthBarLength(50, 0), 0) << "no maximum: an empty bar";
}

TEST_F(MarkerWorld, LabelAndHoverColoursByOwnerAndCorporation) {
  float hover[3];
  KV_JITTER* own = world.Make(3, 0, 0, 1, mine);
  KV_JITTER* ally = world.Make(3, 0, 0, 1, theirs);
  KV_JITTER* enemy = world.Make(3, 0, 0, 2, theirs);
  KV_JITTER* item = world.Make(4, 0, 0, 2, theirs);
  EXPECT_EQ(LabelColour(*own, me), 0x00FF00u);
  EXPECT_EQ(LabelColour(*ally, me), 0x0000FFu);
  EXPECT_EQ(LabelColour(*enemy, me), 0xFF0000u);
  EXPECT_EQ(LabelColour(*item, me), 0x00FF00u);
  enemy->built_in = 0;
  EXPECT_EQ(LabelColour(*enemy, me), 0x00FF00u) << "an unbuilt object";
  HoverColour(*ally, me, hover);
  EXPECT_FLOAT_EQ(hover[2], 0.71875f);
  enemy->built_in = 1;
  HoverColour(*enemy, me, hover);
  EXPECT_FLOAT_EQ(hover[0], 0.71875f);
  HoverColour(*item, me, hover);
  EXPECT_FLOAT_EQ(hover[1], 0.9453125f);
}

// ---- the 3D overlays ----

class LINES : public OVERLAY_CANVAS {
 public:
  void Lines(const float colour[3], const float* points, int32_t line_count) override {
    colours.push_back({colour[0], colour[1], colour[2]});
    lines.insert(lines.end(), points, points + 6 * line_count);
  }
  bool FullScreen() override { return full_screen; }
  double GroundHeight(double, double) override { return 1000.0; }
  bool full_screen = true;
  std::vector<std::vector<float>> colours;
  std::vector<float> lines;
};

TEST(Overlays, BracketBoxesOnlyInFullScreenRingsAndThePointerMarkerAlways) {
  LINES windowed;
  windowed.full_screen = false;
  const float minimum[3] = {0, 0, 0}, maximum[3] = {50, 100, 200}, red[3] = {1, 0, 0};
  DrawBracketBox(windowed, minimum, maximum, red);
  EXPECT_TRUE(windowed.lines.empty());
  DrawGroundRing(windowed, 0, 0, 2.0, red, 10.0);
  DrawCursorMarker(windowed, 0, 0, 0);
  EXPECT_EQ(windowed.lines.size(), 6u * (20 + 8));

  LINES full;
  DrawBracketBox(full, minimum, maximum, red);
  ASSERT_EQ(full.lines.size(), 6u * 24);
  // From corner (0, 0, 0): a fifth of each edge toward x, y and z.
  EXPECT_EQ(std::vector<float>(full.lines.begin(), full.lines.begin() + 18),
            (std::vector<float>{0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 40}));
}

TEST(Overlays, GroundRingsCircleTheCentreOnTheGroundAndThePointerMarkerIsAnUpsideDownPyramid) {
  LINES canvas;
  const float green[3] = {0, 1, 0};
  DrawGroundRing(canvas, 100, 200, 2.5, green, 10.0);
  ASSERT_EQ(canvas.lines.size(), 6u * 20);
  // Point 0 at angle 0: (x, y + 250); point 5 at π/2: (x + 250, y); lifted 10 over the ground.
  EXPECT_NEAR(canvas.lines[0], 100, 1e-3);
  EXPECT_NEAR(canvas.lines[1], 450, 1e-3);
  EXPECT_NEAR(canvas.lines[2], 1010, 1e-3);
  EXPECT_NEAR(canvas.lines[6 * 5], 350, 1e-3);
  EXPECT_NEAR(canvas.lines[6 * 5 + 1], 200, 1e-3);
  // The last line closes the ring back to point 0.
  EXPECT_NEAR(canvas.lines[6 * 19 + 3], 100, 1e-3);
  EXPECT_NEAR(canvas.lines[6 * 19 + 4], 450, 1e-3);
  LINES marker;
  DrawCursorMarker(marker, 0, 0, 0);
  ASSERT_EQ(marker.lines.size(), 6u * 8);
  EXPECT_EQ(std::vector<float>(marker.lines.begin() + 24, marker.lines.begin() + 30),
            (std::vector<float>{-50, -50, 150, 0, 0, 0})) << "a corner joined to the point itself";
  EXPECT_EQ(marker.colours[0], (std::vector<float>{0, 1, 0}));
}

// ---- the playfield's cursor for unit orders ----

TEST(PlayfieldCursor, TheOrderTargetCursorByCommandStateRewritesTheAttackStates) {
  struct CASE {
    int32_t state;
    bool pick;
    uint16_t type;
    bool hostile, own;
    int cursor;
    int32_t state_after;
  };
  const CASE cases[] = {
      {1, true, 0, false, false, 16, 1},   {10, false, 0, false, false, 17, 10}, {2, true, 0, false, false, 18, 2},
      {11, false, 0, false, false, 19, 11}, {3, true, 0, false, false, 20, 3},   {12, false, 0, false, false, 21, 12},
      {4, true, 0, false, false, 22, 4},   {13, false, 0, false, false, 23, 13}, {5, true, 0, false, false, 24, 5},
      {14, false, 0, false, false, 25, 14}, {6, true, 3, true, false, 29, 6},    {6, true, 3, false, false, 15, 6},
      {7, true, 3, true, false, 14, 7},    {7, true, 3, false, true, 15, 7},
      // The attack states follow the target.
      {8, true, 0, false, false, 28, 9},   {9, true, 1, true, false, 27, 8},     {9, true, 1, false, false, 28, 8},
      {8, true, 2, false, true, 28, 9},    {8, true, 2, true, false, 27, 9},     {9, true, 3, false, true, 26, 8},
      {9, true, 3, true, false, 27, 8},    {8, true, 4, false, false, -1, 8},    {8, false, 0, false, false, -1, 8},
      {0, true, 0, false, false, -1, 0},
  };
  for (const CASE& c : cases) {
    int32_t state = c.state;
    EXPECT_EQ(OrderCursor(&state, c.pick, c.type, c.hostile, c.own), c.cursor) << "state " << c.state << " type "
                                                                              << c.type;
    EXPECT_EQ(state, c.state_after) << "state " << c.state << " type " << c.type;
  }
}

TEST(PlayfieldPointer, SetFreePointerTakesItsArgumentOnlyInThePlayfieldViews) {
  if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
  const int saved_mode = current_view_mode;
  free_pointer = true;
  for (const int mode : {kViewWorldMap, kViewInventory, kViewMarket, kViewHelp, kViewFirstPersonHelp}) {
    current_view_mode = mode;
    SetFreePointer(false);
    EXPECT_TRUE(free_pointer) << "view mode " << mode << " leaves the pointer free";
  }
  for (const int mode : {kViewFirstPerson, kViewCamp}) {
    current_view_mode = mode;
    SetFreePointer(false);
    EXPECT_FALSE(free_pointer) << "view mode " << mode;
    SetFreePointer(true);
    EXPECT_TRUE(free_pointer) << "view mode " << mode;
  }
  current_view_mode = saved_mode;
}

TEST(PlayfieldPointer, PickFilterSkipsTheLocalPlayerAndProjectiles) {
  Objects world;
  KV_PLAYER* me = world.Make<KV_PLAYER>(1, 0, 0, 1, KV_OBJECT_ID());
  SIMULATION::local_player = KV_REFERENCE(me);
  EXPECT_FALSE(IsPickable(me));
  EXPECT_FALSE(IsPickable(world.Make(11, 0, 0, 1, KV_OBJECT_ID())));
  EXPECT_TRUE(IsPickable(world.Make(15, 0, 0, 1, KV_OBJECT_ID())));
  EXPECT_TRUE(IsPickable(world.Make(3, 0, 0, 1, KV_OBJECT_ID())));
  SIMULATION::local_player = KV_REFERENCE();
}

TEST(PlayfieldPointer, MouseLookTurnsByThePointersMotionAndTiltsOnlyOnFootOrInTheNerveCenter) {
  Objects world;
  KV_PLAYER* me = world.Make<KV_PLAYER>(1, 0, 0, 1, KV_OBJECT_ID());
  SIMULATION::local_player = KV_REFERENCE(me);
  SIMULATION::command_mode = 0;
  SIMULATION::camera_pitch = 0.0;
  me->orientation.y = 1.0;
  // The field of view at start (pi / 3 as a float) times the sensitivity 14.
  const double sensitivity = 1.0471976f * 14.0f;
  EXPECT_FLOAT_EQ(GetMouseSensitivity(), static_cast<float>(sensitivity));
  // The first step measures from the view's centre, where mouse look puts the pointer: with the
  // pointer there nothing turns.
  const RECT view = GetViewSizeRect();
  mouse_look_reference[0] = mouse_look_reference[1] = -1.0f;
  GuiState().pointer = POINT{view.x + view.width / 2, view.y + view.height / 2};
  UpdateMouseLook(false);
  EXPECT_EQ(me->orientation.y, 1.0);
  EXPECT_EQ(SIMULATION::camera_pitch, 0.0);
  // A reset measures from the pointer itself: nothing turns.
  GuiState().pointer = POINT{300, 200};
  UpdateMouseLook(true);
  EXPECT_EQ(me->orientation.y, 1.0);
  // 100 right and 40 down: the heading turns right, and with the mouse's sign -1 the look rises.
  GuiState().pointer = POINT{400, 240};
  UpdateMouseLook(false);
  EXPECT_NEAR(me->orientation.y, 1.0 - sensitivity * 100 * 0.00015, 1e-9);
  EXPECT_NEAR(SIMULATION::camera_pitch, -sensitivity * 40 * 0.00015, 1e-9);
  EXPECT_EQ(SIMULATION::camera_pitch, PlayerControl().look_pitch);
  // In a window the next frame measures from where the pointer is now.
  const double heading = me->orientation.y, pitch = SIMULATION::camera_pitch;
  UpdateMouseLook(false);
  EXPECT_EQ(me->orientation.y, heading);
  // In the camp's own mouse look (mode 5) the heading turns but the look pitch stays.
  SIMULATION::command_mode = 5;
  GuiState().pointer = POINT{380, 300};
  UpdateMouseLook(false);
  EXPECT_NEAR(me->orientation.y, heading + sensitivity * 20 * 0.00015, 1e-9);
  EXPECT_EQ(SIMULATION::camera_pitch, pitch);
  // In a frame 1.6 times the interface's size the mouse's 81 pixels move the pointer by 50.6 of
  // the interface's units: the view turns by the 81 pixels, as far as in the smaller frame, and a
  // pixel's motion turns it by one pixel's worth (not by none, nor by a whole interface unit).
  SIMULATION::command_mode = 0;
  GuiSetScreenScale(1.6, 1.6);
  GuiState().pointer = POINT{608, 480};
  UpdateMouseLook(true);
  for (const int step : {81, 1, -1}) {
    const double before = me->orientation.y;
    GuiState().pointer.x += step;
    UpdateMouseLook(false);
    EXPECT_NEAR(me->orientation.y, before - sensitivity * step * 0.00015, 1e-6) << step;
  }
  GuiSetScreenScale(1.0, 1.0);
  SIMULATION::camera_pitch = 0.0;
  SIMULATION::local_player = KV_REFERENCE();
  GuiState().pointer = POINT{0, 0};
}

// ---- the playfield's clicks and band ----

// The player in a region, the playfield widget in a window, the pointer at a GUI point.
struct PlayfieldClicks : ::testing::Test {
  Objects world;
  KV_PLAYER* me = world.Make<KV_PLAYER>(1, 0, 0, 1, KV_OBJECT_ID());
  KV_REFERENCE region_ref = world.dictionary.FindOrCreate(KV_OBJECT_ID(8, 250));
  WINDOW hud{nullptr, RECT{0, 0, 640, 480}, nullptr, 0};
  PlayfieldWidget* playfield = new PlayfieldWidget(&hud, RECT{0, 0, 640, 360}, nullptr, nullptr);
  void SetUp() override {
    region_ref->SetState(KV_OBJECT_BASE::kResolved);
    me->_active = 1;  // arrived and alive
    SIMULATION::local_player = KV_REFERENCE(me);
    SIMULATION::current_region = region_ref;
    SIMULATION::command_mode = 0;
    SIMULATION::saved_command_mode = 0;
    SIMULATION::command_input_state = 0;
    SIMULATION::selection.Empty();
    free_pointer = true;
    pick_valid = false;
  }
  void TearDown() override {
    SIMULATION::selection.Empty();
    SIMULATION::pointer_object = KV_REFERENCE();
    SIMULATION::local_player = KV_REFERENCE();
    SIMULATION::current_region = KV_REFERENCE();
    SIMULATION::command_mode = 0;
    GuiState().pointer = POINT{0, 0};
  }
  void PointerAt(int x, int y) { GuiState().pointer = POINT{x, y}; }
  void Drag(int x, int y) {
    PointerAt(x, y);
    WIDGET_EVENT event;
    event.flags = kEventLeftHeld;
    playfield->OnDRAG(&event);
  }
};

TEST_F(PlayfieldClicks, ARightClickInHelpModeReturnsToTheModeItCameFrom) {
  const struct {
    int32_t mode, after;
  } cases[] = {{7, 1}, {6, 0}};
  for (const auto& c : cases) {
    SIMULATION::command_mode = c.mode;
    SIMULATION::selection.Insert(world.Make(3, 0, 0, 1, me->GetId()));
    playfield->OnRBTD(nullptr);
    EXPECT_EQ(SIMULATION::command_mode, c.after);
    EXPECT_TRUE(SIMULATION::selection.IsEmpty());
  }
  // Entering an order: the order input ends and the saved mode returns.
  SIMULATION::command_mode = 3;
  SIMULATION::saved_command_mode = 1;
  SIMULATION::command_input_state = 6;
  playfield->OnRBTD(nullptr);
  EXPECT_EQ(SIMULATION::command_mode, 1);
  EXPECT_EQ(SIMULATION::command_input_state, 0);
}

TEST_F(PlayfieldClicks, ALeftClickInHelpModeActsOnlyOverAnObject) {
  SIMULATION::command_mode = 6;
  SIMULATION::saved_command_mode = 0;
  pick_valid = true;  // the ground
  playfield->OnLBTD(nullptr);
  EXPECT_EQ(SIMULATION::saved_command_mode, 0) << "over empty ground nothing changes";
  SIMULATION::pointer_object = KV_REFERENCE(world.Make(3, 100, 0, 1, me->GetId()));
  playfield->OnLBTD(nullptr);
  EXPECT_EQ(SIMULATION::saved_command_mode, 6) << "over an object the help pick is taken";
}

TEST_F(PlayfieldClicks, AGroundClickWhileAnOrderWaitsGoesToTheCommandInput) {
  // A patrol's first point (state 1): the machine records it and waits for the second.
  SIMULATION::command_mode = 3;
  SIMULATION::command_input_state = 1;
  SIMULATION::pointer_point = VECTOR4D(120, 340, 5, 1);
  pick_valid = true;
  playfield->OnLBTD(nullptr);
  EXPECT_EQ(SIMULATION::command_input_state, 2);
  EXPECT_EQ(SIMULATION::order_points[0][0].x, 120);
  EXPECT_EQ(SIMULATION::order_points[0][0].y, 340);
  EXPECT_EQ(GuiGetCaptureWidget(), playfield) << "the press takes the capture";
  playfield->OnLBTU(nullptr);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

TEST_F(PlayfieldClicks, AKilledPlayersPressGivesNoOrderAndTakesNoCapture) {
  me->_active = 0;  // the death view runs
  SIMULATION::command_mode = 3;
  SIMULATION::command_input_state = 1;
  pick_valid = true;
  playfield->OnLBTD(nullptr);
  EXPECT_EQ(SIMULATION::command_input_state, 1);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

TEST_F(PlayfieldClicks, ABandStartsOnlyAfterTenUnitsAndNotOnTheFirstDragAfterTheCapture) {
  PointerAt(100, 100);
  playfield->OnLBTD(nullptr);  // no pick: the press point, the capture
  ASSERT_TRUE(capture_start);
  Drag(150, 150);
  EXPECT_FALSE(playfield->band_active) << "the first drag event after the capture is ignored";
  EXPECT_FALSE(capture_start);
  Drag(109, 91);
  EXPECT_FALSE(playfield->band_active) << "9 units is not yet a band";
  Drag(110, 100);
  EXPECT_TRUE(playfield->band_active);
  EXPECT_EQ(playfield->band.x, 100);
  EXPECT_EQ(playfield->band.width, 10);
  // The far corner stays in the view.
  Drag(700, 500);
  EXPECT_EQ(playfield->band.width, 539);
  EXPECT_EQ(playfield->band.height, 259);
  playfield->OnRBTD(nullptr);
  EXPECT_FALSE(playfield->band_active);
}

TEST_F(PlayfieldClicks, TheBandSkipsRocksTransiumThePlayerAndTheRegionsOwnObjects) {
  const KV_OBJECT_ID region = region_ref->GetId();
  EXPECT_TRUE(BandSelects(*world.Make(3, 0, 0, 1, me->GetId()), me, region));
  EXPECT_TRUE(BandSelects(*world.Make(2, 0, 0, 2, KV_OBJECT_ID(1, 9)), me, region));
  EXPECT_FALSE(BandSelects(*world.Make(15, 0, 0, 1, KV_OBJECT_ID()), me, region));
  EXPECT_FALSE(BandSelects(*world.Make(14, 0, 0, 1, KV_OBJECT_ID()), me, region));
  EXPECT_FALSE(BandSelects(*me, me, region));
  EXPECT_FALSE(BandSelects(*world.Make(2, 0, 0, 1, region), me, region));
  const RECT band{100, 100, 50, 50};
  const int32_t inside[4] = {120, 120, 130, 130}, touching[4] = {150, 150, 200, 200}, outside[4] = {151, 100, 200, 140};
  EXPECT_TRUE(BandTakes(band, inside));
  EXPECT_TRUE(BandTakes(band, touching));
  EXPECT_FALSE(BandTakes(band, outside));
}

TEST_F(PlayfieldClicks, CheckSelectionFlagsBuiltOwnRoversAndBuildings) {
  SIMULATION::SelectObject(KV_REFERENCE(world.Make(3, 0, 0, 1, me->GetId())), true);
  EXPECT_EQ(SIMULATION::selection_flags & 1, 1u);
  SIMULATION::CheckSelection();
  EXPECT_EQ(SIMULATION::selection_flags, 2u);
  KV_JITTER* unbuilt = world.Make(2, 0, 0, 1, me->GetId());
  unbuilt->built_in = 0;
  SIMULATION::SelectObject(KV_REFERENCE(unbuilt), true);
  SIMULATION::SelectObject(KV_REFERENCE(world.Make(2, 0, 0, 1, KV_OBJECT_ID(1, 9))), true);
  SIMULATION::CheckSelection();
  EXPECT_EQ(SIMULATION::selection_flags, 2u) << "unbuilt or someone else's buildings do not count";
  SIMULATION::SelectObject(KV_REFERENCE(world.Make(2, 0, 0, 1, me->GetId())), true);
  SIMULATION::CheckSelection();
  EXPECT_EQ(SIMULATION::selection_flags, 6u);
}

// ---- drops over the playfield ----

// Drops over the playfield: the game-play state takes 3D input, the objects are the world's.
struct PlayfieldDrops : PlayfieldClicks {
  GamePlayState* game = nullptr;
  OBJECT_DICTIONARY* saved_dictionary = nullptr;
  void SetUp() override {
    PlayfieldClicks::SetUp();
    if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
    game = dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
    saved_dictionary = object_dictionary;
    object_dictionary = &world.dictionary;
    game->input_3d = true;
  }
  void TearDown() override {
    me->_Container = KV_OBJECT_ID();
    object_dictionary = saved_dictionary;
    game->input_3d = false;
    PlayfieldClicks::TearDown();
  }
};

TEST_F(PlayfieldDrops, DropsAreTakenInTheWorldOverTheFrameTransiumWithinRangeAndNoEmbeddedItem) {
  const POINT inside{100, 100};
  // A whole inventory view: over the frame, in the world, with 3D input and no trade open.
  EXPECT_TRUE(playfield->CanAcceptDrop(nullptr, kDragPanel, inside));
  EXPECT_EQ(playfield->drop_refusal, 0);
  EXPECT_FALSE(playfield->CanAcceptDrop(nullptr, kDragPanel, POINT{100, 400})) << "below the frame";
  EXPECT_EQ(playfield->drop_refusal, 27);
  trade_session_open = true;
  EXPECT_FALSE(playfield->CanAcceptDrop(nullptr, kDragPanel, inside)) << "a trade is open";
  trade_session_open = false;
  game->input_3d = false;
  EXPECT_FALSE(playfield->CanAcceptDrop(nullptr, kDragPanel, inside)) << "no 3D input";
  game->input_3d = true;
  EXPECT_FALSE(playfield->CanAcceptDrop(nullptr, kDragOfferedObject, inside));

  // Transium from the player to the picked avatar: out of range 20 (2000 units) it is refused with
  // 20, except in the nerve center; within range the avatar's own answer decides.
  KV_GHOST* near = world.Make<KV_GHOST>(OBJECT_TYPE_GHOST, 2000, 0, 1, KV_OBJECT_ID());
  KV_GHOST* far = world.Make<KV_GHOST>(OBJECT_TYPE_GHOST, 2001, 0, 1, KV_OBJECT_ID());
  for (KV_JITTER* standing : {static_cast<KV_JITTER*>(me), static_cast<KV_JITTER*>(near), static_cast<KV_JITTER*>(far)})
    standing->_Container = region_ref.GetId();
  TRANSIUM_PAYLOAD transium{30, me->GetId()};
  EXPECT_FALSE(playfield->CanAcceptDrop(&transium, kTransiumDragKind, inside)) << "nothing picked";
  pick_valid = true;
  SIMULATION::pointer_object = KV_REFERENCE(far);
  EXPECT_TRUE(playfield->CanAcceptDrop(&transium, kTransiumDragKind, inside));
  EXPECT_EQ(playfield->drop_refusal, 20);
  SIMULATION::command_mode = 1;
  EXPECT_TRUE(playfield->CanAcceptDrop(&transium, kTransiumDragKind, inside));
  EXPECT_EQ(playfield->drop_refusal, far->CanContainTransium(30));
  SIMULATION::command_mode = 0;
  SIMULATION::pointer_object = KV_REFERENCE(near);
  EXPECT_TRUE(playfield->CanAcceptDrop(&transium, kTransiumDragKind, inside));
  EXPECT_EQ(playfield->drop_refusal, near->CanContainTransium(30));

  // An item slot: an embedded item that may not be taken out (a turret's weapon) is refused and
  // logged.
  KV_BUILDING* turret = world.Make<KV_BUILDING>(OBJECT_TYPE_BUILDING, 0, 0, 1, me->GetId());
  turret->_building_type = 10;
  KV_JITTER* weapon = world.Make(OBJECT_TYPE_WEAPON, 0, 0, 1, me->GetId());
  weapon->_Container = turret->GetId();
  UI_ItemSlot* slot = new UI_ItemSlot(&hud, RECT{0, 400, 20, 20}, weapon->GetId(), nullptr, false, false, nullptr, 0);
  EXPECT_TRUE(playfield->CanAcceptDrop(slot, kDragObject, inside));
  EXPECT_EQ(playfield->drop_refusal, 0);
  weapon->embedded_in = 1;
  EXPECT_FALSE(playfield->CanAcceptDrop(slot, kDragObject, inside));
  EXPECT_EQ(playfield->drop_refusal, weapon->CheckPlacement());

  // The drops themselves, on a link that keeps what is sent: a refused one sends nothing and reports
  // its code; transium goes to the picked object ([90] source, target, amount); an item let go over
  // the ground is dropped on foot ([27] holder, item).
  auto* link = new sim_test::RECORDING_LINK;
  SIMULATION::regionserver = link;
  WIDGET_EVENT drop;
  drop.value = kTransiumDragKind;
  GuiBeginDrag(&transium, kTransiumDragKind);
  ASSERT_TRUE(playfield->CanAcceptDrop(&transium, kTransiumDragKind, inside));
  playfield->drop_refusal = 5;
  {
    sim_test::RECORDING_HOOKS heard;
    playfield->OnDROP(&drop);
    EXPECT_EQ(heard.calls, std::vector<std::string>{"PlayErrorCode 5 127"});
  }
  EXPECT_TRUE(link->sent.empty());
  playfield->drop_refusal = 0;
  playfield->OnDROP(&drop);
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0][4], 90);
  EXPECT_EQ(link->sent[0].size(), 4u + 1 + 6 + 6 + 4);
  weapon->embedded_in = 0;
  weapon->_Container = me->GetId();
  pick_valid = false;
  drop.value = kDragObject;
  GuiBeginDrag(slot, kDragObject);
  ASSERT_TRUE(playfield->CanAcceptDrop(slot, kDragObject, inside));
  playfield->OnDROP(&drop);
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[1][4], 27);
  SIMULATION::command_mode = 1;
  playfield->OnDROP(&drop);
  EXPECT_EQ(link->sent.size(), 2u) << "not from the nerve center";
  SIMULATION::command_mode = 0;
  GuiEndDrag();
  SIMULATION::regionserver.Reset();
}

// An item dragged over a window that lies on the playfield (an object list above the control
// panel, holding a rover's slot): the point is the window's, and what the window refuses goes
// nowhere; the open ground beside it, the place of a hidden window and the place of a window
// behind the playfield are the playfield's. Let go over the window, the item is not dropped.
TEST_F(PlayfieldDrops, AnItemLetGoOverAWindowOnThePlayfieldGoesNowhere) {
  me->_Container = region_ref.GetId();
  KV_JITTER* weapon = world.Make(OBJECT_TYPE_WEAPON, 0, 0, 1, me->GetId());
  weapon->_Container = me->GetId();
  KV_JITTER* rover = world.Make(OBJECT_TYPE_ROVER, 0, 0, 1, me->GetId());
  auto* dragged = new UI_ItemSlot(&hud, RECT{560, 400, 45, 34}, weapon->GetId(), nullptr, false, false, nullptr, 0);
  auto* list = new CONTAINER_WIDGET(&hud, RECT{450, 225, 190, 121}, nullptr, 0);
  new UI_ItemSlot(list, RECT{117, 43, 45, 34}, rover->GetId(), nullptr, false, false, nullptr, 0);
  auto* behind = new CONTAINER_WIDGET(&hud, RECT{0, 0, 100, 100}, nullptr, 0);
  behind->SendToBack();
  auto* link = new sim_test::RECORDING_LINK;
  SIMULATION::regionserver = link;
  hud.SetVisible(true, false);

  const struct {
    const char* name;
    POINT pointer;
    bool list_shown;
    bool to_playfield;
  } cases[] = {{"the rover's slot in the list", {591, 290}, true, false},
               {"the list's title", {504, 262}, true, false},
               {"the open ground", {200, 300}, true, true},
               {"under the window behind the playfield", {50, 50}, true, true},
               {"where the hidden list lies", {591, 290}, false, true}};
  for (const auto& c : cases) {
    list->SetVisible(c.list_shown, false);
    PointerAt(c.pointer.x, c.pointer.y);
    GuiBeginDrag(static_cast<WIDGET*>(dragged), kDragObject);
    EXPECT_EQ(GuiGetDropTarget(), c.to_playfield ? static_cast<WIDGET*>(playfield) : nullptr) << c.name;
    GuiEndDrag();
    EXPECT_EQ(link->sent.size(), c.to_playfield ? 1u : 0u) << c.name;
    if (!link->sent.empty()) EXPECT_EQ(link->sent[0][4], 27) << c.name << ": dropped";
    link->sent.clear();
  }

  hud.SetVisible(false, false);
  SIMULATION::regionserver.Reset();
}

// ---- the first-person view's perimeter test ----

TEST_F(PlayfieldClicks, ThePerimeterAnswerForVisitorsDependsOnTheRegionNumber) {
  struct CASE {
    uint32_t number;
    uint8_t tag;
    double x;
    bool outside;
  };
  const CASE cases[] = {{1000000, 0, 57000, true}, {1000000, 0, 55000, false}, {1000001, 0, 57000, false},
                        {250, 1, 57000, false},    {250, 0, -57000, true}};
  for (const CASE& c : cases) {
    KV_REFERENCE region = world.dictionary.FindOrCreate(KV_OBJECT_ID(8, c.number, c.tag));
    region->SetState(KV_OBJECT_BASE::kResolved);
    SIMULATION::current_region = region;
    me->position = VECTOR4D(c.x, 0, 0, 1);
    EXPECT_EQ(FirstPersonView::OutsidePerimeter(), c.outside) << c.number << "/" << int(c.tag) << " at " << c.x;
  }
  // The owner of a camp without a teleport matrix gets the position's answer too.
  auto* camp = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  camp->owner_id = me->GetId();
  EXPECT_TRUE(FirstPersonView::OutsidePerimeter());
  me->position = VECTOR4D(0, 0, 0, 1);
  EXPECT_FALSE(FirstPersonView::OutsidePerimeter());
  // A newbie owner whose camp has no nerve center: never outside.
  me->_newbie = 1;
  me->position = VECTOR4D(57000, 0, 0, 1);
  EXPECT_FALSE(FirstPersonView::OutsidePerimeter());
  SIMULATION::local_player = KV_REFERENCE();
  EXPECT_FALSE(FirstPersonView::OutsidePerimeter()) << "not in the world";
}

}  // namespace
