/*
 * Keeps axis-aligned boxes in a flat grid of cells and answers overlap, sweep, support, free-spot
 * and beam queries on them. A body owns a chain of boxes; linking or moving it sets their
 * positions and files each box in the one cell under its centre. Because a large box still sits in
 * a single cell, the context remembers the largest half-extents and queries widen their cell range
 * by them. Body queries run an iterator over that range and narrow the boxes it finds with a
 * filter, while beams walk the cells themselves. The grid must be set up with Init before anything
 * is filed, and boxes must not be refiled while an iterator stands on them.
 */
#include "korvan_shared/collision_context.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

// A cell index along one axis of the grid, clamped to 0 … count − 1 (NaN falls to 0).
uint32_t ClampCell(double cell, uint32_t count) {
  // The negated comparison is what catches NaN, which fails every comparison.
  if (!(cell >= 0.0) || count == 0) return 0;
  // The upper bound is tested on the double, before the cast, because converting a value too large
  // for uint32_t is undefined.
  if (cell >= double(count - 1)) return count - 1;
  return static_cast<uint32_t>(cell);
}

KV_JITTER* ObjectOf(const COLLISION_BODY* body) { return body ? body->object : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// COLLISION_BOX

void COLLISION_BOX::Init(const VECTOR4D& minCorner, const VECTOR4D& maxCorner, bool isSolid, int32_t boxKind) {
  // The corners are relative to the body, not world coordinates; the position is added through
  // SetPosition when the body is linked.
  min[0] = float(minCorner.x);
  min[1] = float(minCorner.y);
  min[2] = float(minCorner.z);
  max[0] = float(maxCorner.x);
  max[1] = float(maxCorner.y);
  max[2] = float(maxCorner.z);
  // Crossed corners are only logged; the box keeps them as given.
  if (maxCorner.x - minCorner.x < 0.0) KERNEL_LOG("ASSERT FAILED: " << "max.x - min.x >= 0.0" << " - ");
  if (maxCorner.y - minCorner.y < 0.0) KERNEL_LOG("ASSERT FAILED: " << "max.y - min.y >= 0.0" << " - ");
  if (maxCorner.z - minCorner.z < 0.0) KERNEL_LOG("ASSERT FAILED: " << "max.z - min.z >= 0.0" << " - ");
  solid = isSolid ? 1 : 0;
  kind = boxKind;
  cell = nullptr;
  // A link that points at itself counts as unlinked, so the box can be filed or removed without
  // special cases for null.
  next = this;  // unlinked, whatever it was
  prev = this;
}

// ---------------------------------------------------------------------------------------------
// COLLISION_CONTEXT

COLLISION_CONTEXT::~COLLISION_CONTEXT() { DetachAll(); }

// Empties every cell but deletes no box, since boxes belong to their bodies. Each Remove also
// clears the box's cell pointer, so a body cleared later does not touch a grid that is gone.
void COLLISION_CONTEXT::DetachAll() {
  // Boxes still filed here must not keep pointers into cells that go away.
  if (!cells) return;
  for (uint32_t i = 0; i < nx * ny; ++i) {
    COLLISION_LINK* head = &cells[i];
    while (head->IsLinked()) Remove(static_cast<COLLISION_BOX*>(head->next));
  }
}

void COLLISION_CONTEXT::Init(float xMin, float xMax, float yMin, float yMax, uint32_t cellsX, uint32_t cellsY) {
  // Runs while nx, ny and cells still describe the old grid; after the new sizes are stored the
  // loop would cover the wrong number of cells.
  DetachAll();
  width = xMax - xMin;
  height = yMax - yMin;
  xmin = xMin;
  ymin = yMin;
  nx = cellsX;
  ny = cellsY;
  cellWidth = width / float(nx);
  cellHeight = height / float(ny);
  // The maxima only grow while boxes are filed and never shrink when one is removed, so this is
  // the place where they start over.
  maxHalfX = maxHalfY = maxHalfZ = 0;
  cells = std::make_unique<COLLISION_LINK[]>(size_t{nx} * ny);
}

// With xmin -1000 and cells 100 wide, x = 250 gives 12.5 and so column 12. Points outside the grid
// land in the border column.
uint32_t COLLISION_CONTEXT::ColumnAt(double x) const {
  return ClampCell(std::floor((x - xmin) / cellWidth), nx);
}

uint32_t COLLISION_CONTEXT::RowAt(double y) const {
  return ClampCell(std::floor((y - ymin) / cellHeight), ny);
}

COLLISION_LINK* COLLISION_CONTEXT::CellAt(float x, float y) const {
  if (!cells) return nullptr;
  // Cells lie row by row: the column plus nx for each full row.
  return &cells[ColumnAt(x) + nx * RowAt(y)];
}

// The centre alone decides the cell, however many cells the box covers.
COLLISION_LINK* COLLISION_CONTEXT::CellOf(const COLLISION_BOX* box) const {
  const double cx = (box->WorldMin(0) + box->WorldMax(0)) * 0.5;
  const double cy = (box->WorldMin(1) + box->WorldMax(1)) * 0.5;
  return CellAt(float(cx), float(cy));
}

// Needs no context, since the links and the cell pointer are in the box itself. A null cell is how
// File, Unlink and Clear know that a box is not filed.
void COLLISION_CONTEXT::Remove(COLLISION_BOX* box) {
  box->Unlink();
  box->cell = nullptr;
}

// Files the box by its current position, taking it out of its old cell first, so a box is never in
// two cells. Call SetPosition before this.
void COLLISION_CONTEXT::File(COLLISION_BOX* box) {
  if (!cells) return;
  if (box->cell) Remove(box);
  COLLISION_LINK* cell = CellOf(box);
  cell->InsertAfter(box);
  box->cell = cell;
  // Half-extents round up to whole units: rounding down would let a query miss a box whose centre
  // lies a fraction of a unit beyond the widened cell range.
  const float hx = std::ceil((box->max[0] - box->min[0]) * 0.5f);
  const float hy = std::ceil((box->max[1] - box->min[1]) * 0.5f);
  const float hz = std::ceil((box->max[2] - box->min[2]) * 0.5f);
  // Both horizontal maxima take the larger side: a box 10 by 4 raises each to at least 5.
  // BeamCollision relies on this when it uses maxHalfX for either axis.
  const float h = std::max(hx, hy);
  maxHalfX = std::max(maxHalfX, h);
  maxHalfY = std::max(maxHalfY, h);
  maxHalfZ = std::max(maxHalfZ, hz);
}

// Moves a body into this context from any other. The boxes leave their old cells before the
// context pointer changes, then are filed here at the new point.
void COLLISION_CONTEXT::Place(COLLISION_BODY& body, const VECTOR4D& at) {
  if (body.context) body.Unlink();
  body.context = this;
  body.Link(at);
}

// ---------------------------------------------------------------------------------------------
// COLLISION_ITERATOR

COLLISION_ITERATOR::COLLISION_ITERATOR(const COLLISION_CONTEXT* context, const VECTOR4D& min, const VECTOR4D& max)
    : context_(context), min_{min.x, min.y, min.z}, max_{max.x, max.y, max.z} {
  if (!context_) {
    KERNEL_LOG("ERROR: null collision context found! this used to crash.");
    return;
  }
  if (!context_->cells) return;
  // Boxes are filed by their centre, so the range widens by the largest half-extent. Both ends are
  // clamped into the grid, so that a query beyond the square still visits the border cells where
  // boxes beyond it are filed.
  x0_ = ClampCell(std::floor((min.x - context_->xmin - context_->maxHalfX) / context_->cellWidth), context_->nx);
  // With xmin 0, cells 100 wide and a largest half-extent of 30, a query from 120 to 180 becomes
  // 90 to 210 and visits columns 0 to 2.
  x1_ = ClampCell(std::floor((max.x - context_->xmin + context_->maxHalfX) / context_->cellWidth), context_->nx);
  y0_ = ClampCell(std::floor((min.y - context_->ymin - context_->maxHalfY) / context_->cellHeight), context_->ny);
  y1_ = ClampCell(std::floor((max.y - context_->ymin + context_->maxHalfY) / context_->cellHeight), context_->ny);
  empty_ = x0_ > x1_ || y0_ > y1_;
}

// Touching faces count as overlap, and callers that need real overlap test again. The negated form
// makes a NaN bound count as no overlap.
bool COLLISION_ITERATOR::Overlaps(const COLLISION_BOX* box) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(box->WorldMax(axis) >= min_[axis] && box->WorldMin(axis) <= max_[axis])) return false;
  }
  return true;
}

