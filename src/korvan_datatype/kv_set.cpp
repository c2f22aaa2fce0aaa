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

KV_SET::KV_SET(const KV_SET& other) : changes(new OBSERVABLE), members_(other.members_) {}

KV_SET& KV_SET::operator=(const KV_SET& other) {
  if (this != &other) members_ = other.members_;
  return *this;
}

KV_SET::~KV_SET() {
  if (changes) changes->DetachAll();
  changes.Reset();
  members_.clear();
}

void KV_SET::ClearMembers() {
  // Server data may make holders contain themselves or each other: a set whose members are being
  // cleared further up is not cleared again, and nesting stops at a depth no real holder reaches.
  static std::vector<const KV_SET*> clearing;
  constexpr size_t kDeepest = 16;
  if (std::find(clearing.begin(), clearing.end(), this) != clearing.end() || clearing.size() >= kDeepest) {
    KERNEL_LOG("ERROR: object contents nest too deep or lead back to a holder being cleared; not cleared again");
    return;
  }
  clearing.push_back(this);
  // A member's Clear may change this set; walk a copy of the membership.
  std::vector<KV_REFERENCE> members(members_.begin(), members_.end());
  for (KV_REFERENCE& member : members)
    if (member) member->Clear();
  clearing.pop_back();
}

std::pair<KV_SET::iterator, bool> KV_SET::Insert(const KV_REFERENCE& reference) {
  // Every member names an object: an empty reference would stand for no object at all.
  if (!reference) return {members_.end(), false};
  return members_.insert(reference);
}

std::pair<KV_SET::iterator, bool> KV_SET::Insert(const KV_OBJECT_ID& id, OBJECT_DICTIONARY* dictionary) {
  if (!dictionary) return {members_.end(), false};
  KV_REFERENCE reference = dictionary->FindOrCreate(id);
  if (!reference) return {members_.end(), false};
  return members_.insert(std::move(reference));
}

size_t KV_SET::Erase(const KV_OBJECT_ID& id) {
  auto position = members_.find(id);
  if (position == members_.end()) return 0;
  members_.erase(position);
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
    KV_REFERENCE member = dictionary ? dictionary->FindOrCreate(id) : KV_REFERENCE();
    if (member && (!check || check->MayHold(*member.Get()))) members_.insert(std::move(member));
  }
  return true;
}

void KV_SET::InsertHeld(const std::vector<KV_OBJECT_ID>& ids, const KV_OBJECT_BASE& holder) {
  OBJECT_DICTIONARY* dictionary = holder.GetDictionary();
  if (!dictionary) return;
  HOLDER_CHECK check(holder);
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE member = dictionary->FindOrCreate(id);
    if (member && check.MayHold(*member.Get())) members_.insert(std::move(member));
  }
}

void KV_SET::Write(PACKET& packet) const {
  // The count field holds 16 bits: never announce fewer ids than follow.
  const uint16_t count = members_.size() > 0xffff ? 0xffff : static_cast<uint16_t>(members_.size());
  packet.PutShort(count);
  auto member = members_.begin();
  for (uint16_t i = 0; i < count; ++i, ++member) WriteId(packet, member->GetId());
}
