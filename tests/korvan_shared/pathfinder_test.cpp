#include "korvan_shared/pathfinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "support/log_capture.h"

namespace {

VECTOR4D PATHFINDER_P(double x, double y) { return VECTOR4D(x, y, 0, 1); }

// The centre of a grid square.
VECTOR4D Centre(int row, int column) { return GRID_SQUARE{row, column}.ToWorld(); }

double Length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// A path finder with its requests in a resolved region over a grid of our own.
class PathFinderTest : public ::testing::Test {
 protected:
  PathFinderTest() {
    finder->clock = [this] { return Tick(); };
    region = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 77));
    region->SetState(KV_OBJECT_BASE::kResolved);
  }

  int64_t Tick() {
    ++reads;
    if (on_clock) on_clock();
    return now += step;
  }

  std::unique_ptr<PATH_REQUEST> NewRequest() {
    auto request = std::make_unique<PATH_REQUEST>();
    request->pathFinder = finder.get();
    return request;
  }

  void Ask(PATH_REQUEST& request, const VECTOR4D& from, const VECTOR4D& to, int force = 0) {
    request.Request(from, to, &grid, region, force);
  }

  // Closes a square on all four edges, as the terrain does.
  void CloseSquare(int row, int column) {
    grid.data[row * 300 + column] |= 0x63;
    if (row < 299) grid.data[(row + 1) * 300 + column] |= 0x21;
    if (column > 0) grid.data[row * 300 + column - 1] |= 0x42;
  }

  jitter_test::World world;
  GRID grid;
  KV_REFERENCE region;
  std::unique_ptr<PATHFINDER> finder = std::make_unique<PATHFINDER>();
  int64_t now = 1000;
  int64_t step = 0;
  int reads = 0;
  std::function<void()> on_clock;
};

TEST(PathFinderGeometry, DistanceAndNodes) {
  EXPECT_EQ(PATHFINDER::Distance(3, -8), 9);
  EXPECT_EQ(PATHFINDER::Distance(0, 0), 0);
  EXPECT_EQ(PATHFINDER::Distance(-5, 2), 6);
  EXPECT_EQ(PATHFINDER::Distance(4, 4), 6);

  struct Case {
    int x, y;
    double wx, wy;
  } cases[] = {
      {299, 149, 0, -250},      // the bottom edge of the centre square
      {298, 149, -250, 0},      // its left edge
      {0, 0, -74750, 74500},    // the left edge of the north-west square
      {599, 299, 75000, -75250},  // the bottom edge of the south-east square
  };
  for (const Case& c : cases) {
    double wx = 0, wy = 0;
    PATHFINDER::CellToWorld(c.x, c.y, &wx, &wy);
    EXPECT_EQ(wx, c.wx) << c.x << "," << c.y;
    EXPECT_EQ(wy, c.wy) << c.x << "," << c.y;
  }
  int x = 0, y = 0;
  PATHFINDER::WorldToCell(0, 0, &x, &y);
  EXPECT_EQ(x, 299);
  EXPECT_EQ(y, 149);
  // Every node's own position belongs to it.
  for (int nx = 0; nx < 600; nx += 7) {
    for (int ny = 0; ny < 300; ny += 11) {
      double wx = 0, wy = 0;
      PATHFINDER::CellToWorld(nx, ny, &wx, &wy);
      PATHFINDER::WorldToCell(static_cast<float>(wx), static_cast<float>(wy), &x, &y);
      ASSERT_EQ(x, nx) << wx << "," << wy;
      ASSERT_EQ(y, ny) << wx << "," << wy;
    }
  }
}

TEST(PathFinderOpenList, PopsInKeyOrderAndDropsTheWorstWhenFull) {
  auto finder = std::make_unique<PATHFINDER>();
  for (int i = 0; i < PATHFINDER::kOpenSize; ++i)
    finder->OpenPush({static_cast<int16_t>(i), 0, static_cast<uint16_t>(1000 - i), 0});
  ASSERT_EQ(finder->openNext, PATHFINDER::kOpenSize + 1);
  const uint16_t last = finder->open[PATHFINDER::kOpenSize].key;
  finder->OpenPush({-1, 0, last, 0});  // not below the last entry: dropped
  finder->OpenPush({-2, 0, 5, 0});     // replaces the last entry and rises to the top
  EXPECT_EQ(finder->openNext, PATHFINDER::kOpenSize + 1);
  std::vector<PATHFINDER::OPEN_ENTRY> popped;
  PATHFINDER::OPEN_ENTRY entry;
  while (finder->OpenPop(&entry)) popped.push_back(entry);
  ASSERT_EQ(popped.size(), size_t{PATHFINDER::kOpenSize});
  EXPECT_EQ(popped[0].key, 5);
  EXPECT_EQ(popped[0].x, -2);
  for (size_t i = 1; i < popped.size(); ++i) ASSERT_LE(popped[i - 1].key, popped[i].key) << i;
  for (const auto& e : popped) EXPECT_NE(e.x, -1);
}

