#include "korvan_datatype/holder_check.h"

#include <algorithm>

#include "korvan_datatype/object_base.h"
#include "shared_kernel/kernel.h"

namespace {

// Each check and each walk marks the objects it meets with a mark of its own, so nothing needs
// unmarking.
uint32_t last_holder_mark = 0;

uint32_t NextHolderMark() {
  // A mark that wrapped round to 0 would match every object never looked at.
  if (++last_holder_mark == 0) ++last_holder_mark;
  return last_holder_mark;
}

// Past the bounds: deeper, or more, than any holder reaches (and a ring, which has no end).
constexpr size_t kTooDeep = HOLDER_CHECK::kDeepest + 1;
constexpr size_t kTooMany = HOLDER_CHECK::kMost + 1;

uint64_t HeldKey(const KV_OBJECT_ID& id) { return (uint64_t{id.word} << 32) | id.number; }

}  // namespace

static_assert(kTooDeep <= 0xff && kTooMany <= 0xffff, "the counts fit the fields of an object");

HOLDER_CHECK::HOLDER_CHECK(const KV_OBJECT_BASE& holder) : holder_(holder), mark_(NextHolderMark()) {}

void HOLDER_CHECK::Listed(const KV_OBJECT_BASE& holder, const KV_OBJECT_BASE& member) {
  member.holders_.push_back(&holder);
  Forget(holder);
  // Listed twice now: the holder that listed it alone counted it as reached through itself only.
  if (member.holders_.size() == 2) Forget(*member.holders_.front());
}

void HOLDER_CHECK::Unlisted(const KV_OBJECT_BASE& holder, const KV_OBJECT_BASE& member) {
  std::vector<const KV_OBJECT_BASE*>& holders = member.holders_;
  const auto at = std::find(holders.begin(), holders.end(), &holder);
  if (at != holders.end()) {
    *at = holders.back();
    holders.pop_back();
  }
  Forget(holder);
  // Listed once again: the holder left may count it as reached through itself only.
  if (holders.size() == 1) Forget(*holders.front());
}

void HOLDER_CHECK::Forget(const KV_OBJECT_BASE& object) {
  // A count stands only while every count below it stands: when this one is already gone, so are
  // those of the holders above it.
  if (!object.below_known_) return;
  static std::vector<const KV_OBJECT_BASE*> way;
  way.assign(1, &object);
  while (!way.empty()) {
    const KV_OBJECT_BASE* at = way.back();
    way.pop_back();
    if (!at->below_known_) continue;
    at->below_known_ = false;
    // No holder took its count with this one's since it last told them: theirs are gone already.
    if (!at->holder_counted_) continue;
    at->holder_counted_ = false;
    for (const KV_OBJECT_BASE* above : at->holders_)
      if (above->below_known_) way.push_back(above);
  }
}

void HOLDER_CHECK::LookAbove() {
  looked_above_ = true;
  // Depth first up the holders that list each object; an object's depth is one below its deepest
  // holder's, 0 for an object in no holder.
  struct ABOVE {
    const KV_OBJECT_BASE* object;
    size_t next;
    size_t depth;
  };
  const uint32_t walk = NextHolderMark();
  std::vector<ABOVE> way{{&holder_, 0, 0}};
  holder_.walk_mark_ = walk;
  size_t seen = 0;
  while (!way.empty()) {
    ABOVE& at = way.back();
    if (at.next < at.object->holders_.size()) {
      const KV_OBJECT_BASE* above = at.object->holders_[at.next++];
      if (above->above_mark_ == mark_) {
        at.depth = std::max(at.depth, std::min<size_t>(size_t{above->above_depth_} + 1, kTooDeep));
        continue;
      }
      // Back on the way up (holders holding each other), or more above it than any holder has.
      if (above->walk_mark_ == walk || ++seen > kMost) {
        depth_ = kTooDeep;
        return;
      }
      above->walk_mark_ = walk;
      way.push_back({above, 0, 0});
      continue;
    }
    const ABOVE done = at;
    done.object->above_mark_ = mark_;
    done.object->above_depth_ = static_cast<uint8_t>(done.depth);
    way.pop_back();
    if (!way.empty()) way.back().depth = std::max(way.back().depth, std::min(done.depth + 1, kTooDeep));
  }
  depth_ = holder_.above_depth_;
}

bool HOLDER_CHECK::CountBelow(const KV_OBJECT_BASE& member, size_t* height, size_t* held) {
  if (!member.below_known_ || (!member.below_exact_ && member.below_count_ > kMost)) {
    if (!member.below_known_) {
      if (!CountWays(member, height, held)) return false;
      // A ring below: counted past both bounds, and not kept.
      if (!member.below_known_) return true;
    }
    // The ways down add up to more than the bound, and some object below is listed more than once:
    // each counts once.
    if (!member.below_exact_ && member.below_count_ > kMost) {
      member.below_count_ = static_cast<uint16_t>(CountEach(member));
      member.below_exact_ = true;
    }
  }
  *height = member.below_height_;
  *held = member.below_count_;
  return true;
}

