#include "korvan_datatype/holder_check.h"

#include "korvan_datatype/kv_set.h"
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

}  // namespace

HOLDER_CHECK::HOLDER_CHECK(const KV_OBJECT_BASE& holder) : holder_(holder), mark_(NextHolderMark()) {}

bool HOLDER_CHECK::MayHold(const KV_OBJECT_BASE& member) {
  if (&member == &holder_) {
    KERNEL_LOG("ERROR: " << holder_.GetId() << " lists itself among what it holds; the link is dropped");
    return false;
  }
  // Seen, and looked through to the bottom, below an earlier member: the holder is not there.
  if (member.held_mark_ == mark_) return true;
  member.held_mark_ = mark_;
  below_.assign(1, {&member, 0});
  // Breadth first, so that each object is met at its nearest depth.
  for (size_t next = 0; next < below_.size(); ++next) {
    const auto [object, depth] = below_[next];
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
    const int count = object->HeldSets(sets);
    for (int s = 0; s < count; ++s) {
      for (const KV_REFERENCE& held : *sets[s]) {
        const KV_OBJECT_BASE* inner = held.Get();
        if (!inner || inner->held_mark_ == mark_) continue;
        const char* why = nullptr;
        if (inner == &holder_) {
          why = ", which holds it";
        } else if (depth + 1 > kDeepest || below_.size() >= kMost) {
          why = ", whose holdings nest or number more than any holder's";
        }
        if (why) {
          KERNEL_LOG("ERROR: " << holder_.GetId() << " lists " << member.GetId() << why << "; the link is dropped");
          // What this look marked was not all looked through: the next member starts afresh.
          mark_ = NextHolderMark();
          return false;
        }
        inner->held_mark_ = mark_;
        below_.push_back({inner, depth + 1});
      }
    }
  }
  return true;
}