TEST_F(PathFinderTest, AGoalInPlainSightIsOneWaypointWithoutSearch) {
  auto request = NewRequest();
  Ask(*request, PATHFINDER_P(0, 0), PATHFINDER_P(5000, 3000));
  EXPECT_EQ(request->state, PATH_REQUEST::kQueued);
  EXPECT_EQ(finder->queued, 1);
  finder->Update();
  EXPECT_EQ(request->state, PATH_REQUEST::kReady);
  ASSERT_EQ(request->waypointCount, 1);
  EXPECT_EQ(request->waypoints[0].x, 5000.0f);
  EXPECT_EQ(request->waypoints[0].y, 3000.0f);
  EXPECT_EQ(request->pathReady, 1);
  EXPECT_EQ(request->searchStarted, 1);
  EXPECT_TRUE(finder->IsIdle());
  EXPECT_EQ(finder->openNext, 1) << "no search ran";

  // Forced, the search runs and still arrives at the goal itself.
  Ask(*request, PATHFINDER_P(0, 0), PATHFINDER_P(5000, 3000), 1);
  finder->Update();
  EXPECT_EQ(request->state, PATH_REQUEST::kReady);
  ASSERT_GE(request->waypointCount, 1);
  EXPECT_GT(finder->openNext, 1) << "the search filled the open list";
  const PATH_WAYPOINT& last = request->waypoints[request->waypointCount - 1];
  EXPECT_EQ(last.x, 5000.0f);
  EXPECT_EQ(last.y, 3000.0f);
}

TEST_F(PathFinderTest, AWallIsPassedThroughItsGap) {
  // A wall of closed squares along column 150 from row 100 to row 200, open at row 147.
  for (int row = 100; row <= 200; ++row)
    if (row != 147) CloseSquare(row, 150);
  auto request = NewRequest();
  const VECTOR4D from = Centre(150, 145), to = Centre(150, 156);
  Ask(*request, from, to);
  finder->Update();
  EXPECT_EQ(request->state, PATH_REQUEST::kReady);
  ASSERT_GE(request->waypointCount, 2);
  const PATH_WAYPOINT& last = request->waypoints[request->waypointCount - 1];
  EXPECT_EQ(last.x, static_cast<float>(to.x));
  EXPECT_EQ(last.y, static_cast<float>(to.y));
  // Some turning point lies at the gap, three rows north.
  const VECTOR4D gap = Centre(147, 150);
  double nearest = 1e9;
  for (int i = 0; i < request->waypointCount; ++i)
    nearest = std::min(nearest, Length(request->waypoints[i].x - gap.x, request->waypoints[i].y - gap.y));
  EXPECT_LT(nearest, 1000.0);
}

TEST_F(PathFinderTest, ABuildingBesideTheEndsDoesNotHideTheGoal) {
  // A closed square just south of the start (going north) or just south of the goal (going south)
  // is not on the straight line: the goal is in plain sight and no search runs.
  struct Case {
    VECTOR4D from, to;
  } cases[] = {
      {Centre(150, 149), Centre(146, 149)},
      {Centre(146, 149), Centre(150, 149)},
  };
  CloseSquare(151, 149);
  for (const Case& c : cases) {
    auto request = NewRequest();
    Ask(*request, c.from, c.to);
    finder->Update();
    EXPECT_EQ(request->state, PATH_REQUEST::kReady);
    EXPECT_EQ(request->waypointCount, 1);
    EXPECT_EQ(finder->openNext, 1) << "no search ran, " << c.from.y << " -> " << c.to.y;
  }
  // Across the building the line is blocked.
  auto request = NewRequest();
  Ask(*request, Centre(150, 149), Centre(153, 149));
  finder->Update();
  EXPECT_GT(finder->openNext, 1);
  EXPECT_GT(request->waypointCount, 1);
}

TEST_F(PathFinderTest, UnitsOfTheRegionAreObstaclesButNotTheOwner) {
  KV_REFERENCE holder;
  auto* rover = dynamic_cast<KV_ROVER*>(world.Make(OBJECT_TYPE_ROVER, 5, &holder));
  ASSERT_NE(rover, nullptr);
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-100, -100, 0, 1), VECTOR4D(100, 100, 200, 1), true, 0);
  rover->body.AddBox(box);
  rover->body.position = VECTOR4D(0, 0, 0, 1);
  static_cast<KV_REGION*>(region.Get())->objects.Insert(holder);

  for (bool owned : {false, true}) {
    auto request = NewRequest();
    request->owner = owned ? rover : nullptr;
    Ask(*request, PATHFINDER_P(-4000, 0), PATHFINDER_P(4000, 0));
    finder->Update();
    EXPECT_EQ(request->state, PATH_REQUEST::kReady);
    if (owned) {
      EXPECT_EQ(request->waypointCount, 1) << "a rover is no obstacle to itself";
    } else {
      EXPECT_GT(request->waypointCount, 1) << "the path goes round the rover";
    }
  }
}