bool HOLDER_CHECK::CountWays(const KV_OBJECT_BASE& member, size_t* height, size_t* held) {
  // Depth first down the held sets. What an object holds is counted from the counts of what it
  // holds; each count found whole is kept. A ring below (an object met again on its own way
  // down) counts past both bounds, and what leads to it is not kept: it is counted again, within
  // the bound, when it is asked for.
  struct BELOW {
    const KV_OBJECT_BASE* object;
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets];
    int count;
    int set;
    KV_SET::iterator next;
    size_t height;
    size_t held;
    bool ring;
    bool single;
  };
  const uint32_t walk = NextHolderMark();
  std::vector<BELOW> way;
  const auto enter = [&way, walk](const KV_OBJECT_BASE& object) {
    object.walk_mark_ = walk;
    BELOW below{&object, {}, 0, 0, {}, 0, 0, false, true};
    below.count = object.HeldSets(below.sets);
    if (below.count > 0) below.next = below.sets[0]->begin();
    way.push_back(below);
  };
  // An object below `to` counted with its holdings; `single` when nothing else lists it and
  // everything below it is listed once.
  const auto add = [](BELOW& to, size_t height, size_t held, bool ring, bool single) {
    to.height = std::max(to.height, std::min(height + 1, kTooDeep));
    to.held = std::min(to.held + 1 + held, kTooMany);
    to.ring = to.ring || ring;
    to.single = to.single && single;
  };
  // Every listing looked at counts: past the bound the count stops.
  size_t budget = kMostLooks;
  enter(member);
  while (!way.empty()) {
    BELOW& at = way.back();
    const KV_OBJECT_BASE* inner = nullptr;
    while (!inner && at.set < at.count) {
      if (at.next != at.sets[at.set]->end()) {
        inner = (at.next++)->Get();
      } else if (++at.set < at.count) {
        at.next = at.sets[at.set]->begin();
      }
    }
    if (inner) {
      if (budget-- == 0) return false;
      inner->holder_counted_ = true;
      if (inner->below_known_) {
        add(at, inner->below_height_, inner->below_count_, false,
            inner->below_single_ && inner->holders_.size() == 1);
      } else if (inner->walk_mark_ == walk) {
        add(at, kTooDeep, kTooMany, true, false);
      } else {
        enter(*inner);
      }
      continue;
    }
    const BELOW done = at;
    way.pop_back();
    if (!done.ring) {
      done.object->below_height_ = static_cast<uint8_t>(done.height);
      done.object->below_count_ = static_cast<uint16_t>(done.held);
      done.object->below_single_ = done.single;
      done.object->below_exact_ = done.single;
      done.object->below_known_ = true;
    }
    if (way.empty()) {
      *height = done.height;
      *held = done.held;
    } else {
      add(way.back(), done.height, done.held, done.ring, done.single && done.object->holders_.size() == 1);
    }
  }
  return true;
}

size_t HOLDER_CHECK::CountEach(const KV_OBJECT_BASE& member) {
  // Each object below met once, by a mark of this walk. One below which everything is listed once
  // is counted with its holdings whole: nothing below it is reached but through it.
  const uint32_t walk = NextHolderMark();
  member.walk_mark_ = walk;
  std::vector<const KV_OBJECT_BASE*> way{&member};
  size_t each = 0, looks = 0;
  while (!way.empty()) {
    const KV_OBJECT_BASE* at = way.back();
    way.pop_back();
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
    const int count = at->HeldSets(sets);
    for (int s = 0; s < count; ++s) {
      for (const KV_REFERENCE& listed : *sets[s]) {
        if (++looks > kMostLooks) return kTooMany;
        const KV_OBJECT_BASE* inner = listed.Get();
        if (!inner || inner->walk_mark_ == walk) continue;
        inner->walk_mark_ = walk;
        if (inner->below_known_ && inner->below_single_) {
          each += 1 + inner->below_count_;
        } else {
          ++each;
          way.push_back(inner);
        }
        if (each > kMost) return kTooMany;
      }
    }
  }
  return each;
}

bool HOLDER_CHECK::Refuse(const KV_OBJECT_BASE& member, const char* why) {
  KERNEL_LOG("ERROR: " << holder_.GetId() << " lists " << member.GetId() << why << "; the link is dropped");
  return false;
}

bool HOLDER_CHECK::MayHold(const KV_OBJECT_BASE& member) {
  if (&member == &holder_) {
    KERNEL_LOG("ERROR: " << holder_.GetId() << " lists itself among what it holds; the link is dropped");
    return false;
  }
  if (!looked_above_) LookAbove();
  if (member.above_mark_ == mark_) return Refuse(member, ", which holds it");
  if (depth_ + 1 > kDeepest) return Refuse(member, ", below which nothing may lie: it nests deeper than any holder");
  if (member.holders_.size() >= kMost) return Refuse(member, ", which more holders list than any object has");
  size_t height = 0, held = 0;
  if (over_full_.count(HeldKey(member.GetId())) != 0 || !CountBelow(member, &height, &held) || held > kMost) {
    over_full_.insert(HeldKey(member.GetId()));
    return Refuse(member, ", which holds more than any holder does");
  }
  if (depth_ + 1 + height > kDeepest)
    return Refuse(member, ", whose holdings would nest deeper than any holder's");
  return true;
}