// The first overlapping box at or after `from` in the current cell, then in the following cells.
COLLISION_BOX* COLLISION_ITERATOR::Scan(COLLISION_LINK* from) {
  // Each cell is a ring whose head is not a box, so the head ends the loop and must not be cast.
  // An empty cell starts at its head and is skipped at once. Cells are visited along x first, then
  // row by row in y.
  for (;;) {
    COLLISION_LINK* head = &context_->cells[cx_ + context_->nx * cy_];
    for (COLLISION_LINK* link = from; link != head; link = link->next) {
      auto* box = static_cast<COLLISION_BOX*>(link);
      if (Overlaps(box)) return box_ = box;
    }
    if (cx_ < x1_) {
      ++cx_;
    } else if (cy_ < y1_) {
      cx_ = x0_;
      ++cy_;
    } else {
      return box_ = nullptr;
    }
    from = context_->cells[cx_ + context_->nx * cy_].next;
  }
}

// Starts over from the first cell of the range, so one iterator can be walked more than once.
COLLISION_BOX* COLLISION_ITERATOR::First() {
  if (!context_) {
    KERNEL_LOG("COLLISION ERROR:: context invalid!!");
    return nullptr;
  }
  if (empty_) return nullptr;
  cx_ = x0_;
  cy_ = y0_;
  return Scan(context_->cells[cx_ + context_->nx * cy_].next);
}

