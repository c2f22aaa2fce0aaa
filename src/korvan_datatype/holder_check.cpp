#include "korvan_datatype/holder_check.h"

#include <algorithm>

#include "korvan_datatype/object_base.h"
#include "shared_kernel/kernel.h"

namespace {

// Each check marks the objects it has seen with a mark of its own, so nothing needs unmarking.
uint32_t last_holder_mark = 0;

uint32_t NextHolderMark() {
  // A mark that wrapped round to 0 would match every object never looked at.
  if (++last_holder_mark == 0) ++last_holder_mark;
  return last_holder_mark;
}

// Refused from no depth: the check has found nothing against the object.
constexpr uint8_t kNeverRefused = 0xff;

}  // namespace

static_assert(HOLDER_CHECK::kDeepest + 1 < kNeverRefused, "depths fit the marks of an object");

HOLDER_CHECK::HOLDER_CHECK(const KV_OBJECT_BASE& holder) : holder_(holder), mark_(NextHolderMark()) {}

void HOLDER_CHECK::Know(const KV_OBJECT_BASE& object) const {
  if (object.held_mark_ == mark_) return;
  object.held_mark_ = mark_;
  object.held_through_ = 0;
  object.held_refused_ = kNeverRefused;
}

void HOLDER_CHECK::Enter(const KV_OBJECT_BASE& object, size_t depth) {
  STEP step{&object, depth, {}, 0, 0, {}};
  step.count = object.HeldSets(step.sets);
  if (step.count > 0) step.next = step.sets[0]->begin();
  way_.push_back(step);
}

const KV_OBJECT_BASE* HOLDER_CHECK::NextHeld(STEP& step) {
  while (step.set < step.count) {
    const KV_SET& set = *step.sets[step.set];
    while (step.next != set.end()) {
      const KV_OBJECT_BASE* held = (step.next++)->Get();
      if (held) return held;
    }
    if (++step.set < step.count) step.next = step.sets[step.set]->begin();
  }
  return nullptr;
}

void HOLDER_CHECK::RefuseWay(bool holds_holder) {
  for (const STEP& step : way_)
    step.object->held_refused_ =
        std::min(step.object->held_refused_, static_cast<uint8_t>(holds_holder ? 0 : step.depth));
  way_.clear();
}

bool HOLDER_CHECK::Refuse(const KV_OBJECT_BASE& member, bool holds_holder) {
  KERNEL_LOG("ERROR: " << holder_.GetId() << " lists " << member.GetId()
                       << (holds_holder ? ", which holds it" : ", whose holdings nest or number more than any holder's")
                       << "; the link is dropped");
  return false;
}

bool HOLDER_CHECK::MayHold(const KV_OBJECT_BASE& member) {
  if (&member == &holder_) {
    KERNEL_LOG("ERROR: " << holder_.GetId() << " lists itself among what it holds; the link is dropped");
    return false;
  }
  // The depth the member would take below the top holder.
  const size_t top = size_t{holder_.nest_depth_} + 1;
  Know(member);
  if (member.held_refused_ <= top) return Refuse(member, member.held_refused_ == 0);
  // Looked through below an earlier member, from as deep or deeper: nothing below it is the holder.
  if (member.held_through_ != 0 && member.held_through_ >= top) return true;
  if (top > kDeepest) {
    member.held_refused_ = static_cast<uint8_t>(std::min(top, kDeepest + 1));
    return Refuse(member, false);
  }
  way_.clear();
  Enter(member, top);
  size_t looked = 0;
  while (!way_.empty()) {
    STEP& step = way_.back();
    const KV_OBJECT_BASE* inner = NextHeld(step);
    if (!inner) {
      // Looked through: what is below it stays within the limits from this depth.
      const KV_OBJECT_BASE& done = *step.object;
      done.held_through_ = static_cast<uint8_t>(step.depth);
      done.nest_depth_ = std::max(done.nest_depth_, static_cast<uint8_t>(step.depth));
      way_.pop_back();
      continue;
    }
    const size_t depth = step.depth + 1;
    if (inner == &holder_) {
      RefuseWay(true);
      return Refuse(member, true);
    }
    Know(*inner);
    if (inner->held_refused_ <= depth) {
      const bool holds_holder = inner->held_refused_ == 0;
      RefuseWay(holds_holder);
      return Refuse(member, holds_holder);
    }
    if (inner->held_through_ != 0 && inner->held_through_ >= depth) continue;
    if (depth > kDeepest) {
      RefuseWay(false);
      return Refuse(member, false);
    }
    if (++looked >= kMost) {
      // Too much below this member; what lies below it may yet be held by another.
      way_.clear();
      member.held_refused_ = static_cast<uint8_t>(top);
      return Refuse(member, false);
    }
    Enter(*inner, depth);
  }
  return true;
}
