/*
 * Sums the transium of a group's members and spends from them as one pool, undoing a spend that
 * fails part way. Both passes walk a copy of the set, so a member that leaves the set meanwhile
 * does not disturb the loop. Spending checks the total of the last count and does not lower it, so
 * a fresh figure needs CountTransium again.
 */
#include "korvan_shared/team.h"

#include <utility>
#include <vector>

#include "korvan_shared/jitter.h"
#include "shared_kernel/kernel.h"

uint32_t KV_TEAM::CountTransium() {
  uint32_t sum = 0;
  const std::vector<KV_REFERENCE> held(members.begin(), members.end());
  for (const KV_REFERENCE& member : held)
    if (KV_JITTER* object = Resolved(member)) sum += static_cast<uint32_t>(object->GetTransium());
  total = sum;
  return total;
}

uint8_t KV_TEAM::UseTransium(int32_t units) {
  if (int64_t{total} < units || members.IsEmpty()) return ERROR_INSUFFICIENT_TRANSIUM;
  const std::vector<KV_REFERENCE> held(members.begin(), members.end());
  std::vector<std::pair<KV_JITTER*, int32_t>> spent;  // kept alive by `held`
  uint8_t result = RESULT_OK;
  int32_t remaining = units;
  auto member = held.begin();
  while (remaining > 0) {
    // Running out of members, possible when the counted total is out of date, ends like an
    // unresolved member.
    KV_JITTER* object = member == held.end() ? nullptr : Resolved(*member);
    if (!object) {
      KERNEL_LOG("ERROR! unresolved member of transium group found!");
      result = ERROR_GENERAL;
      break;
    }
    const int32_t available = object->GetTransium();
    // For 70 units from members holding 50 and 40, this takes 50, then 20.
    const int32_t take = available >= remaining ? remaining : available;
    if (take > 0) {
      result = object->SpendTransium(take);
      if (result != RESULT_OK) break;
      spent.emplace_back(object, take);
      remaining -= take;
    }
    ++member;
  }
  if (result != RESULT_OK) {
    // Nothing is spent unless everything is: the members get back what was already taken.
    for (const auto& [object, take] : spent)
      if (object->AddTransium(take) != RESULT_OK)
        KERNEL_LOG("ERROR! transium group could not give back " << take << " units to " << object->GetId());
    return result;
  }
  Notify();
  return RESULT_OK;
}