// Goes on from the box returned last, whose link must still be in its cell. After the end has been
// reached it keeps returning null until First is called.
COLLISION_BOX* COLLISION_ITERATOR::Next() {
  if (!context_ || empty_ || !box_) return nullptr;
  return Scan(box_->next);
}

// ---------------------------------------------------------------------------------------------
// COLLISION_BODY

COLLISION_BODY::~COLLISION_BODY() { Clear(); }

// Files every box at the point. Without a context nothing happens, and the stored position stays
// as it was.
void COLLISION_BODY::Link(const VECTOR4D& at) {
  if (!context) return;
  position = at;
  for (COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    box->SetPosition(at);
    context->File(box);
  }
}

// Takes the boxes out of their cells but keeps the context, so Link can file them again; Unfile
// drops the context as well.
void COLLISION_BODY::Unlink() {
  for (COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    if (box->cell) COLLISION_CONTEXT::Remove(box);
  }
}

void COLLISION_BODY::Unfile() {
  if (!context) return;
  Unlink();
  context = nullptr;
}

// Like Link, but a box that stays in its cell only gets the new position, which spares small moves
// the relinking. The position has to be set before CellOf is asked, as the cell follows from it.
void COLLISION_BODY::SetTransform(const VECTOR4D& at) {
  if (!context) return;
  position = at;
  for (COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    box->SetPosition(at);
    if (context->CellOf(box) != box->cell) context->File(box);
  }
}

// The body takes ownership: Clear deletes the box, so it must come from new and belong to no other
// body. On a body already in a context the box is filed at once.
void COLLISION_BODY::AddBox(COLLISION_BOX* box) {
  box->nextInBody = boxes;
  boxes = box;
  box->body = this;
  if (context) {
    box->SetPosition(position);
    context->File(box);
  }
}