TEST_F(PathFinderTest, AnEnclosedGoalLeadsToTheNearestNode) {
  // A ring of closed squares round square (150, 180).
  for (int row = 148; row <= 152; ++row)
    for (int column = 178; column <= 182; ++column)
      if (row == 148 || row == 152 || column == 178 || column == 182) CloseSquare(row, column);
  auto request = NewRequest();
  const VECTOR4D goal = Centre(150, 180);
  Ask(*request, Centre(150, 150), goal);
  finder->Update();
  EXPECT_EQ(request->state, PATH_REQUEST::kReady);
  EXPECT_TRUE(finder->IsIdle());
  ASSERT_GE(request->waypointCount, 1);
  const PATH_WAYPOINT& last = request->waypoints[request->waypointCount - 1];
  const double distance = Length(last.x - goal.x, last.y - goal.y);
  // The nearest reachable node lies outside the ring: the ring's outer edges are 1250 away on
  // the axes.
  EXPECT_GE(distance, 1250.0);
  EXPECT_LT(distance, 2000.0);
}

TEST_F(PathFinderTest, MoreThanTwentyWaitingRequestsShareTheTimeInTwentieths) {
  std::map<const PATH_REQUEST*, int64_t> limits;
  std::vector<const PATH_REQUEST*> order;
  on_clock = [&] {
    if (!finder->current) return;
    limits[finder->current] = finder->timeLimit;
    if (order.empty() || order.back() != finder->current) order.push_back(finder->current);
  };
  step = 1000000;  // each read of the clock is a second later: every search runs out of time
  std::vector<std::unique_ptr<PATH_REQUEST>> requests;
  for (int i = 0; i < 25; ++i) {
    requests.push_back(NewRequest());
    Ask(*requests.back(), Centre(20, 20 + i), Centre(280, 280), 1);
  }
  EXPECT_EQ(finder->queued, 25);
  finder->Update();
  EXPECT_TRUE(finder->IsIdle());
  ASSERT_EQ(order.size(), 25u);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(order[i], requests[i].get()) << "first come, first searched";
    const int waiting = std::max(1, std::min(20, 24 - i));
    EXPECT_EQ(limits[requests[i].get()], 2000000 / waiting) << i;
    EXPECT_EQ(requests[i]->state, PATH_REQUEST::kPartial) << i;
    EXPECT_GT(requests[i]->waypointCount, 0) << i;
  }
  EXPECT_EQ(limits[requests[0].get()], 100000);
  EXPECT_EQ(limits[requests[5].get()], 105263);
}

TEST_F(PathFinderTest, ALongWindingPathKeepsTheSixtyFourTurnsNearestTheStart) {
  // A channel one square wide climbing down a staircase: two squares east, two squares south,
  // 24 times; everything round it is closed.
  std::vector<bool> open(GRID::kCount, false);
  int row = 100, column = 100;
  for (int k = 0; k < 24; ++k) {
    open[row * 300 + column] = open[row * 300 + column + 1] = open[row * 300 + column + 2] = true;
    open[(row + 1) * 300 + column + 2] = true;
    row += 2;
    column += 2;
  }
  open[row * 300 + column] = true;
  for (int r = 98; r <= row + 2; ++r)
    for (int c = 98; c <= column + 4; ++c)
      if (!open[r * 300 + c]) CloseSquare(r, c);

  auto request = NewRequest();
  const VECTOR4D start = Centre(100, 100), goal = Centre(row, column);
  Ask(*request, start, goal);
  finder->Update();
  EXPECT_EQ(request->state, PATH_REQUEST::kReady);
  ASSERT_GT(request->waypointCount, 32);
  ASSERT_LE(request->waypointCount, PATH_REQUEST::kMaxWaypoints);
  const PATH_WAYPOINT& first = request->waypoints[0];
  const PATH_WAYPOINT& last = request->waypoints[request->waypointCount - 1];
  EXPECT_LT(Length(first.x - start.x, first.y - start.y), 1500.0) << "the first turn is next to the start";
  EXPECT_GT(Length(last.x - goal.x, last.y - goal.y), 4000.0) << "the turns near the goal were dropped";
  // The kept turns lead steadily away from the start, south-east.
  for (int i = 1; i < request->waypointCount; ++i) {
    EXPECT_GE(request->waypoints[i].x, request->waypoints[i - 1].x) << i;
    EXPECT_LE(request->waypoints[i].y, request->waypoints[i - 1].y) << i;
  }
}

