/*
 * Exercises the collision grid against hand-computed contacts and, in the crowd tests, against
 * exhaustive searches over all the boxes. The fixture sets up one 64 by 64 context and places
 * bodies in it; the tests then ask through box iterators, sweeps, contact queries, support heights
 * and beams. Filters are plain functions that return false for an object to be passed over. The
 * bodies keep links into the cells of the shared context, so they have to be destroyed before it.
 */
#include "korvan_shared/collision_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "platform/crt.h"
#include "support/log_capture.h"

namespace {

VECTOR4D P(double x, double y, double z) { return VECTOR4D(x, y, z, 1); }

// Distinct object tokens for the filters; they are only compared, never used.
int tokens[4];
KV_JITTER* Token(int i) { return reinterpret_cast<KV_JITTER*>(&tokens[i]); }

// The second argument is the body that would block. False lets the mover through it, so only
// bodies carrying Token(2) are ignored.
bool RejectToken2(KV_JITTER*, KV_JITTER* other) { return other != Token(2); }
// The beam passes its extra argument through to the filter, which here names the one object the
// beam ignores.
bool BeamRejectArgument(KV_JITTER* object, void* argument) { return object != argument; }

class CollisionTest : public ::testing::Test {
 protected:
  CollisionTest() { context.Init(-80000, 80000, -80000, 80000, 64, 64); }

  // A body owned by the test, placed at `at`, with boxes given as (min, max, solid, kind).
  COLLISION_BODY* Body(const VECTOR4D& at, std::vector<std::pair<VECTOR4D, VECTOR4D>> corners, bool solid = true,
                       int32_t kind = 0, KV_JITTER* object = nullptr) {
    // The object token may be null; the body still blocks and is still reported in contacts.
    auto body = std::make_unique<COLLISION_BODY>(object);
    for (const auto& [lo, hi] : corners) {
      auto* box = new COLLISION_BOX;
      box->Init(lo, hi, solid, kind);
      body->AddBox(box);
    }
    context.Place(*body, at);
    bodies.push_back(std::move(body));
    return bodies.back().get();
  }

  // Collects into a set, so the order of the iterator and any repeated box are lost: callers
  // compare only which boxes were found.
  std::set<const COLLISION_BOX*> Query(const VECTOR4D& lo, const VECTOR4D& hi) {
    std::set<const COLLISION_BOX*> found;
    COLLISION_ITERATOR it(&context, lo, hi);
    for (COLLISION_BOX* box = it.First(); box; box = it.Next()) found.insert(box);
    return found;
  }