void COLLISION_BODY::Clear() {
  while (boxes) {
    COLLISION_BOX* box = boxes;
    // The next pointer is read before the box is deleted.
    boxes = box->nextInBody;
    if (box->cell) COLLISION_CONTEXT::Remove(box);
    delete box;
  }
}

void COLLISION_BODY::RotateQuarterTurns(int n) {
  // The mask folds any count into 0 to 3, negative ones too: -1 becomes 3, one quarter turn back.
  const int turns = n & 3;
  if (turns == 0) return;
  // The boxes leave their cells before their extents change, since a turn can move a box's centre
  // into another cell; Link at the end files them again.
  Unlink();
  for (COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    const float minX = box->min[0], maxX = box->max[0], minY = box->min[1], maxY = box->max[1];
    switch (turns) {
      case 1:  // (x, y) → (−y, x)
        // Negating an axis swaps its ends: y from 2 to 5 becomes x from -5 to -2. That is why the
        // minimum comes from the old maximum.
        box->min[0] = -maxY;
        box->max[0] = -minY;
        box->min[1] = minX;
        box->max[1] = maxX;
        break;
      case 2:  // (x, y) → (−x, −y)
        box->min[0] = -maxX;
        box->max[0] = -minX;
        box->min[1] = -maxY;
        box->max[1] = -minY;
        break;
      default:  // (x, y) → (y, −x)
        box->min[0] = minY;
        box->max[0] = maxY;
        box->min[1] = -maxX;
        box->max[1] = -minX;
        break;
    }
  }
  Link(position);
}

// Gives the bounds relative to the body, without its position. A body without boxes yields zero
// corners and false.
bool COLLISION_BODY::GetBounds(VECTOR4D* outMin, VECTOR4D* outMax) const {
  if (!boxes) {
    *outMin = VECTOR4D(0, 0, 0, 1);
    *outMax = VECTOR4D(0, 0, 0, 1);
    return false;
  }
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = boxes->min[a];
    hi[a] = boxes->max[a];
  }
  for (const COLLISION_BOX* box = boxes->nextInBody; box; box = box->nextInBody) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], box->min[a]);
      hi[a] = std::max(hi[a], box->max[a]);
    }
  }
  *outMin = VECTOR4D(lo[0], lo[1], lo[2], 1);
  *outMax = VECTOR4D(hi[0], hi[1], hi[2], 1);
  return true;
}

// A body is not blocked by its own boxes or by boxes that are not solid. Without a filter every
// other solid box blocks; with one, the filter has the last word and may be handed null objects.
bool COLLISION_BODY::Blocks(const COLLISION_BOX* other, COLLISION_FILTER filter) const {
  if (other->body == this || !other->solid) return false;
  return !filter || filter(object, ObjectOf(other->body));
}

// Tests the body's boxes shifted to the point without moving them. Touching counts as blocked,
// because the iterator's overlap includes the faces. Without a context the answer is false.
bool COLLISION_BODY::IsFreeAt(const VECTOR4D& at, COLLISION_FILTER filter) const {
  if (!context) return false;
  const double d[3] = {at.x - position.x, at.y - position.y, at.z - position.z};
  for (const COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    const VECTOR4D lo(box->WorldMin(0) + d[0], box->WorldMin(1) + d[1], box->WorldMin(2) + d[2], 1);
    const VECTOR4D hi(box->WorldMax(0) + d[0], box->WorldMax(1) + d[1], box->WorldMax(2) + d[2], 1);
    COLLISION_ITERATOR it(context, lo, hi);
    for (COLLISION_BOX* other = it.First(); other; other = it.Next()) {
      if (Blocks(other, filter)) return false;
    }
  }
  return true;
}

