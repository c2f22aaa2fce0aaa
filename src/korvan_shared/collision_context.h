#pragma once
// Axis-aligned collision boxes of the playfield objects and the context that files them.
//
// Every playfield object owns one COLLISION_BODY: a position and a list of boxes given relative to
// it. A placed body's boxes are filed in the COLLISION_CONTEXT, a fixed grid of cells, each box in
// the cell that holds its centre; queries widen their cell range by the largest half-extent ever
// placed so that no box is missed. On top of the queries the body moves with collision, tests and
// searches free positions, finds what it stands on and what it touches, and the context casts
// beams.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "korvan_datatype/object_id.h"
#include "shared_kernel/ilist.h"
#include "shared_kernel/vector4d.h"

class KV_JITTER;
class COLLISION_BODY;
class COLLISION_CONTEXT;

// (this body's object, other body's object) → whether the other blocks this one.
using COLLISION_FILTER = bool (*)(KV_JITTER* self, KV_JITTER* other);
// (object, filter argument) → whether the beam may hit the object.
using BEAM_FILTER = bool (*)(KV_JITTER* object, void* argument);

// A link of a circular list; a cell of the context is a bare list head.
using COLLISION_LINK = ILIST_NODE;

struct COLLISION_BOX : COLLISION_LINK {
  float position[3] = {0, 0, 0};  // the body's position at its last placement or move
  float min[3] = {0, 0, 0};       // relative to the body's position
  float max[3] = {0, 0, 0};
  COLLISION_BODY* body = nullptr;
  COLLISION_BOX* nextInBody = nullptr;
  COLLISION_LINK* cell = nullptr;
  int32_t kind = 0;
  uint8_t solid = 0;

  // Stores the corners as floats, unlinked. A corner pair with max below min on an axis is logged
  // and kept.
  void Init(const VECTOR4D& minCorner, const VECTOR4D& maxCorner, bool isSolid, int32_t boxKind);

  void SetPosition(const VECTOR4D& at) {
    position[0] = float(at.x);
    position[1] = float(at.y);
    position[2] = float(at.z);
  }
  double WorldMin(int axis) const { return double(position[axis]) + double(min[axis]); }
  double WorldMax(int axis) const { return double(position[axis]) + double(max[axis]); }
};

struct CONTACT {
  VECTOR4D normal{0, 0, 0, 1};
  double fraction = 1.0;
  COLLISION_BODY* other = nullptr;
};

struct CONTACT_ENTRY {
  COLLISION_BODY* body = nullptr;
  int32_t kind = 0;
};

class COLLISION_BODY {
 public:
  COLLISION_BODY() = default;
  explicit COLLISION_BODY(KV_JITTER* owner) : object(owner) {}
  ~COLLISION_BODY();
  COLLISION_BODY(const COLLISION_BODY&) = delete;
  COLLISION_BODY& operator=(const COLLISION_BODY&) = delete;

  VECTOR4D position{0, 0, 0, 1};
  KV_JITTER* object = nullptr;
  COLLISION_BOX* boxes = nullptr;
  COLLISION_CONTEXT* context = nullptr;
  KV_OBJECT_ID linked;  // a related object, such as the building a door belongs to

  // Stores the position and files every box in the cell of its world centre.
  void Link(const VECTOR4D& at);
  // Takes every box out of its cell; the body keeps its context.
  void Unlink();
  // Takes every box out of its cell and forgets the context: nothing of the body collides until it
  // is placed again.
  void Unfile();
  // Stores the position and refiles the boxes whose centre moved to another cell.
  void SetTransform(const VECTOR4D& at);
  // Takes ownership of the box and puts it at the front of the list.
  void AddBox(COLLISION_BOX* box);
  // Takes every box out of its cell and deletes it.
  void Clear();
  // Reads the box section of a collision file (from its magic on).
  bool ReadSmsh(const uint8_t* data, size_t length);
  // Writes the box section of a collision file.
  bool WriteSmsh(std::FILE* file) const;
  // Turns all boxes by n quarter turns about the vertical axis (only the low two bits count).
  void RotateQuarterTurns(int n);
  // The smallest box around all boxes, relative to the position; false without boxes.
  bool GetBounds(VECTOR4D* outMin, VECTOR4D* outMax) const;
  void SetLinkedId(const KV_OBJECT_ID& id) { linked = id; }

