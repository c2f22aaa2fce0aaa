/*
 * Turns queued requests into short lists of world waypoints. Append links a request into a
 * circular list whose head sits in the finder; Update takes requests from its front, and
 * StartSearch either answers at once with the goal itself or seeds the heap. Expand then runs
 * batch after batch until it meets the goal, empties the heap or stops getting nearer, and Finish
 * walks the recorded directions back and smooths the result. The pointer current ties these steps
 * together: the grid is read through it, and clearing it ends a search.
 */
#include "korvan_shared/pathfinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "korvan_datatype/object_id.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "platform/clock.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kWidth = PATHFINDER::Map_Width;

// One direction of travel between nodes, and the square edge its target lies on, for a node of
// even and of odd X.
struct DIRECTION {
  // Node X counts half squares and Y whole ones, so the same heading needs a different step in Y
  // from an even node than from an odd one; hence two sets of offsets.
  int dx;
  int dyEven, dyOdd;
  int rowEven, columnEven;  // square offsets from (Y, X/2)
  uint8_t bitEven;
  int rowOdd, columnOdd;
  uint8_t bitOdd;
};

constexpr uint8_t kTop = SQUARE_TOP_IMPASSABLE;
constexpr uint8_t kRight = SQUARE_RIGHT_IMPASSABLE;

// Entries go round in steps of 45 degrees, so d + 4 is the way back and a difference of 2 is a
// right angle; Expand and Finish count on that order. Example: entry 1 from node (298, 149) leads
// to (299, 148), the bottom edge of square (148, 149), which is the top edge of square (149, 149).
constexpr DIRECTION kDirections[8] = {
    {0, -1, -1, -1, -1, kRight, 0, 0, kTop},   {+1, -1, 0, 0, 0, kTop, 0, 0, kRight},
    {+2, 0, 0, 0, 0, kRight, 1, 1, kTop},      {+1, 0, +1, 1, 0, kTop, 1, 0, kRight},
    {0, +1, +1, 1, -1, kRight, 2, 0, kTop},    {-1, 0, +1, 1, -1, kTop, 1, -1, kRight},
    {-2, 0, 0, 0, -2, kRight, 1, -1, kTop},    {-1, -1, 0, 0, -1, kTop, 0, -1, kRight},
};

// The continuous square coordinates of a world point: column c covers u from c to c + 1, row r
// covers v from r to r + 1.
float U(float x) { return (x + 250.0f) * 0.002f + 149.0f; }
// Rows grow downward while world y grows upward, hence the subtraction: y = 250 gives 149 and y =
// -250 gives 150.
float V(float y) { return 149.0f - (y - 250.0f) * 0.002f; }

// Coordinates this far outside the map name no square and no line of the grid; keeping them
// within it keeps every conversion to an integer defined.
constexpr double kFar = 100000.0;
// A NaN or either infinity becomes +kFar, which the range checks turn away like other coordinates
// off the map.
double Tame(double value) { return std::isfinite(value) ? std::clamp(value, -kFar, kFar) : kFar; }
int Floor(double value) { return static_cast<int>(std::floor(Tame(value))); }
int Ceil(double value) { return static_cast<int>(std::ceil(Tame(value))); }

bool NodeInRange(int x, int y) { return x >= 0 && x < PATHFINDER::kNodesX && y >= 0 && y < PATHFINDER::kNodesY; }
bool SquareInRange(int row, int column) { return row >= 0 && row < kWidth && column >= 0 && column < kWidth; }

// The node reached from (x, y) in direction d, and the square edge that move crosses.
struct MOVE {
  int x, y;
  int row, column;
  uint8_t bit;
};
// Masking d with 7 lets callers pass sums such as a recorded direction plus 4. The result is not
// range-checked, so node and square have to be tested before they index anything.
MOVE Step(int x, int y, int d) {
  const DIRECTION& dir = kDirections[d & 7];
  const int half = x >> 1;
  if ((x & 1) == 0) return {x + dir.dx, y + dir.dyEven, y + dir.rowEven, half + dir.columnEven, dir.bitEven};
  return {x + dir.dx, y + dir.dyOdd, y + dir.rowOdd, half + dir.columnOdd, dir.bitOdd};
}