// Moves the whole way or not at all; Sweep is the one that goes as far as it can.
bool COLLISION_BODY::TryMove(const VECTOR4D& at, COLLISION_FILTER filter) {
  if (!IsFreeAt(at, filter)) return false;
  SetTransform(at);
  return true;
}

// Finds how far the body can go toward the target before one of its boxes meets another, as a
// fraction of the whole move, and changes nothing. A fraction of 1 with no other body means the
// way is clear, or that there is no context.
void COLLISION_BODY::Collide(const VECTOR4D& target, CONTACT* contact, COLLISION_FILTER filter) const {
  contact->other = nullptr;
  contact->fraction = 1.0;
  if (!context) return;
  const double full[3] = {target.x - position.x, target.y - position.y, target.z - position.z};
  double best = 1.0;
  // D is the move cut to the best fraction so far, so each hit shortens what is searched
  // afterwards. Multiplying by best below turns times along D back into fractions of the full
  // move: a full move of 100, best 0.5 and a gap of 20 give 0.5 * 20 / 50 = 0.2.
  double D[3] = {full[0] * best, full[1] * best, full[2] * best};
  for (const COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    double bmin[3], bmax[3], qmin[3], qmax[3];
    for (int a = 0; a < 3; ++a) {
      bmin[a] = box->WorldMin(a);
      bmax[a] = box->WorldMax(a);
      // The query box covers the whole path, from where the box is to where the shortened move
      // would bring it.
      qmin[a] = bmin[a] + std::min(D[a], 0.0);
      qmax[a] = bmax[a] + std::max(D[a], 0.0);
    }
    COLLISION_ITERATOR it(context, VECTOR4D(qmin[0], qmin[1], qmin[2], 1), VECTOR4D(qmax[0], qmax[1], qmax[2], 1));
    for (COLLISION_BOX* other = it.First(); other; other = it.Next()) {
      if (!Blocks(other, filter)) continue;
      double enter = 0.0, exit = best;
      double normal[3] = {0, 0, 0};
      for (int a = 0; a < 3; ++a) {
        // Once the entry is no longer before the exit, the remaining axes cannot bring the overlap
        // back.
        if (a > 0 && !(exit > enter)) break;
        const double omin = other->WorldMin(a), omax = other->WorldMax(a);
        double in, out;
        if (D[a] > 0) {
          in = best * (omin - bmax[a]) / D[a];
          out = best * (omax - bmin[a]) / D[a];
        } else if (D[a] < 0) {
          in = best * (omax - bmin[a]) / D[a];
          out = best * (omin - bmax[a]) / D[a];
        } else if (bmax[a] > omin && bmin[a] < omax) {
          in = 0.0;
          // With no motion on this axis and a real overlap, the axis holds no time limit of its
          // own.
          out = best;
        } else {
          in = best;
          // Entry after exit marks an axis that never overlaps, which rules the pair out. Faces
          // that only touch on a still axis land here, so a body can slide along another.
          out = 0.0;
        }
        // x takes any entry time from 0 on; y and z take theirs when not earlier, so a later
        // axis wins a tie.
        const bool later = a == 0 ? in >= 0.0 : in >= enter;
        if (later) {
          enter = in;
          if (D[a] != 0) {
            normal[0] = normal[1] = normal[2] = 0;
            // The normal points against the motion on the axis entered last. An axis without
            // motion leaves the earlier normal in place.
            normal[a] = D[a] > 0 ? -1.0 : 1.0;
          }
        }
        exit = a == 0 ? std::min(out, best) : std::min(exit, out);
      }
      if (exit > enter && enter < best) {
        // Stops slightly short of contact, an entry at 0.2 giving 0.1999, because IsFreeAt treats
        // touching as blocked. Boxes that already overlap enter at 0 and yield 0.
        best = std::max(enter - 0.0001, 0.0);
        contact->normal = VECTOR4D(normal[0], normal[1], normal[2], 1);
        contact->fraction = best;
        contact->other = other->body;
        // Nothing can be met earlier than the start, so the search ends.
        if (best == 0.0) return;
        for (int a = 0; a < 3; ++a) D[a] = full[a] * best;
      }
    }
  }
}