TEST_F(PathFinderTest, ARepeatedRequestRestartsWithTheNewGoal) {
  // Queued: it keeps its place and takes the new goal.
  auto a = NewRequest(), b = NewRequest();
  Ask(*a, PATHFINDER_P(0, 0), PATHFINDER_P(3000, 0));
  Ask(*b, PATHFINDER_P(0, 0), PATHFINDER_P(0, 3000));
  Ask(*a, PATHFINDER_P(0, 0), PATHFINDER_P(-3000, 0));
  EXPECT_EQ(finder->queued, 2);
  std::vector<const PATH_REQUEST*> order;
  on_clock = [&] {
    if (finder->current && (order.empty() || order.back() != finder->current)) order.push_back(finder->current);
  };
  finder->Update();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], a.get());
  EXPECT_EQ(a->waypoints[0].x, -3000.0f);

  // Being searched: it is withdrawn and searched again from the tail of the queue.
  order.clear();
  Ask(*a, Centre(20, 20), Centre(280, 280), 1);
  Ask(*b, PATHFINDER_P(0, 0), PATHFINDER_P(0, 3000));
  bool asked = false;
  int readsOfA = 0;
  on_clock = [&] {
    if (finder->current && (order.empty() || order.back() != finder->current)) order.push_back(finder->current);
    // The first read starts the search; the second comes after its first batch.
    if (finder->current == a.get()) ++readsOfA;
    if (!asked && readsOfA == 2) {
      asked = true;
      Ask(*a, PATHFINDER_P(0, 0), PATHFINDER_P(2000, -2000), 1);
    }
  };
  finder->Update();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], a.get());
  EXPECT_EQ(order[1], b.get());
  EXPECT_EQ(order[2], a.get());
  EXPECT_EQ(a->state, PATH_REQUEST::kReady);
  ASSERT_GE(a->waypointCount, 1);
  EXPECT_EQ(a->waypoints[a->waypointCount - 1].x, 2000.0f);
  EXPECT_EQ(a->waypoints[a->waypointCount - 1].y, -2000.0f);
  EXPECT_EQ(a->cancelled, 0);
}

TEST_F(PathFinderTest, ARequestWithoutAResolvedRegionFailsAtOnce) {
  KV_REFERENCE unresolved = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 78));
  for (const KV_REFERENCE& where : {KV_REFERENCE(), unresolved}) {
    auto request = NewRequest();
    request->Request(PATHFINDER_P(0, 0), PATHFINDER_P(1000, 0), &grid, where, 0);
    test_support::LogCapture log;
    finder->Update();
    EXPECT_TRUE(log.Contains("Error: Attempt to find path for rover not in any region"));
    EXPECT_EQ(request->state, PATH_REQUEST::kReady);
    EXPECT_EQ(request->waypointCount, 0);
    EXPECT_EQ(request->pathReady, 1);
    EXPECT_TRUE(finder->IsIdle());
    // The next request is served as usual.
    Ask(*request, PATHFINDER_P(0, 0), PATHFINDER_P(1000, 0));
    finder->Update();
    EXPECT_EQ(request->waypointCount, 1);
  }
}

TEST_F(PathFinderTest, CancelClearAndDestructionLeaveTheQueue) {
  auto a = NewRequest(), b = NewRequest(), c = NewRequest();
  Ask(*a, PATHFINDER_P(0, 0), PATHFINDER_P(1000, 0));
  Ask(*b, PATHFINDER_P(0, 0), PATHFINDER_P(2000, 0));
  Ask(*c, PATHFINDER_P(0, 0), PATHFINDER_P(3000, 0));
  EXPECT_EQ(finder->queued, 3);
  a->Cancel();
  EXPECT_EQ(a->state, PATH_REQUEST::kWithdrawn);
  EXPECT_EQ(a->cancelled, 1);
  EXPECT_EQ(finder->queued, 2);
  b->Clear();
  EXPECT_FALSE(b->region);
  EXPECT_EQ(finder->queued, 1);
  c.reset();  // a rover that goes takes its request with it
  EXPECT_TRUE(finder->IsIdle());
  finder->Update();
  EXPECT_EQ(a->waypointCount, 0);
  EXPECT_EQ(b->waypointCount, 0);

  // Without a path finder (as the client's rovers are) a request only records its goal.
  PATH_REQUEST plain;
  plain.Request(PATHFINDER_P(0, 0), PATHFINDER_P(500, 600), &grid, region, 0);
  EXPECT_EQ(plain.state, PATH_REQUEST::kIdle);
  EXPECT_EQ(plain.goalX, 500.0f);
  EXPECT_EQ(plain.goalY, 600.0f);
  EXPECT_FALSE(plain.region);
  plain.Cancel();
  EXPECT_EQ(plain.state, PATH_REQUEST::kIdle);
}

}  // namespace
