#pragma once
// PATHFINDER: finds rovers their way around buildings, walls, terrain and other units. A rover
// files its PATH_REQUEST (start, goal, grid, region); once per frame the path finder works through
// its queue: for each request it first tries the straight line and only when that is blocked runs
// a best-first search over the midpoints of the grid squares' edges, scoring moves by length and
// turns and guiding the search toward the goal. The result is a short list of world waypoints (at
// most 64) written back into the request.
//
// Nodes: with Map_Width 300, node (X, Y) has X in 0..599 and Y in 0..299. Even X = 2c is the
// midpoint of the left edge of square (Y, c), odd X = 2c + 1 the midpoint of its bottom edge.
// Moves go in eight directions; a move is blocked by the impassable bit of the grid square edge
// its target lies on, or by the same bit in the moving-obstacle map of the current search.
//
// One update finishes every queued request before it returns, each search limited in time (two
// seconds shared by up to 20 waiting requests) and each batch of 256 expansions required to come
// nearer to the goal.
#include <cstdint>
#include <functional>
#include <memory>

#include "korvan_datatype/kv_reference.h"
#include "shared_kernel/vector4d.h"

class GRID;
class KV_JITTER;
class PATHFINDER;

// A link of the path finder's queue: a circular doubly linked list through the finder's head.
struct PATH_LINK {
  PATH_LINK* next = this;
  PATH_LINK* prev = this;
  PATH_LINK() = default;
  PATH_LINK(const PATH_LINK&) = delete;
  PATH_LINK& operator=(const PATH_LINK&) = delete;
  bool IsLinked() const { return next != this; }
  void Unlink() {
    prev->next = next;
    next->prev = prev;
    next = prev = this;
  }
};

struct PATH_WAYPOINT {
  float x = 0.0f;
  float y = 0.0f;
};

// The path request a rover embeds.
class PATH_REQUEST : public PATH_LINK {
 public:
  enum STATE : int32_t {
    kIdle = 0,
    kQueued = 2,
    kSearching = 3,
    kPartial = 4,  // the search ran out of time; the path leads part of the way
    kReady = 5,
    kWithdrawn = 6,
  };
  static constexpr int kMaxWaypoints = 64;

  PATH_REQUEST() = default;
  // Leaves the path finder's queue, so that no finder keeps a request that is gone.
  ~PATH_REQUEST();

  // Stores the goal and, with a path finder, files the request at the tail of the queue (a request
  // already queued keeps its place and takes the new start, goal, grid and region; one being
  // searched is withdrawn and queued again).
  void Request(const VECTOR4D& start, const VECTOR4D& goal, GRID* searchGrid, const KV_REFERENCE& searchRegion,
               int32_t force);
  // Back to idle; with a path finder the request leaves the queue or the search and is withdrawn.
  void Cancel();
  // Cancel, then lets go of the region.
  void Clear();

  PATH_WAYPOINT waypoints[kMaxWaypoints];
  int32_t waypointCount = 0;
  int32_t currentWaypoint = 0;
  float startX = 0.0f, startY = 0.0f;
  float goalX = 0.0f, goalY = 0.0f;
  int32_t state = kIdle;
  uint8_t queued = 0;
  uint8_t cancelled = 0;
  uint8_t pathReady = 0;
  int32_t searchStarted = 0;
  // When set the straight-line shortcut is not tried.
  int32_t forceSearch = 0;
  // The rover that owns the request; it is no obstacle to itself.
  KV_JITTER* owner = nullptr;
  GRID* grid = nullptr;
  KV_REFERENCE region;
  PATHFINDER* pathFinder = nullptr;
};

class PATHFINDER {
 public:
  static constexpr int Map_Width = 300;
  static constexpr int kNodesX = Map_Width * 2;
  static constexpr int kNodesY = Map_Width;
  static constexpr int kOpenSize = 512;
  static constexpr int kBatch = 256;
  static constexpr int kMaxWalk = 128;
  static constexpr int32_t kNoScore = 0x7ffffff;
  // The time shared by the waiting requests, in microseconds.
  static constexpr int64_t kSearchTime = 2000000;
  static constexpr int kMaxShares = 20;

  struct OPEN_ENTRY {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t key = 0;
    uint8_t dir = 0;
  };
  struct NODE {
    uint8_t dir = 8;  // 0..7 the direction by which the node was reached; 8 the start or not reached
    uint8_t generation = 0;
    uint16_t key = 0;  // 0 = no key yet
  };

  PATHFINDER();
  ~PATHFINDER();
  PATHFINDER(const PATHFINDER&) = delete;
  PATHFINDER& operator=(const PATHFINDER&) = delete;

  // The per-frame step: finishes every queued request.
  void Update();
  // Withdraws every request (the world is being cleared): an empty queue, no current request.
  void Reset();
  bool IsIdle() const { return queued == 0 && !current; }

  // The world position of a node.
  static void CellToWorld(int x, int y, double* worldX, double* worldY);
  // The node a world point belongs to (not clamped to the lattice).
  static void WorldToCell(float worldX, float worldY, int* x, int* y);
  // max(|dx|, |dy|) + min(|dx|, |dy|) / 2, in integers.
  static int32_t Distance(int32_t dx, int32_t dy);

  // The steps of a search; Update drives them.
  void StartSearch(float fromX, float fromY, float toX, float toY);
  // One batch of at most 256 expansions; true when the search is finished.
  bool Expand();
  void Finish(bool timedOut);
  // Whether a straight line crosses no impassable edge of the grid nor of the obstacle map.
  bool LineIsClear(float fromX, float fromY, float toX, float toY) const;
  // Marks the obstacle map under a box of the world (the moving units of the region).
  void MarkBlocked(const VECTOR4D& min, const VECTOR4D& max);
  void OpenPush(const OPEN_ENTRY& entry);
  bool OpenPop(OPEN_ENTRY* entry);

  // Microseconds of the performance counter; tests put their own clock in.
  std::function<int64_t()> clock;

  // The heap, 1-based: open[1] .. open[openNext - 1].
  OPEN_ENTRY open[kOpenSize + 1];
  int32_t openNext = 1;
  std::unique_ptr<NODE[]> nodes;       // X × 300 + Y
  std::unique_ptr<uint8_t[]> blocked;  // column × 300 + row: the impassable bits of moving units
  PATH_LINK queue;
  int32_t queued = 0;
  int32_t goalX = 0, goalY = 0;  // the goal node
  int32_t bestX = -1, bestY = -1;
  int32_t bestScore = kNoScore;
  PATH_REQUEST* current = nullptr;
  int64_t startTime = 0;
  // The time limit of the current search, in microseconds.
  int64_t timeLimit = 0;
  uint8_t generation = 255;
  uint8_t startEscape = 0;

 private:
  friend class PATH_REQUEST;
  NODE& Node(int x, int y) { return nodes[size_t(x) * kNodesY + size_t(y)]; }
  uint8_t Blocked(int row, int column) const { return blocked[size_t(column) * Map_Width + size_t(row)]; }
  uint8_t GridSquare(int row, int column) const;
  // Takes the request out of the queue or the search; answers whether it was in either.
  bool Withdraw(PATH_REQUEST* request);
  void Append(PATH_REQUEST* request);
  int64_t Now() const { return clock(); }
};