// Moves the body by the fraction Collide found. At fraction 0 it stays where it is, and the
// contact still names what blocked it.
void COLLISION_BODY::Sweep(const VECTOR4D& target, CONTACT* contact, COLLISION_FILTER filter) {
  Collide(target, contact, filter);
  if (contact->fraction > 0.0) {
    const double f = contact->fraction;
    SetTransform(VECTOR4D(position.x + (target.x - position.x) * f, position.y + (target.y - position.y) * f,
                          position.z + (target.z - position.z) * f, 1.0));
  }
}

// Draws random points around the centre. Each success shrinks the radius to that point's largest
// offset, so later tries look closer in; ten failures in a row end the search once something was
// found. Until then they widen it: 50, 200, 800, 3200, after which it gives up.
bool COLLISION_BODY::FindFreeSpot(const VECTOR4D& centre, VECTOR4D* outPosition, COLLISION_FILTER filter) const {
  double radius = 50.0;
  int failures = 0;
  bool found = false;
  for (int attempt = 0; attempt < 256; ++attempt) {
    // The mask keeps 15 bits, so the draws run from 0 to 32767 and x and y spread evenly over the
    // centre plus or minus the radius.
    const int r1 = platform::crt_rand() & 0x7fff;
    const int r2 = platform::crt_rand() & 0x7fff;
    const int r3 = platform::crt_rand() & 0x7fff;
    VECTOR4D candidate(centre.x + (r1 * 2.0 / 32767.0 - 1.0) * radius,
                       centre.y + (r2 * 2.0 / 32767.0 - 1.0) * radius,
                       centre.z - radius / 2.0 + r3 * 1.5 / 32767.0 * radius, 1.0);
    // Heights are drawn from half a radius below the centre to a full radius above it and then
    // lifted to at least the centre, so about a third of the tries lie exactly at its height.
    if (candidate.z < centre.z) candidate.z = centre.z;
    if (IsFreeAt(candidate, filter)) {
      *outPosition = candidate;
      found = true;
      failures = 0;
      radius = std::max({std::fabs(candidate.y - centre.y), std::fabs(candidate.x - centre.x),
                         std::fabs(candidate.z - centre.z)});
      if (radius < 3.0) break;
    } else if (++failures >= 10) {
      if (found || radius >= 1600.0) break;
      failures = 0;
      radius *= 4.0;
    }
  }
  return found;
}

// Returns the highest top among blocking boxes under or in the body's footprint, and the body it
// belongs to. The search starts from height 0, so 0 with no other body means that nothing above
// that level carries it.
double COLLISION_BODY::GetSupportHeight(COLLISION_FILTER filter, CONTACT* contact) const {
  double height = 0.0;
  contact->other = nullptr;
  for (const COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    const double bminX = box->WorldMin(0), bmaxX = box->WorldMax(0);
    const double bminY = box->WorldMin(1), bmaxY = box->WorldMax(1);
    const double top = box->WorldMax(2);
    COLLISION_ITERATOR it(context, VECTOR4D(bminX, bminY, 0, 1), VECTOR4D(bmaxX, bmaxY, top, 1));
    for (COLLISION_BOX* other = it.First(); other; other = it.Next()) {
      if (!Blocks(other, filter)) continue;
      // The iterator also returns boxes that only touch at the side; these strict tests drop them,
      // so a neighbour standing flush against the body does not carry it.
      if (!(other->WorldMin(0) < bmaxX && other->WorldMax(0) > bminX && other->WorldMin(1) < bmaxY &&
            other->WorldMax(1) > bminY))
        continue;
      if (!(other->WorldMin(2) < top)) continue;
      if (other->WorldMax(2) > height) {
        height = other->WorldMax(2);
        contact->other = other->body;
      }
    }
  }
  return height;
}

