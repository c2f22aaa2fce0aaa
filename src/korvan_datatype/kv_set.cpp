/*
 * Keeps a set's membership in step with what its members know of their holder. Additions enter the
 * container first and are then reported to HOLDER_CHECK; removals are reported first, while the
 * reference still keeps the member alive. Lists of ids that come with a holder pass through one
 * HOLDER_CHECK before insertion, and clearing goes down nested sets under the guard of WALK.
 */
#include "korvan_datatype/kv_set.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

KV_SET::KV_SET() : changes(new OBSERVABLE) {}

KV_SET::KV_SET(const KV_OBJECT_BASE* holder) : changes(new OBSERVABLE), holder_(holder) {}

// holder_ stays null here, so the copied members are not reported as listed.
KV_SET::KV_SET(const KV_SET& other) : changes(new OBSERVABLE), members_(other.members_) {}

KV_SET& KV_SET::operator=(const KV_SET& other) {
  if (this == &other) return *this;
  Empty();
  members_ = other.members_;
  // The container was copied whole, past Insert, so each member is reported here, under this set's
  // own holder.
  for (const KV_REFERENCE& member : members_) Listed(member);
  return *this;
}

KV_SET::~KV_SET() {
  if (changes) changes->DetachAll();
  changes.Reset();
  Empty();
}

void KV_SET::Listed(const KV_REFERENCE& member) const {
  if (holder_ && member) HOLDER_CHECK::Listed(*holder_, *member.Get());
}

void KV_SET::Unlisted(const KV_REFERENCE& member) const {
  if (holder_ && member) HOLDER_CHECK::Unlisted(*holder_, *member.Get());
}

void KV_SET::Erase(iterator position) {
  Unlisted(*position);
  members_.erase(position);
}

void KV_SET::Empty() {
  // Each member is told before its reference goes (the reference may be its last).
  for (const KV_REFERENCE& member : members_) Unlisted(member);
  members_.clear();
}

KV_SET::WALK::WALK(STATE& state, const KV_SET& set, const char* what) : state_(state) {
  // No real holder nests deeper than this many sets below the walk's first.
  constexpr size_t kDeepest = 16;
  // An empty way means this is the outermost set: a new walk starts, and sets met by an earlier
  // one may be entered again.
  if (state.way.empty()) state.walked.clear();
  // Tested before `walked`, so that a ring is logged, while a set merely reached by a second way
  // is skipped silently below.
  if (std::find(state.way.begin(), state.way.end(), &set) != state.way.end() || state.way.size() >= kDeepest) {
    KERNEL_LOG("ERROR: object contents nest too deep or lead back to a holder being " << what << "; not " << what
                                                                                    << " again");
    return;
  }
  if (!state.walked.insert(&set).second) return;
  state.way.push_back(&set);
  entered_ = true;
}

KV_SET::WALK::~WALK() {
  // A step that was refused pushed nothing; popping for it would take its parent off the way.
  if (entered_) state_.way.pop_back();
}

void KV_SET::ClearMembers() {
  static WALK::STATE clearing;
  const WALK step(clearing, *this, "cleared");
  if (!step.Entered()) return;
  // A member's Clear may change this set; walk a copy of the membership.
  std::vector<KV_REFERENCE> members(members_.begin(), members_.end());
  // The copies hold counts, so a member that another's Clear takes out of the set lives until the
  // loop is done.
  for (KV_REFERENCE& member : members)
    if (member) member->Clear();
}

std::pair<KV_SET::iterator, bool> KV_SET::Insert(const KV_REFERENCE& reference) {
  // Every member names an object: an empty reference would stand for no object at all.
  if (!reference) return {members_.end(), false};
  auto inserted = members_.insert(reference);
  // A duplicate is not reported again, so a holder stands in the member's list once for each set.
  if (inserted.second) Listed(*inserted.first);
  return inserted;
}

std::pair<KV_SET::iterator, bool> KV_SET::Insert(const KV_OBJECT_ID& id, OBJECT_DICTIONARY* dictionary) {
  if (!dictionary) return {members_.end(), false};
  KV_REFERENCE reference = dictionary->FindOrCreate(id);
  if (!reference) return {members_.end(), false};
  return Insert(reference);
}

size_t KV_SET::Erase(const KV_OBJECT_ID& id) {
  auto position = members_.find(id);
  if (position == members_.end()) return 0;
  Erase(position);
  return 1;
}

void KV_SET::Print(std::string& text) const {
  text += "KV_SET: SIZE = ";
  text += std::to_string(static_cast<unsigned>(members_.size()));
  text += " { ";
  for (const KV_REFERENCE& member : members_) {
    AppendTo(text, member.GetId());
    text += " ";
  }
  text += "}";
}

bool KV_SET::Read(PACKET& packet, OBJECT_DICTIONARY* dictionary, const KV_OBJECT_BASE* holder) {
  uint16_t count = 0;
  if (!packet.GetShort(count)) return false;
  std::optional<HOLDER_CHECK> check;
  if (holder) check.emplace(*holder);
  for (uint16_t i = 0; i < count; ++i) {
    KV_OBJECT_ID id;
    if (!ReadId(packet, &id)) return false;
    // Without a dictionary the ids are still read and dropped, which leaves the packet just past
    // the list.
    KV_REFERENCE member = dictionary ? dictionary->FindOrCreate(id) : KV_REFERENCE();
    // A refused id is already consumed, so the next one reads correctly. Members join those
    // already in the set and stay if the packet ends early: a count of 3 with two ids inserts up
    // to two and answers false.
    if (member && (!check || check->MayHold(*member.Get()))) Insert(member);
  }
  return true;
}

void KV_SET::InsertHeld(const std::vector<KV_OBJECT_ID>& ids, const KV_OBJECT_BASE& holder) {
  OBJECT_DICTIONARY* dictionary = holder.GetDictionary();
  if (!dictionary) return;
  HOLDER_CHECK check(holder);
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE member = dictionary->FindOrCreate(id);
    if (member && check.MayHold(*member.Get())) Insert(member);
  }
}

void KV_SET::Write(PACKET& packet) const {
  // The count field holds 16 bits: never announce fewer ids than follow.
  const uint16_t count = members_.size() > 0xffff ? 0xffff : static_cast<uint16_t>(members_.size());
  packet.PutShort(count);
  auto member = members_.begin();
  // Of 70000 members, the first 65535 in id order are written.
  for (uint16_t i = 0; i < count; ++i, ++member) WriteId(packet, member->GetId());
}