void Assert(const char* condition) { KERNEL_LOG("ASSERT FAILED: " << condition << " - "); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// PATH_REQUEST

PATH_REQUEST::~PATH_REQUEST() {
  if (pathFinder) pathFinder->Withdraw(this);
}

void PATH_REQUEST::Request(const VECTOR4D& start, const VECTOR4D& goal, GRID* searchGrid,
                           const KV_REFERENCE& searchRegion, int32_t force) {
  goalX = static_cast<float>(goal.x);
  goalY = static_cast<float>(goal.y);
  if (!pathFinder) return;
  // A running search has already read its start and marked its obstacles, so it cannot take new
  // values halfway; it is taken out and filed anew below.
  if (state == kSearching && pathFinder->Withdraw(this)) {
    cancelled = 1;
    state = kWithdrawn;
  }
  startX = static_cast<float>(start.x);
  startY = static_cast<float>(start.y);
  grid = searchGrid;
  region = searchRegion;
  forceSearch = force;
  // The waypoints of the last path stay in place until a search overwrites them, so a reader has
  // to look at pathReady first.
  pathReady = 0;
  cancelled = 0;
  // Still linked: appending again would break the list, and the fields just written are read when
  // the search begins.
  if (queued) return;
  state = kQueued;
  pathFinder->Append(this);
}

void PATH_REQUEST::Cancel() {
  waypointCount = 0;
  currentWaypoint = 0;
  state = kIdle;
  if (!pathFinder) return;
  pathFinder->Withdraw(this);
  cancelled = 1;
  state = kWithdrawn;
}

void PATH_REQUEST::Clear() {
  Cancel();
  region = nullptr;
}

// ---------------------------------------------------------------------------------------------
// PATHFINDER: queue

PATHFINDER::PATHFINDER()
    : clock([] { return platform::monotonic_us(); }),
      nodes(new NODE[size_t{kNodesX} * kNodesY]),
      blocked(new uint8_t[size_t{kWidth} * kWidth]()) {}

PATHFINDER::~PATHFINDER() { Reset(); }

// Inserts before the head, which is the tail of the circle. The request must not be linked
// already, or its old neighbours would keep pointing at it.
void PATHFINDER::Append(PATH_REQUEST* request) {
  request->next = &queue;
  request->prev = queue.prev;
  queue.prev->next = request;
  queue.prev = request;
  request->queued = 1;
  ++queued;
}

bool PATHFINDER::Withdraw(PATH_REQUEST* request) {
  // Update unlinked the request when it became current, so dropping the pointer is enough; the
  // search loop notices the null and moves on.
  if (request == current) {
    current = nullptr;
    return true;
  }
  if (request->queued && request->IsLinked()) {
    request->Unlink();
    request->queued = 0;
    --queued;
    return true;
  }
  return false;
}

// Requests are unlinked one by one because they live in their owners and would otherwise keep
// links into this finder's head after its destruction. Generation 255 makes the next search wipe
// the nodes.
void PATHFINDER::Reset() {
  while (queue.IsLinked()) {
    auto* request = static_cast<PATH_REQUEST*>(queue.next);
    request->Unlink();
    request->queued = 0;
    request->state = PATH_REQUEST::kIdle;
  }
  if (current) current->state = PATH_REQUEST::kIdle;
  current = nullptr;
  queued = 0;
  openNext = 1;
  generation = 255;
}

// ---------------------------------------------------------------------------------------------
// PATHFINDER: geometry

void PATHFINDER::CellToWorld(int x, int y, double* worldX, double* worldY) {
  *worldX = (x / 2.0 - 149.0) * 500.0 - 250.0;
  *worldY = (x & 1) == 0 ? (149.0 - (y + 0.5)) * 500.0 + 250.0 : (149.0 - (y + 1.0)) * 500.0 + 250.0;
}

// Each node owns the diamond around its edge midpoint, and the sums u + v and v - u number those
// diamonds. Example: u = 149.2 and v = 149.6 give a = 298 and c = 0, so node (298, 149), the left
// edge of square (149, 149).
void PATHFINDER::WorldToCell(float worldX, float worldY, int* x, int* y) {
  const float u = static_cast<float>(Tame(U(worldX)));
  const float v = static_cast<float>(Tame(V(worldY)));
  const int a = Floor(u + v);
  const int c = Floor(v - u);
  *x = a - c;
  *y = (a + c) >> 1;
}

// Estimates length without a square root. Example: (3, -8) gives 8 + 1 = 9.
int32_t PATHFINDER::Distance(int32_t dx, int32_t dy) {
  const int32_t ax = dx < 0 ? -dx : dx;
  const int32_t ay = dy < 0 ? -dy : dy;
  return std::max(ax, ay) + (std::min(ax, ay) >> 1);
}

// Callers need current to be set still; without a request, a grid or grid data the answer is 0 and
// no edge counts as closed.
uint8_t PATHFINDER::GridSquare(int row, int column) const {
  const GRID* grid = current ? current->grid : nullptr;
  return grid && grid->data ? grid->GetSquare(row, column) : 0;
}

bool PATHFINDER::LineIsClear(float fromX, float fromY, float toX, float toY) const {
  const double uFrom = U(fromX), vFrom = V(fromY), uTo = U(toX), vTo = V(toY);
  for (double value : {uFrom, vFrom, uTo, vTo})
    if (!std::isfinite(value) || std::fabs(value) > kFar) return false;

  // A vertical grid line u = L is the right edge of column L - 1.
  auto columnLineClear = [&](int line, double v) {
    if (line < 1 || line > kWidth - 1) return false;
    // Rows 0.15 of a square to either side are tested, so that a path does not graze the end of a
    // wall: v = 10.05 tests rows 9 and 10, v = 10.5 tests row 10 twice.
    const int rows[2] = {Floor(v - 0.15), Floor(v + 0.15)};
    for (int row : rows) {
      if (row < 0 || row >= kWidth) return false;
      if ((GridSquare(row, line - 1) | Blocked(row, line - 1)) & kRight) return false;
    }
    return true;
  };
  // A horizontal grid line v = K is the top edge of row K.
  auto rowLineClear = [&](int line, double u) {
    if (line < 1 || line > kWidth - 1) return false;
    const int columns[2] = {Floor(u - 0.15), Floor(u + 0.15)};
    for (int column : columns) {
      if (column < 0 || column >= kWidth) return false;
      if ((GridSquare(line, column) | Blocked(line, column)) & kTop) return false;
    }
    return true;
  };

  if (uTo != uFrom) {
    const double slope = (vTo - vFrom) / (uTo - uFrom);
    if (uTo > uFrom) {
      // A grid line under the start is skipped and one under the end is tested: from u = 10 to 12
      // the lines are 11 and 12, and from 12 back to 10 they are 11 and 10.
      for (int line = Floor(uFrom) + 1; line <= uTo; ++line)
        if (!columnLineClear(line, vFrom + (line - uFrom) * slope)) return false;
    } else {
      for (int line = Ceil(uFrom) - 1; line >= uTo; --line)
        if (!columnLineClear(line, vFrom + (line - uFrom) * slope)) return false;
    }
  }
  // A level path crosses no horizontal grid line, and the slope below would divide by zero.
  if (vTo == vFrom) return true;
  const double slope = (uTo - uFrom) / (vTo - vFrom);
  if (vTo > vFrom) {
    for (int line = Floor(vFrom) + 1; line <= vTo; ++line)
      if (!rowLineClear(line, uFrom + (line - vFrom) * slope)) return false;
  } else {
    for (int line = Ceil(vFrom) - 1; line >= vTo; --line)
      if (!rowLineClear(line, uFrom + (line - vFrom) * slope)) return false;
  }
  return true;
}

void PATHFINDER::MarkBlocked(const VECTOR4D& min, const VECTOR4D& max) {
  const double x0 = (min.x + 250.0) * 0.002 + 149.5;
  const double x1 = (max.x + 250.0) * 0.002 + 149.5;
  const double vTop = 149.0 - (max.y - 250.0) * 0.002;
  const double vBottom = 149.0 - (min.y - 250.0) * 0.002;
  // Range ends are exclusive. Clamping them first keeps the writes inside the array, and a box
  // wholly off the map leaves an empty range.
  auto mark = [&](int rowFrom, int rowTo, int columnFrom, int columnTo, uint8_t bit) {
    rowFrom = std::max(rowFrom, 0);
    rowTo = std::min(rowTo, kWidth);
    columnFrom = std::max(columnFrom, 0);
    columnTo = std::min(columnTo, kWidth);
    for (int row = rowFrom; row < rowTo; ++row)
      for (int column = columnFrom; column < columnTo; column += 2) blocked[size_t(column) * kWidth + size_t(row)] |= bit;
  };
  mark(Ceil(vTop), Ceil(vBottom), Floor(x0 + 0.5), Floor(x1 + 0.5), kTop);
  mark(Floor(vTop + 0.5), Floor(vBottom + 0.5), Floor(x0), Floor(x1), kRight);
}

// ---------------------------------------------------------------------------------------------
// PATHFINDER: the open list

void PATHFINDER::OpenPush(const OPEN_ENTRY& entry) {
  int i;
  if (openNext > kOpenSize) {
    // Full: the new entry takes the place of the last one when it is better, or is dropped.
    if (entry.key >= open[kOpenSize].key) return;
    i = kOpenSize;
  } else {
    i = openNext++;
  }
  // Larger parents move down into the hole and the entry is written once at the end; an entry with
  // an equal key stays below its parent.
  while (i > 1 && entry.key < open[i / 2].key) {
    open[i] = open[i / 2];
    i /= 2;
  }
  open[i] = entry;
}

bool PATHFINDER::OpenPop(OPEN_ENTRY* entry) {
  if (openNext <= 1) return false;
  *entry = open[1];
  // The last entry refills the root and sinks past smaller children. With a single entry openNext
  // falls to 1, the loop ends at once and the heap is empty.
  const OPEN_ENTRY moved = open[--openNext];
  int i = 1;
  for (;;) {
    int child = i * 2;
    if (child >= openNext) break;
    if (child + 1 < openNext && open[child + 1].key < open[child].key) ++child;
    if (!(open[child].key < moved.key)) break;
    open[i] = open[child];
    i = child;
  }
  open[i] = moved;
  return true;
}

// ---------------------------------------------------------------------------------------------
// PATHFINDER: the search

void PATHFINDER::Update() {
  if (!current && !queue.IsLinked()) return;
  while (queue.IsLinked() || current) {
    if (!current) {
      auto* request = static_cast<PATH_REQUEST*>(queue.next);
      request->Unlink();
      current = request;
      request->queued = 0;
      request->state = PATH_REQUEST::kSearching;
      --queued;
      StartSearch(request->startX, request->startY, request->goalX, request->goalY);
      if (!current) continue;
    }
    // The current request is no longer counted in queued, and the share is worked out again before
    // each batch. With 4 others waiting the limit is 500000 microseconds; with none or one it is
    // the full two seconds.
    timeLimit = kSearchTime / std::clamp(queued, 1, kMaxShares);
    if (Expand()) {
      Finish(false);
      continue;
    }
    if (!current) continue;
    if (current->cancelled) {
      current->state = PATH_REQUEST::kWithdrawn;
      current->waypointCount = current->currentWaypoint = 0;
      current->pathReady = 1;
      current = nullptr;
      continue;
    }
    // The clock is read between batches, so a search may run past its limit by up to one batch.
    const int64_t now = Now();
    if (current && now - startTime > timeLimit) Finish(true);
  }
}

void PATHFINDER::StartSearch(float fromX, float fromY, float toX, float toY) {
  PATH_REQUEST* request = current;
  auto* region = dynamic_cast<KV_REGION*>(request->region.Get());
  if (!region || region->GetState() != KV_OBJECT_BASE::kResolved) {
    KERNEL_LOG("Error: Attempt to find path for rover not in any region");
    // The search cannot run: the request ends at once with no path, so that its rover learns.
    request->state = PATH_REQUEST::kReady;
    request->waypointCount = request->currentWaypoint = 0;
    request->pathReady = 1;
    current = nullptr;
    return;
  }
  // Raising the generation makes the nodes of earlier searches count as unvisited without touching
  // them. After 255 the byte wraps to 0, the value in a fresh NODE, so the array is wiped and
  // counting restarts at 1.
  if (generation++ == 255) {
    std::fill_n(nodes.get(), size_t{kNodesX} * kNodesY, NODE{});
    ++generation;
  }
  std::memset(blocked.get(), 0, size_t{kWidth} * kWidth);
  startTime = Now();

  // The units of the region are obstacles for this search.
  std::vector<KV_REFERENCE> objects(region->objects.begin(), region->objects.end());
  for (const KV_REFERENCE& reference : objects) {
    auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
    if (!object || object == request->owner) continue;
    const uint16_t type = object->GetId().GetType();
    if (type != OBJECT_TYPE_ROVER && type != OBJECT_TYPE_PLAYER && type != OBJECT_TYPE_GHOST) continue;
    VECTOR4D low, high;
    if (!object->body.boxes || !object->body.GetBounds(&low, &high)) continue;
    const VECTOR4D& at = object->body.position;
    // The box grows by 250 units, half a square, on each side in x and y; z takes no part in the
    // marking.
    MarkBlocked(VECTOR4D(at.x + low.x - 250.0, at.y + low.y - 250.0, at.z + low.z, 1.0),
                VECTOR4D(at.x + high.x + 250.0, at.y + high.y + 250.0, at.z + high.z, 1.0));
  }
  request->searchStarted = 1;

  // Comes after the obstacles are marked, since the line test reads them as well as the grid.
  if (!request->forceSearch && LineIsClear(fromX, fromY, toX, toY)) {
    request->state = PATH_REQUEST::kReady;
    request->waypoints[0] = {toX, toY};
    request->waypointCount = 1;
    request->currentWaypoint = 0;
    request->pathReady = 1;
    current = nullptr;
    return;
  }

  // The goal node is not clamped, as it serves just to measure distances; with a goal off the map
  // the score does not reach 0 and the path leads to the nearest node found. The start is clamped
  // because it indexes the nodes.
  WorldToCell(toX, toY, &goalX, &goalY);
  int x = 0, y = 0;
  WorldToCell(fromX, fromY, &x, &y);
  x = std::clamp(x, 0, kNodesX - 1);
  y = std::clamp(y, 0, kNodesY - 1);
  bestScore = kNoScore;
  bestX = bestY = -1;
  // A start on a closed edge may leave across closed edges until its first open move.
  if (x & 1) {
    startEscape = y + 1 < kWidth ? GridSquare(y + 1, x >> 1) & kTop : 0;
  } else {
    startEscape = (x >> 1) >= 1 ? GridSquare(y, (x >> 1) - 1) & kRight : 0;
  }
  Node(x, y) = {8, generation, 1};
  openNext = 1;
  OpenPush({static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 8});
}

bool PATHFINDER::Expand() {
  bool improved = false;
  int expansions = 0;
  OPEN_ENTRY entry;
  while (OpenPop(&entry)) {
    if (!current || current->cancelled) return false;
    // A batch that brought no node nearer to the goal ends the search. Answering true sends Update
    // to Finish with the best node so far, not to its branch for cancelled requests.
    if (++expansions > kBatch) {
      if (improved) return false;
      current->cancelled = 1;
      return true;
    }
    const int x = entry.x, y = entry.y;
    if (x < 0 || x >= kNodesX) {
      Assert("qi.x >= 0 && qi.x < Map_Width * 2");
      continue;
    }
    if (y < 0 || y >= kNodesY) {
      Assert("qi.y >= 0 && qi.y < Map_Width");
      continue;
    }
    const int32_t s = Distance(goalX - x, goalY - y);
    if (s < bestScore) {
      bestScore = s;
      bestX = x;
      bestY = y;
      improved = true;
      if (s == 0) return true;
    }
    const int parentDir = entry.dir;
    // Turns sharper than a right angle are not tried. Example: direction 0 runs from -2 to 2,
    // which the mask makes 6, 7, 0, 1, 2; the start, with direction 8, tries all eight.
    const int first = parentDir == 8 ? 0 : parentDir - 2;
    const int last = parentDir == 8 ? 7 : parentDir + 2;
    for (int turn = first; turn <= last; ++turn) {
      const int d = turn & 7;
      const MOVE move = Step(x, y, d);
      if (!NodeInRange(move.x, move.y) || !SquareInRange(move.row, move.column)) continue;
      uint8_t grid = GridSquare(move.row, move.column);
      // The escape ignores closed grid edges but not those of units, and the first examined move
      // over an open edge ends it for the rest of the search.
      if (startEscape) {
        if (grid & move.bit) {
          grid = 0;
        } else {
          startEscape = 0;
        }
      }
      if ((grid | Blocked(move.row, move.column)) & move.bit) continue;
      NODE& node = Node(move.x, move.y);
      if (node.generation != generation) node = {8, generation, 0};
      // Five for a whole square straight on, three for a half-square diagonal, two more for a
      // turn, then twice the change in distance to the goal. Going on in direction 2 with the goal
      // 10 away in X alone: 5 + 2 * (8 - 10) = 1.
      int32_t key = entry.key + ((d & 1) ? 3 : 5) + (d != parentDir ? 2 : 0);
      key += 2 * (Distance(goalX - move.x, goalY - move.y) - s);
      // The lower bound keeps keys from falling along a path, the upper one keeps them within 16
      // bits.
      key = std::clamp<int32_t>(key, entry.key, 0xfffe);
      if (node.key != 0 && node.key < key) continue;
      node.key = static_cast<uint16_t>(key);
      node.dir = static_cast<uint8_t>(d);
      OpenPush({static_cast<int16_t>(move.x), static_cast<int16_t>(move.y), static_cast<uint16_t>(key),
                static_cast<uint8_t>(d)});
    }
  }
  return true;
}

// Handles a found goal, an empty heap and a timeout alike, by walking back from the best node.
// When that node is the start itself, the request becomes ready with no waypoints.
void PATHFINDER::Finish(bool timedOut) {
  PATH_REQUEST* request = current;
  if (!request) return;
  PATH_WAYPOINT found[kMaxWalk];
  int count = 0;
  int walked = 0;
  const bool haveBest = bestScore != kNoScore;
  if (haveBest && (bestX < 0 || bestX >= kNodesX)) Assert("bestX >= 0 && bestX < Map_Width * 2");
  if (haveBest && (bestY < 0 || bestY >= kNodesY)) Assert("bestY >= 0 && bestY < Map_Width");
  if (haveBest && NodeInRange(bestX, bestY) && Node(bestX, bestY).dir < 8) {
    // Walk back to the start; every change of direction is a turning point.
    int x = bestX, y = bestY;
    int previousDir = -1;
    // Directions recorded by equal keys may lead round in a circle: the walk is bounded.
    while (count < kMaxWalk && walked < kNodesX * kNodesY && NodeInRange(x, y)) {
      const NODE& node = Node(x, y);
      if (node.generation != generation || node.dir >= 8) break;
      // The first node visited is recorded as the far end of the path; the start, whose direction
      // is 8, stops the walk and is left out.
      if (node.dir != previousDir) {
        if (count == 0 && bestScore == 0) {
          found[count++] = {request->goalX, request->goalY};
        } else {
          double wx = 0, wy = 0;
          CellToWorld(x, y, &wx, &wy);
          found[count++] = {static_cast<float>(wx), static_cast<float>(wy)};
        }
      }
      previousDir = node.dir;
      ++walked;
      const MOVE back = Step(x, y, node.dir + 4);
      x = back.x;
      y = back.y;
    }
    std::reverse(found, found + count);
    // After the reversal the points cut off are those farthest from the start.
    count = std::min(count, int{PATH_REQUEST::kMaxWaypoints});
  }

  // Smoothing: a turning point is dropped when the next one can be seen from the last one kept.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    // The first and last points are kept in any case. kept does not run ahead of i, so compacting
    // in place overwrites no point still to be read.
    if (!last && kept > 0) {
      const PATH_WAYPOINT& from = found[i + 1];
      const PATH_WAYPOINT& to = found[kept - 1];
      if (LineIsClear(from.x, from.y, to.x, to.y)) continue;
    }
    found[kept++] = found[i];
  }

  std::copy(found, found + kept, request->waypoints);
  request->waypointCount = kept;
  request->currentWaypoint = 0;
  request->pathReady = 1;
  request->state = timedOut && walked > 2 ? PATH_REQUEST::kPartial : PATH_REQUEST::kReady;
  // Cleared last, since LineIsClear above reads the grid through it.
  current = nullptr;
}
