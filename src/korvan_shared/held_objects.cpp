#include "korvan_shared/held_objects.h"

#include <algorithm>
#include <cstddef>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"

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
  return true;
}

namespace {

// How many waiting holders stand above the object: 0 for one whose holder does not wait. A chain
// of holders that leads back to itself (bad server data) stops after every waiting object.
size_t WaitingHoldersAbove(const KV_JITTER& object, const std::vector<KV_REFERENCE>& waiting) {
  size_t depth = 0;
  KV_OBJECT_ID holder = object._Container;
  while (depth < waiting.size()) {
    auto found = std::find_if(waiting.begin(), waiting.end(),
                              [&holder](const KV_REFERENCE& w) { return w.GetId() == holder; });
    if (found == waiting.end()) break;
    ++depth;
    const KV_JITTER* above = AsJitter(*found);
    if (!above) break;
    holder = above->_Container;
  }
  return depth;
}

}  // namespace

void HELD_OBJECTS::Settle() {
  // Entering a holder may resolve nothing new, but a holder that settles may make another wait.
  while (!waiting_.empty()) {
    std::vector<KV_REFERENCE> waiting;
    waiting.swap(waiting_);
    // A holder counts what it carries as each piece goes in: the weapon goes into the avatar
    // before its modifier is mounted on it, as when the records come holder first.
    std::vector<std::pair<size_t, KV_REFERENCE>> ordered;
    ordered.reserve(waiting.size());
    for (const KV_REFERENCE& reference : waiting)
      if (const KV_JITTER* object = AsJitter(reference))
        ordered.emplace_back(WaitingHoldersAbove(*object, waiting), reference);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, reference] : ordered) {
      KV_JITTER* object = Resolved(reference);
      // Lying in a region by now (a later record of the message put it there), or naming itself
      // as its holder (bad server data): no holder to enter.
      if (!object || object->_Container.GetType() == OBJECT_TYPE_REGION || object->_Container == object->GetId())
        continue;
      // The entry is part of the object's resolution: it leaves no change to report.
      const uint8_t changed = object->changed;
      object->EnterOwnHolder();
      if (!changed) object->ClearChanged();
    }
  }
}