  bool IsFreeAt(const VECTOR4D& at, COLLISION_FILTER filter) const;
  bool TryMove(const VECTOR4D& at, COLLISION_FILTER filter);
  // The earliest contact when moving from the position to the target.
  void Collide(const VECTOR4D& target, CONTACT* contact, COLLISION_FILTER filter) const;
  // Collide, then move as far as the contact allows.
  void Sweep(const VECTOR4D& target, CONTACT* contact, COLLISION_FILTER filter);
  // Searches a free position near the centre, narrowing after each success.
  bool FindFreeSpot(const VECTOR4D& centre, VECTOR4D* outPosition, COLLISION_FILTER filter) const;
  // The highest top of a solid box under this body (0 when none).
  double GetSupportHeight(COLLISION_FILTER filter, CONTACT* contact) const;
  // The bodies whose boxes touch this body's boxes, each with the touching box's kind.
  int QueryContacts(CONTACT_ENTRY* out, int capacity, COLLISION_FILTER filter) const;

 private:
  bool Blocks(const COLLISION_BOX* other, COLLISION_FILTER filter) const;
};

class COLLISION_CONTEXT {
 public:
  COLLISION_CONTEXT() = default;
  ~COLLISION_CONTEXT();
  COLLISION_CONTEXT(const COLLISION_CONTEXT&) = delete;
  COLLISION_CONTEXT& operator=(const COLLISION_CONTEXT&) = delete;

  std::unique_ptr<COLLISION_LINK[]> cells;
  float width = 0, height = 0;
  float xmin = 0, ymin = 0;
  float cellWidth = 0, cellHeight = 0;
  uint32_t nx = 0, ny = 0;
  float maxHalfX = 0, maxHalfY = 0, maxHalfZ = 0;

  void Init(float xMin, float xMax, float yMin, float yMax, uint32_t cellsX, uint32_t cellsY);
  // The cell of a point; points outside the square fall into the border cells.
  COLLISION_LINK* CellAt(float x, float y) const;
  // The cell that holds the box's world centre.
  COLLISION_LINK* CellOf(const COLLISION_BOX* box) const;
  // Column and row of a point, clamped to the grid.
  uint32_t ColumnAt(double x) const;
  uint32_t RowAt(double y) const;
  // Places a body at a position, taking it out of its former cells first.
  void Place(COLLISION_BODY& body, const VECTOR4D& at);
  // The first solid box that a beam of the given half-width meets between start and end.
  bool BeamCollision(const VECTOR4D& start, const VECTOR4D& end, double beamWidth, KV_JITTER** outObject,
                     float* outFraction, BEAM_FILTER filter, void* argument) const;

  // Files a box in the cell of its world centre, at the front, and grows the half-extents.
  void File(COLLISION_BOX* box);
  static void Remove(COLLISION_BOX* box);

 private:
  void DetachAll();
};

// Walks the boxes whose world extent overlaps a query box, boundaries included. It does not
// filter by body, solidity or filter; callers do.
class COLLISION_ITERATOR {
 public:
  COLLISION_ITERATOR(const COLLISION_CONTEXT* context, const VECTOR4D& min, const VECTOR4D& max);
  COLLISION_BOX* First();
  COLLISION_BOX* Next();

 private:
  bool Overlaps(const COLLISION_BOX* box) const;
  COLLISION_BOX* Scan(COLLISION_LINK* from);

  const COLLISION_CONTEXT* context_;
  double min_[3];
  double max_[3];
  uint32_t x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
  uint32_t cx_ = 0, cy_ = 0;
  COLLISION_BOX* box_ = nullptr;
  bool empty_ = true;
};
