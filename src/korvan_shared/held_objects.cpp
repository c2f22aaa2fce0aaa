#include "korvan_shared/held_objects.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"
#include "shared_kernel/kernel.h"

HELD_OBJECTS* HELD_OBJECTS::open_ = nullptr;

HELD_OBJECTS::HELD_OBJECTS() {
  if (!open_) open_ = this;
}

HELD_OBJECTS::~HELD_OBJECTS() {
  if (open_ != this) return;
  Settle();
  open_ = nullptr;
}

void HELD_OBJECTS::Hold(const KV_REFERENCE& object) {
  if (open_ && object) open_->held_.push_back(object);
}

bool HELD_OBJECTS::Wait(KV_JITTER& object) {
  if (!open_) return false;
  // A scratch copy that no dictionary holds stands nowhere and has no holder to wait for.
  OBJECT_DICTIONARY* dictionary = object.GetDictionary();
  if (!dictionary || dictionary->Find(object.GetId()).Get() != &object) return false;
  open_->waiting_.emplace_back(&object);
  open_->waits_.insert(&object);
  return true;
}

bool HELD_OBJECTS::Waits(const KV_JITTER& object) { return open_ && open_->waits_.count(&object) != 0; }

namespace {

constexpr size_t kNoHolder = static_cast<size_t>(-1);

struct ID_HASH {
  size_t operator()(const KV_OBJECT_ID& id) const { return std::hash<uint64_t>()((uint64_t{id.word} << 32) | id.number); }
};
// Where each waiting object stands in the list of the waiting, by id.
using WAITING_INDEX = std::unordered_map<KV_OBJECT_ID, size_t, ID_HASH>;

// Where each waiting object stands among the waiting: how many waiting holders stand above it (0
// for one whose holder does not wait), and whether its chain of waiting holders leads back to
// itself (bad server data: such an object enters no holder). One pass over the objects, each
// chain walked once, whatever the order of the records.
struct PLACES {
  std::vector<size_t> depth;
  std::vector<bool> in_ring;
  size_t deepest = 0;
};

PLACES PlaceWaiting(const std::vector<const KV_JITTER*>& objects, const WAITING_INDEX& index) {
  const size_t n = objects.size();
  std::vector<size_t> holder(n, kNoHolder);
  for (size_t i = 0; i < n; ++i) {
    auto found = index.find(objects[i]->_Container);
    if (found != index.end()) holder[i] = found->second;
  }
  PLACES places;
  places.depth.assign(n, 0);
  places.in_ring.assign(n, false);
  enum : uint8_t { kNew, kOnPath, kPlaced };
  std::vector<uint8_t> state(n, kNew);
  std::vector<size_t> path;
  for (size_t i = 0; i < n; ++i) {
    if (state[i] != kNew) continue;
    path.clear();
    size_t at = i;
    while (at != kNoHolder && state[at] == kNew) {
      state[at] = kOnPath;
      path.push_back(at);
      at = holder[at];
    }
    // The depth the last object of the path takes.
    size_t below = 0;
    if (at != kNoHolder && state[at] == kOnPath) {
      // The path ran into itself: the objects from `at` on form a ring; they stand at depth 0,
      // and what hangs below them one level lower each.
      size_t first = path.size();
      while (path[first - 1] != at) --first;
      --first;
      if (path.size() - first == 1) {
        KERNEL_LOG("ERROR: " << objects[at]->GetId() << " names itself as its holder; it enters none");
      } else {
        KERNEL_LOG("ERROR: " << path.size() - first << " objects of a message name each other as holders in a ring, "
                             << objects[at]->GetId() << " among them; none of them enters its holder");
      }
      for (size_t k = first; k < path.size(); ++k) {
        places.in_ring[path[k]] = true;
        state[path[k]] = kPlaced;
      }
      path.resize(first);
      below = 1;
    } else if (at != kNoHolder) {
      below = places.depth[at] + 1;
    }
    for (size_t k = path.size(); k-- > 0; ++below) {
      places.depth[path[k]] = below;
      state[path[k]] = kPlaced;
      if (below > places.deepest) places.deepest = below;
    }
  }
  return places;
}

// An object whose holder did not take it and that stays on the region's ground (it resolved as
// one held, standing nowhere) takes its place there.
void StandIfOnGround(KV_JITTER& object) {
  if (object.GetState() == KV_OBJECT_BASE::kResolved && object.GroundHolding()) object.StandOnGround();
}

}  // namespace

void HELD_OBJECTS::Settle() {
  // Entering a holder may resolve nothing new, but a holder that settles may make another wait.
  while (!waiting_.empty()) {
    std::vector<KV_REFERENCE> waiting;
    waiting.swap(waiting_);
    waits_.clear();
    // Each object once, in the order it came.
    std::vector<const KV_JITTER*> objects;
    std::vector<KV_REFERENCE> references;
    objects.reserve(waiting.size());
    references.reserve(waiting.size());
    WAITING_INDEX index;
    index.reserve(waiting.size());
    for (KV_REFERENCE& reference : waiting) {
      const KV_JITTER* object = AsJitter(reference);
      if (!object || !index.emplace(object->GetId(), objects.size()).second) continue;
      objects.push_back(object);
      references.push_back(std::move(reference));
    }
    const PLACES places = PlaceWaiting(objects, index);
    // A holder counts what it carries as each piece goes in: the weapon goes into the avatar
    // before its modifier is mounted on it, as when the records come holder first. The objects of
    // one depth keep the order they came in.
    std::vector<size_t> start(places.deepest + 2, 0);
    for (size_t i = 0; i < objects.size(); ++i) ++start[places.depth[i] + 1];
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    std::vector<size_t> order(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) order[start[places.depth[i]]++] = i;
    for (const size_t i : order) {
      KV_JITTER* object = Resolved(references[i]);
      // Named into a ring of holders, it enters none of them: it stays where it was, or, new to
      // the client, stands on the ground.
      if (places.in_ring[i]) {
        if (object) {
          object->StayWhereItWas(true);
          StandIfOnGround(*object);
        }
        continue;
      }
      // Lying in a region by now (a later record of the message put it there): no holder to enter.
      if (!object || object->_Container.GetType() == OBJECT_TYPE_REGION) continue;
      // The holder too stays until the message is read, whatever its entries do.
      Hold(object->FindObject(object->_Container));
      // The entry is part of the object's resolution: it leaves no change to report.
      const uint8_t changed = object->changed;
      object->EnterOwnHolder();
      StandIfOnGround(*object);
      if (!changed) object->ClearChanged();
    }
  }
}