  COLLISION_CONTEXT context;
  std::vector<std::unique_ptr<COLLISION_BODY>> bodies;  // destroyed before the context
};

TEST_F(CollisionTest, CellOfAPointIsClampedToTheGrid) {
  struct Case {
    float x, y;
    uint32_t i, j;
  } cases[] = {
      {-80000, -80000, 0, 0}, {-100000, 0, 0, 32}, {80000, 80000, 63, 63}, {0, 0, 32, 32}, {-77500.5f, 2500, 0, 33},
  };
  // A cell is 160000 / 64 = 2500 wide, and the index is the distance from -80000 divided by that.
  // For x = -77500.5 this is 2499.5 / 2500, still column 0, while y = 2500 gives 82500 / 2500 =
  // row 33. The upper edge 80000 would give 64 and is held at 63.
  for (const auto& c : cases) {
    EXPECT_EQ(context.CellAt(c.x, c.y), &context.cells[c.i + 64 * c.j]) << c.x << "," << c.y;
  }
  EXPECT_FLOAT_EQ(context.cellWidth, 2500);
}

TEST_F(CollisionTest, QueriesFindBoxesFiledInNeighbouringCells) {
  // Faces that touch count as overlapping, in each other's queries and for IsFreeAt.
  COLLISION_BODY* a = Body(P(0, 0, 0), {{P(0, 0, 0), P(1, 1, 1)}});
  COLLISION_BODY* b = Body(P(1, 0, 0), {{P(0, 0, 0), P(1, 1, 1)}});
  EXPECT_TRUE(Query(P(0, 0, 0), P(1, 1, 1)).count(b->boxes));
  EXPECT_TRUE(Query(P(1, 0, 0), P(2, 1, 1)).count(a->boxes));
  EXPECT_FALSE(a->IsFreeAt(a->position, nullptr));
  EXPECT_FALSE(b->IsFreeAt(b->position, nullptr));
  // Moved to -0.5, the body spans -0.5 to 0.5 and no longer reaches the face at x = 1.
  EXPECT_TRUE(a->IsFreeAt(P(-0.5, 0, 0), nullptr));

  // A small box whose centre lies just past a cell boundary is found by a query that ends just
  // before the boundary.
  COLLISION_BODY* c = Body(P(-77500, 5000, 0), {{P(-0.4, 0, 0), P(0.6, 1, 1)}});
  // The box spans x from -77500.4 to -77499.4, so its centre is in column 1, while the query ends
  // in column 0. It is found only if the search also looks beyond the cells that the query itself
  // covers. The second query ends 0.1 short of the box and must stay empty.
  EXPECT_TRUE(Query(P(-77600, 5000, 0), P(-77500.2, 5001, 1)).count(c->boxes));
  EXPECT_TRUE(Query(P(-77600, 5000, 0), P(-77500.5, 5001, 1)).empty());
}

TEST_F(CollisionTest, MovingAcrossCellsRefilesTheBoxes) {
  COLLISION_BODY* a = Body(P(0, 0, 0), {{P(-10, -10, 0), P(10, 10, 10)}});
  COLLISION_LINK* before = a->boxes->cell;
  a->SetTransform(P(30000, -20000, 5));
  EXPECT_NE(a->boxes->cell, before);
  // The box is centred on its body, so it belongs in the cell of the new position: column 110000 /
  // 2500 = 44, row 60000 / 2500 = 24. A box left in its old cell would be missed by queries around
  // the new place.
  EXPECT_EQ(a->boxes->cell, context.CellAt(30000, -20000));
  EXPECT_TRUE(Query(P(-5, -5, 0), P(5, 5, 5)).empty());
  EXPECT_EQ(Query(P(29995, -20005, 5), P(30005, -19995, 6)).size(), 1u);
  // Unlink takes the boxes out; the body keeps its context.
  a->Unlink();
  EXPECT_TRUE(Query(P(29995, -20005, 5), P(30005, -19995, 6)).empty());
  EXPECT_EQ(a->context, &context);
}

TEST_F(CollisionTest, NullContextQueryLogsAndYieldsNothing) {
  test_support::LogCapture log;
  COLLISION_ITERATOR it(nullptr, P(0, 0, 0), P(1, 1, 1));
  EXPECT_EQ(it.First(), nullptr);
  EXPECT_TRUE(log.Contains("ERROR: null collision context found! this used to crash."));
  EXPECT_TRUE(log.Contains("COLLISION ERROR:: context invalid!!"));
}

TEST_F(CollisionTest, InvertedBoxIsLoggedAndKept) {
  test_support::LogCapture log;
  COLLISION_BOX box;
  // Only y is inverted, from 5 down to 4, so only the y check may report. The corners are stored
  // as given and not swapped.
  box.Init(P(0, 5, 0), P(1, 4, 1), true, 0);
  EXPECT_TRUE(log.Contains("ASSERT FAILED: max.y - min.y >= 0.0 - "));
  EXPECT_FALSE(log.Contains("max.x"));
  EXPECT_FLOAT_EQ(box.min[1], 5);
  EXPECT_FLOAT_EQ(box.max[1], 4);
}

TEST_F(CollisionTest, CollideFindsTheEarliestContact) {
  COLLISION_BODY* mover = Body(P(0, 0, 0), {{P(-50, -50, 0), P(50, 50, 100)}});
  // The farther wall comes first in the cell list; the nearer one still wins.
  Body(P(900, 0, 0), {{P(0, -100, 0), P(100, 100, 100)}});
  COLLISION_BODY* wall = Body(P(450, 0, 0), {{P(0, -100, 0), P(100, 100, 100)}});
  CONTACT contact;
  mover->Collide(P(1000, 0, 0), &contact, nullptr);
  // The leading face is at x = 50 and the wall at 450, so the gap is 400 of the 1000 travelled, or
  // 0.4. The 0.0001 taken off keeps the mover just short of touching. The wall at 900 would have
  // given 0.85.
  EXPECT_DOUBLE_EQ(contact.fraction, 0.4 - 0.0001);
  EXPECT_EQ(contact.other, wall);
  EXPECT_EQ(contact.normal.x, -1);
  EXPECT_EQ(contact.normal.y, 0);
  EXPECT_EQ(contact.normal.z, 0);

  mover->Sweep(P(1000, 0, 0), &contact, nullptr);
  // Sweep applies the shortened fraction: 0.3999 of 1000 is 399.9.
  EXPECT_NEAR(mover->position.x, 399.9, 1e-9);

  // Now touching: fraction 0, and Sweep does not move.
  mover->SetTransform(P(400, 0, 0));
  // At x = 400 the leading face lies exactly on the wall. The fraction must come out as 0 and not
  // as a negative number once the margin is taken off, or the mover would be pushed backwards.
  mover->Sweep(P(1000, 0, 0), &contact, nullptr);
  EXPECT_EQ(contact.fraction, 0);
  EXPECT_EQ(contact.other, wall);
  EXPECT_EQ(mover->position.x, 400);

  // Moving down onto a floor gives the +z normal.
  mover->SetTransform(P(0, 3000, 500));
  COLLISION_BODY* floor = Body(P(0, 3000, 0), {{P(-500, -500, 0), P(500, 500, 100)}});
  // The underside falls from 500 towards 0 and meets the floor's top at 100, so 400 of 500 gives
  // 0.8. The normal points against the movement.
  mover->Collide(P(0, 3000, 0), &contact, nullptr);
  EXPECT_EQ(contact.other, floor);
  EXPECT_DOUBLE_EQ(contact.fraction, 0.8 - 0.0001);
  EXPECT_EQ(contact.normal.z, 1);
}

TEST_F(CollisionTest, OwnBoxesNonSolidAndFilteredBodiesDoNotBlock) {
  // The second box stands in the path of the first. A sweep that did not skip the mover's own
  // boxes would stop there after 50 units.
  COLLISION_BODY* mover = Body(P(0, 0, 0), {{P(-50, -50, 0), P(50, 50, 100)}, {P(100, -50, 0), P(200, 50, 100)}},
                               true, 0, Token(1));
  Body(P(450, 0, 0), {{P(0, -100, 0), P(100, 100, 100)}}, false);
  Body(P(600, 0, 0), {{P(0, -100, 0), P(100, 100, 100)}}, true, 0, Token(2));
  CONTACT contact;
  mover->Collide(P(1000, 0, 0), &contact, RejectToken2);
  EXPECT_EQ(contact.fraction, 1);
  EXPECT_EQ(contact.other, nullptr);
  // At 450 the second box of the mover spans 550 to 650 and overlaps the body from 600 to 700.
  // With the filter that body is ignored, and the other overlap is with a box that is not solid.
  // Without the filter the place is taken.
  EXPECT_TRUE(mover->IsFreeAt(P(450, 0, 0), RejectToken2));
  EXPECT_FALSE(mover->IsFreeAt(P(450, 0, 0), nullptr));
  EXPECT_TRUE(mover->TryMove(P(500, 0, 0), RejectToken2));
  EXPECT_EQ(mover->position.x, 500);
  // A refused move leaves the body where it was; there is no partial step as there is with Sweep.
  EXPECT_FALSE(mover->TryMove(P(550, 0, 0), nullptr));
  EXPECT_EQ(mover->position.x, 500);
}

TEST_F(CollisionTest, UnplacedBodyNeitherMovesNorTouches) {
  COLLISION_BODY body;
  auto* box = new COLLISION_BOX;
  box->Init(P(-1, -1, -1), P(1, 1, 1), true, 0);
  body.AddBox(box);
  // Without a context the answers differ by method: no place counts as free, yet Collide reports
  // the whole path as open, with fraction 1. Callers cannot take one as the opposite of the other.
  EXPECT_FALSE(body.IsFreeAt(P(0, 0, 0), nullptr));
  CONTACT contact;
  body.Collide(P(100, 0, 0), &contact, nullptr);
  EXPECT_EQ(contact.fraction, 1);
  CONTACT_ENTRY entries[4];
  EXPECT_EQ(body.QueryContacts(entries, 4, nullptr), 0);
  test_support::LogCapture log;
  EXPECT_EQ(body.GetSupportHeight(nullptr, &contact), 0);
  EXPECT_TRUE(log.Contains("ERROR: null collision context found! this used to crash."));
}

TEST_F(CollisionTest, FindFreeSpotNarrowsToTheCentre) {
  // A pillar stands on the centre; the search ends on a free spot within 3 units of it.
  COLLISION_BODY* mover = Body(P(5000, 5000, 0), {{P(-5, -5, 0), P(5, 5, 10)}});
  Body(P(0, 0, 0), {{P(-12, -12, 0), P(12, 12, 50)}});
  // The search draws from the shared C random generator, so a fixed seed makes the spot
  // repeatable.
  platform::crt_srand(7);
  VECTOR4D spot;
  ASSERT_TRUE(mover->FindFreeSpot(P(0, 0, 0), &spot, nullptr));
  EXPECT_TRUE(mover->IsFreeAt(spot, nullptr));
  EXPECT_GE(spot.z, 0);

  // In open space the first spot is accepted and the radius shrinks until one lies within 3.
  platform::crt_srand(11);
  ASSERT_TRUE(mover->FindFreeSpot(P(-3000, -3000, 200), &spot, nullptr));
  // Each axis is checked on its own, so the spot may lie slightly more than 3 from the centre in a
  // straight line.
  EXPECT_LT(std::fabs(spot.x + 3000), 3);
  EXPECT_LT(std::fabs(spot.y + 3000), 3);
  EXPECT_LT(std::fabs(spot.z - 200), 3);
}

TEST_F(CollisionTest, FindFreeSpotGivesUpAfterFortyAttempts) {
  COLLISION_BODY* mover = Body(P(20000, 20000, 0), {{P(-5, -5, 0), P(5, 5, 10)}});
  Body(P(0, 0, 0), {{P(-4000, -4000, 0), P(4000, 4000, 8000)}});
  platform::crt_srand(3);
  VECTOR4D spot(1, 2, 3, 1);
  EXPECT_FALSE(mover->FindFreeSpot(P(0, 0, 0), &spot, nullptr));
  // The result is written only on success, so the caller's old value survives a failed search.
  EXPECT_EQ(spot.x, 1);
  // Three draws per attempt, forty attempts.
  const int next = platform::crt_rand();
  // Starting again from the same seed and skipping 120 draws must lead to the same next number.
  // This pins how many draws a failed search uses, since other users of the generator see the
  // sequence shifted by that amount.
  platform::crt_srand(3);
  for (int i = 0; i < 120; ++i) platform::crt_rand();
  EXPECT_EQ(platform::crt_rand(), next);
}

TEST_F(CollisionTest, SupportHeightIsTheHighestSolidTopUnderTheBody) {
  COLLISION_BODY* mover = Body(P(0, 0, 500), {{P(-50, -50, 0), P(50, 50, 100)}});
  COLLISION_BODY* low = Body(P(0, 0, 0), {{P(-200, -200, 0), P(200, 200, 300)}});
  Body(P(40, 0, 0), {{P(0, -10, 0), P(10, 10, 450)}}, false);    // not solid
  // Side contact is enough to block in IsFreeAt but gives no support, as no part of this box lies
  // beneath the body.
  Body(P(50, 0, 0), {{P(0, -10, 0), P(10, 10, 550)}});            // only touches the side
  Body(P(0, 0, 600), {{P(-10, -10, 0), P(10, 10, 10)}});          // bottom above the top
  CONTACT contact;
  EXPECT_EQ(mover->GetSupportHeight(nullptr, &contact), 300);
  EXPECT_EQ(contact.other, low);
  COLLISION_BODY* high = Body(P(-20, 0, 0), {{P(0, -10, 0), P(10, 10, 400)}});
  // Both tops are below the body's underside at 500, and the higher one, 400, wins over 300.
  EXPECT_EQ(mover->GetSupportHeight(nullptr, &contact), 400);
  EXPECT_EQ(contact.other, high);
}

TEST_F(CollisionTest, QueryContactsReportsEachBodyAndKindOnce) {
  COLLISION_BODY* mover = Body(P(0, 0, 0), {{P(-50, -50, 0), P(50, 50, 100)}, {P(-50, 50, 0), P(50, 150, 100)}});
  COLLISION_BODY* same = Body(P(50, 0, 0), {{P(0, -10, 0), P(10, 10, 10)}, {P(0, 20, 0), P(10, 30, 10)}}, false, 2);
  CONTACT_ENTRY entries[8];
  // Both boxes of the other body touch the mover at x = 50, but they share body and kind, so they
  // make one entry. Boxes that are not solid are reported here although they do not block.
  ASSERT_EQ(mover->QueryContacts(entries, 8, nullptr), 1);
  EXPECT_EQ(entries[0].body, same);
  EXPECT_EQ(entries[0].kind, 2);

  auto* other = new COLLISION_BOX;
  other->Init(P(0, 100, 0), P(10, 110, 10), false, 3);
  // The body is already placed, so AddBox has to file the new box in the grid itself; nothing
  // places the body again before the next query.
  same->AddBox(other);
  ASSERT_EQ(mover->QueryContacts(entries, 8, nullptr), 2);
  std::set<int32_t> kinds{entries[0].kind, entries[1].kind};
  EXPECT_EQ(kinds, (std::set<int32_t>{2, 3}));
  // The second argument is the room in the array. With two contacts and room for one, the count
  // returned is 1.
  EXPECT_EQ(mover->QueryContacts(entries, 1, nullptr), 1);
}

TEST_F(CollisionTest, RotationsByQuarterTurns) {
  COLLISION_BODY* body = Body(P(1000, 0, 0), {{P(10, 20, 1), P(30, 60, 2)}});
  COLLISION_BOX* box = body->boxes;
  // One turn maps (x, y) to (-y, x). The y range 20 to 60 becomes x from -60 to -20, so the old
  // maximum supplies the new minimum and the corners have to be put in order again.
  body->RotateQuarterTurns(1);
  EXPECT_EQ(box->min[0], -60);
  EXPECT_EQ(box->max[0], -20);
  EXPECT_EQ(box->min[1], 10);
  EXPECT_EQ(box->max[1], 30);
  EXPECT_EQ(box->min[2], 1);
  // The turned box is filed at its new extent.
  EXPECT_TRUE(Query(P(940, 10, 1), P(941, 11, 2)).count(box));
  // Three more turns close the circle. The comparisons are exact, so turning may not introduce
  // rounding.
  body->RotateQuarterTurns(1);
  body->RotateQuarterTurns(1);
  body->RotateQuarterTurns(1);
  EXPECT_EQ(box->min[0], 10);
  EXPECT_EQ(box->max[1], 60);
  body->RotateQuarterTurns(2);
  EXPECT_EQ(box->min[0], -30);
  EXPECT_EQ(box->max[1], -20);
  body->RotateQuarterTurns(3);  // (x, y) → (y, −x)
  EXPECT_EQ(box->min[0], -60);
  EXPECT_EQ(box->max[0], -20);
  EXPECT_EQ(box->min[1], 10);
  EXPECT_EQ(box->max[1], 30);
  // Four turns are a full circle and leave the box as it is.
  body->RotateQuarterTurns(4);
  EXPECT_EQ(box->min[0], -60);
}

TEST_F(CollisionTest, BoundsOfAllBoxes) {
  COLLISION_BODY empty;
  VECTOR4D lo, hi;
  // A body without boxes answers false but still sets both corners, to the point zero with w = 1.
  EXPECT_FALSE(empty.GetBounds(&lo, &hi));
  EXPECT_TRUE(empty.linked.IsEmpty());
  EXPECT_EQ(lo.w, 1);
  EXPECT_EQ(hi.x, 0);
  COLLISION_BODY* body = Body(P(500, 0, 0), {{P(-5, 0, 0), P(5, 2, 3)}, {P(0, -7, -1), P(1, 1, 9)}});
  ASSERT_TRUE(body->GetBounds(&lo, &hi));
  // Bounds are relative to the body: its x of 500 does not appear. Each side is taken separately,
  // so x comes from the first box and the lowest y from the second.
  EXPECT_EQ(lo.x, -5);
  EXPECT_EQ(lo.y, -7);
  EXPECT_EQ(lo.z, -1);
  EXPECT_EQ(hi.x, 5);
  EXPECT_EQ(hi.y, 2);
  EXPECT_EQ(hi.z, 9);
}

TEST_F(CollisionTest, BeamHitsTheNearestSolidBox) {
  Body(P(3000, 0, 0), {{P(-50, -50, 0), P(50, 50, 100)}}, true, 0, Token(1));
  Body(P(9000, 0, 0), {{P(-50, -50, 0), P(50, 50, 100)}}, true, 0, Token(2));
  Body(P(1000, 0, 0), {{P(-50, -50, 0), P(50, 50, 100)}}, false, 0, Token(3));
  KV_JITTER* object = nullptr;
  float fraction = -1;
  ASSERT_TRUE(context.BeamCollision(P(0, 0, 50), P(10000, 0, 50), 0, &object, &fraction, nullptr, nullptr));
  EXPECT_EQ(object, Token(1));
  // The near face is at 3000 - 50 = 2950, which is 0.295 of the 10000 long beam. The box at 1000
  // comes earlier but is not solid.
  EXPECT_FLOAT_EQ(fraction, 0.295f);
  // The filter passes over the first; the beam goes on through several cells to the second.
  ASSERT_TRUE(context.BeamCollision(P(0, 0, 50), P(10000, 0, 50), 0, &object, &fraction, BeamRejectArgument, Token(1)));
  EXPECT_EQ(object, Token(2));
  EXPECT_FLOAT_EQ(fraction, 0.895f);
  // Backwards along the same line, from the far end.
  ASSERT_TRUE(context.BeamCollision(P(10000, 0, 50), P(0, 0, 50), 0, &object, &fraction, nullptr, nullptr));
  EXPECT_EQ(object, Token(2));
  EXPECT_FLOAT_EQ(fraction, 0.095f);
  // Passing beside, above, or stopping short: no hit.
  EXPECT_FALSE(context.BeamCollision(P(0, 200, 50), P(10000, 200, 50), 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(context.BeamCollision(P(0, 0, 150), P(10000, 0, 150), 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(context.BeamCollision(P(0, 0, 50), P(2900, 0, 50), 0, nullptr, nullptr, nullptr, nullptr));
  // The width lets a beam beside the box touch it.
  ASSERT_TRUE(context.BeamCollision(P(0, 200, 50), P(10000, 200, 50), 160, &object, nullptr, nullptr, nullptr));
  EXPECT_EQ(object, Token(1));
}

TEST_F(CollisionTest, BeamAlongYAndAcrossCells) {
  // A box filed in the neighbouring column is found by a beam whose width reaches it.
  Body(P(2510, 20000, 0), {{P(-20, -20, 0), P(20, 20, 100)}}, true, 0, Token(1));
  KV_JITTER* object = nullptr;
  float fraction = 0;
  // The column edge is at x = 2500. The box centre at 2510 files it on one side while the beam at
  // 2450 runs on the other. Widened by 50, the beam reaches 2500, past the box's face at 2490.
  ASSERT_TRUE(context.BeamCollision(P(2450, 0, 50), P(2450, 40000, 50), 50, &object, &fraction, nullptr, nullptr));
  EXPECT_EQ(object, Token(1));
  EXPECT_FLOAT_EQ(fraction, 19980.0f / 40000.0f);
}

TEST_F(CollisionTest, VerticalBeamWarns) {
  Body(P(0, 0, 1000), {{P(-50, -50, 0), P(50, 50, 100)}}, true, 0, Token(1));
  test_support::LogCapture log;
  KV_JITTER* object = nullptr;
  // With no movement in x or y there is no main direction to step along. The warning is logged,
  // but the boxes over that point are still tested.
  EXPECT_TRUE(context.BeamCollision(P(0, 0, 0), P(0, 0, 2000), 0, &object, nullptr, nullptr, nullptr));
  EXPECT_EQ(object, Token(1));
  EXPECT_TRUE(log.Contains("WARNING: BeamCollision - xDelta and yDelta are zero."));
}

}  // namespace

namespace {

// Many boxes of many sizes in a crowded part of the map, each its own body.
class CrowdTest : public CollisionTest {
 protected:
  // Widths go up to 2800, more than a cell, so boxes spill over into neighbouring cells. Every
  // fifth box is not solid. The tokens start at 1 so that none is null.
  CrowdTest() {
    // This local generator hides the member of the same name: the boxes come from seed 1234, the
    // queries of the tests from seed 99.
    std::mt19937 generator(1234);
    std::uniform_real_distribution<double> where(-9000, 9000), half(1, 1400), low(-200, 200);
    for (int i = 0; i < 400; ++i) {
      const double hx = half(generator), hy = half(generator) / 4, z = low(generator);
      Body(P(where(generator), where(generator), 0), {{P(-hx, -hy, z), P(hx, hy, z + half(generator))}},
           i % 5 != 0, 0, reinterpret_cast<KV_JITTER*>(intptr_t{i + 1}));
    }
  }
  std::mt19937 generator{99};
};

TEST_F(CrowdTest, QueriesFindExactlyTheOverlappingBoxes) {
  std::uniform_real_distribution<double> where(-10000, 10000), size(0, 3000);
  for (int q = 0; q < 300; ++q) {
    const VECTOR4D lo = P(where(generator), where(generator), where(generator) / 20);
    const VECTOR4D hi = P(lo.x + size(generator), lo.y + size(generator), lo.z + size(generator) / 5);
    std::set<const COLLISION_BOX*> expected;
    for (const auto& body : bodies) {
      const COLLISION_BOX* b = body->boxes;
      // The comparisons include equality because touching faces count as overlapping.
      if (b->WorldMax(0) >= lo.x && b->WorldMin(0) <= hi.x && b->WorldMax(1) >= lo.y && b->WorldMin(1) <= hi.y &&
          b->WorldMax(2) >= lo.z && b->WorldMin(2) <= hi.z)
        expected.insert(b);
    }
    ASSERT_EQ(Query(lo, hi), expected) << q;
  }
}

TEST_F(CrowdTest, BeamsFindTheNearestSolidBox) {
  std::uniform_real_distribution<double> where(-11000, 11000), height(-300, 1500), width(0, 100);
  int hits = 0;
  for (int q = 0; q < 300; ++q) {
    const VECTOR4D start = P(where(generator), where(generator), height(generator));
    const VECTOR4D end = P(where(generator), where(generator), height(generator));
    const double w = q % 3 == 0 ? 0.0 : width(generator);
    // The nearest entry over all solid boxes.
    const double d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
    const double s[3] = {start.x, start.y, start.z};
    // The width is not added along the longer of x and y, so it does not make the beam hit earlier
    // in that direction. Equal lengths choose y.
    const int dominant = std::fabs(d[1]) < std::fabs(d[0]) ? 0 : 1;
    double best = 1.0;
    bool expectHit = false;
    for (const auto& body : bodies) {
      const COLLISION_BOX* b = body->boxes;
      if (!b->solid) continue;
      // Entry starts at 0, so a beam that begins inside a box hits it at fraction 0.
      double enter = 0, leave = 1e300;
      bool miss = false;
      for (int axis = 0; axis < 3; ++axis) {
        const double grow = axis == dominant ? 0 : w;
        const double lo = b->WorldMin(axis) - grow, hi = b->WorldMax(axis) + grow;
        if (d[axis] == 0) {
          // A beam parallel to these faces can never enter the range; it misses unless it starts
          // within it.
          miss = miss || s[axis] < lo || s[axis] > hi;
          continue;
        }
        const double t0 = (lo - s[axis]) / d[axis], t1 = (hi - s[axis]) / d[axis];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
      }
      // The beam is inside the box only after entering on all axes and before leaving on any. A
      // box behind the start has a negative exit, and one first reached exactly at the end, at 1,
      // is no hit.
      if (!miss && enter <= leave && leave >= 0 && enter < best) {
        best = enter;
        expectHit = true;
      }
    }
    float fraction = -1;
    KV_JITTER* object = nullptr;
    ASSERT_EQ(context.BeamCollision(start, end, w, &object, &fraction, nullptr, nullptr), expectHit) << q;
    if (expectHit) {
      ++hits;
      // The comparison is exact after narrowing to float, so even a harmless reordering of the
      // arithmetic in BeamCollision can fail here.
      ASSERT_EQ(fraction, float(best)) << q;
      ASSERT_NE(object, nullptr);
    }
  }
  // Guards against a crowd so thin that the comparison would pass on misses alone.
  EXPECT_GT(hits, 50);
}

}  // namespace