// Lists what the body touches, one entry for each pair of body and kind even when several boxes
// meet. Unlike Blocks it includes boxes that are not solid. Entries past the capacity are dropped
// silently.
int COLLISION_BODY::QueryContacts(CONTACT_ENTRY* out, int capacity, COLLISION_FILTER filter) const {
  int count = 0;
  if (!context || !out) return 0;
  for (const COLLISION_BOX* box = boxes; box && count < capacity; box = box->nextInBody) {
    COLLISION_ITERATOR it(context, VECTOR4D(box->WorldMin(0), box->WorldMin(1), box->WorldMin(2), 1),
                          VECTOR4D(box->WorldMax(0), box->WorldMax(1), box->WorldMax(2), 1));
    for (COLLISION_BOX* other = it.First(); other && count < capacity; other = it.Next()) {
      if (other->body == this) continue;
      if (filter && !filter(object, ObjectOf(other->body))) continue;
      const bool known = std::any_of(out, out + count, [&](const CONTACT_ENTRY& e) {
        return e.body == other->body && e.kind == other->kind;
      });
      if (!known) out[count++] = CONTACT_ENTRY{other->body, other->kind};
    }
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Beams

bool COLLISION_CONTEXT::BeamCollision(const VECTOR4D& start, const VECTOR4D& end, double beamWidth,
                                      KV_JITTER** outObject, float* outFraction, BEAM_FILTER filter,
                                      void* argument) const {
  if (!cells) return false;
  // NaN or infinite input would turn into meaningless cell indexes and comparisons, so such a beam
  // hits nothing.
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(start.z) || !std::isfinite(end.x) ||
      !std::isfinite(end.y) || !std::isfinite(end.z) || !std::isfinite(beamWidth))
    return false;
  const double s[3] = {start.x, start.y, start.z};
  const double delta[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
  // The walk runs along the dominant horizontal axis a, across the other horizontal axis b.
  const int a = std::fabs(delta[1]) < std::fabs(delta[0]) ? 0 : 1;
  const int b = 1 - a;
  const bool noHorizontal = delta[0] == 0.0 && delta[1] == 0.0;
  const double origin[2] = {xmin, ymin};
  const double size[2] = {cellWidth, cellHeight};
  const uint32_t count[2] = {nx, ny};
  const double half = maxHalfX;
  // The largest half-extent as a fraction of the beam: a box can reach back toward the start by
  // this much from the cell it is filed in. A vertical beam has no length along a, so the division
  // is skipped.
  const double margin = noHorizontal ? 0.0 : half / std::fabs(delta[a]);
  const double reach = beamWidth + half;

  double best = 1.0;
  const COLLISION_BODY* hit = nullptr;
  bool anyHit = false;

  // Cell index along a of the start, kept within one step outside the grid on either side so
  // that the walk never takes more than count + 2 steps.
  const double startCell = std::floor((s[a] - origin[a]) / size[a]);
  int64_t cell = static_cast<int64_t>(std::clamp(startCell, -1.0, double(count[a])));
  const int step = delta[a] > 0 ? 1 : -1;
  double t0 = 0.0;
  bool first = true;

  for (;;) {
    // The fraction at which the beam leaves the current cell along a.
    double t1;
    if (noHorizontal) {
      t1 = 1.0;
    } else if ((step > 0 && cell >= int64_t(count[a])) || (step < 0 && cell < 0)) {
      t1 = std::numeric_limits<double>::infinity();
    } else {
      // The edge ahead in walking direction. With origin 0, cells of 100 and a start at 250,
      // walking up gives cell 2 and boundary 300, so a beam 400 long leaves the cell at 50 / 400 =
      // 0.125.
      const double boundary = origin[a] + double(cell + (step > 0 ? 1 : 0)) * size[a];
      t1 = (boundary - s[a]) / delta[a];
    }
    // The piece [t0, t1] of the beam, clipped to the beam, and the cells it reaches across b.
    const double p0 = std::clamp(t0, 0.0, 1.0), p1 = std::clamp(t1, 0.0, 1.0);
    const double b0 = s[b] + delta[b] * p0, b1 = s[b] + delta[b] * p1;
    // Along a the cell of the piece; on the first step also the cells behind the start that may
    // file a box reaching forward into the beam.
    uint32_t caLo = ClampCell(double(cell), count[a]), caHi = caLo;
    if (first) {
      // With a start at 250, cells of 100 and a half-extent of 80, the point 170 lies in cell 1,
      // so that cell is searched along with cell 2.
      const uint32_t behind = ClampCell(std::floor((s[a] - step * half - origin[a]) / size[a]), count[a]);
      caLo = std::min(caLo, behind);
      caHi = std::max(caHi, behind);
      first = false;
    }
    // The range across covers the piece's own span plus the beam's width and the largest
    // half-extent, since boxes are found only in the cell of their centre.
    const uint32_t lo = ClampCell(std::floor((std::min(b0, b1) - reach - origin[b]) / size[b]), count[b]);
    const uint32_t hi = ClampCell(std::floor((std::max(b0, b1) + reach - origin[b]) / size[b]), count[b]);
    for (uint32_t ca = caLo; ca <= caHi; ++ca) {
      for (uint32_t cb = lo; cb <= hi; ++cb) {
        const uint32_t index = a == 0 ? ca + nx * cb : cb + nx * ca;
        const COLLISION_LINK* head = &cells[index];
        for (const COLLISION_LINK* link = head->next; link != head; link = link->next) {
          const auto* box = static_cast<const COLLISION_BOX*>(link);
          if (!box->body) {
            KERNEL_LOG("ASSERT FAILED: " << "box->object" << " - " << "Collision box must have object pointer.");
          }
          if (!box->solid) continue;
          if (filter && !filter(ObjectOf(box->body), argument)) continue;
          // Slab test: the box's own extent along a, grown by the width across.
          double enter = 0.0, leave = std::numeric_limits<double>::infinity();
          bool miss = false;
          for (int axis = 0; axis < 3 && !miss; ++axis) {
            const double grow = axis == a ? 0.0 : beamWidth;
            const double lo3 = box->WorldMin(axis) - grow, hi3 = box->WorldMax(axis) + grow;
            // A beam with no extent on this axis would divide by zero; it either lies within the
            // slab all along or misses the box.
            if (delta[axis] == 0.0) {
              miss = s[axis] < lo3 || s[axis] > hi3;
              continue;
            }
            double in = (lo3 - s[axis]) / delta[axis], out = (hi3 - s[axis]) / delta[axis];
            if (in > out) std::swap(in, out);
            enter = std::max(enter, in);
            leave = std::min(leave, out);
          }
          // Only a strictly earlier entry replaces the best, so of two equal hits the first one
          // found stays, and a box met exactly at the beam's end is no hit. A beam that starts
          // inside a box enters it at 0.
          if (miss || enter > leave || leave < 0.0 || !(enter < best)) continue;
          best = enter;
          hit = box->body;
          anyHit = true;
        }
      }
    }
    if (noHorizontal) {
      KERNEL_LOG("WARNING: BeamCollision - xDelta and yDelta are zero.");
      break;
    }
    // The walk cannot stop at the first hit, because a box filed in a later cell may reach back
    // before it. With best 0.3 and margin 0.1 it goes on until a cell ends beyond 0.4; boxes filed
    // past that point cannot be nearer.
    if (std::isinf(t1) || best + margin < t1 || 1.0 + margin < t1) break;
    t0 = t1;
    cell += step;
  }
  // On a miss the output values are left untouched. On a hit the object may still be null, when
  // the body that was hit has none.
  if (!anyHit) return false;
  if (outObject) *outObject = ObjectOf(hit);
  if (outFraction) *outFraction = float(best);
  return true;
}
