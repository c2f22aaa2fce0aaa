/*
 * Keeps one region: the objects standing on its ground, its owners, its stored transium and the
 * markers shown on it. DataIn reads a whole message before changing anything, then has the listed
 * objects inserted at once or settled later with the rest of the message. Insert takes an object
 * away from its former holders, Remove cuts its ties to the region, and Teardown empties the
 * region through Remove. Update recounts the stored transium and steps the members; payments are
 * checked against that count before they are drawn from the stores one by one.
 */
#include "korvan_shared/region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/wire_fields.h"
#include "platform/clock.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// The playfield object behind a reference, when it is one.
KV_JITTER* JitterOf(const KV_REFERENCE& reference) { return dynamic_cast<KV_JITTER*>(reference.Get()); }

// A resolved building of the building type, or null.
KV_BUILDING* ResolvedBuilding(const KV_REFERENCE& reference, uint8_t type) {
  auto* building = dynamic_cast<KV_BUILDING*>(reference.Get());
  if (!building || building->GetState() != KV_OBJECT_BASE::kResolved || building->_building_type != type) return nullptr;
  return building;
}

// The members of a set, held, so that the set may change while they are visited.
std::vector<KV_REFERENCE> Members(const KV_SET& set) { return std::vector<KV_REFERENCE>(set.begin(), set.end()); }

void NotifySet(KV_SET& set) { HELD_OBJECTS::NotifyChange(set); }

// Notifies the observers of a game object that has them.
void NotifyObject(KV_OBJECT_BASE* object) {
  if (auto* observable = dynamic_cast<OBSERVABLE*>(object)) observable->Notify();
}

// The other player of a player id is held as a ghost: the same number and tag with type 12.
KV_OBJECT_ID GhostUnlessLocal(const KV_OBJECT_ID& id) {
  // The local player keeps its player id, so it is not held a second time as a ghost.
  if (id.GetType() != OBJECT_TYPE_PLAYER || id == local_player.GetId()) return id;
  return KV_OBJECT_ID(OBJECT_TYPE_GHOST, id.number, id.GetTag());
}

std::string Unsigned(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return text;
}

// The size of one id in a message, used to test an object count against the bytes left.
constexpr int kIdBytes = 6;

}  // namespace

bool IsOrdinaryCamp(const KV_OBJECT_ID& region) { return region.GetTag() == 0 && region.number <= kLastCampNumber; }

// ---------------------------------------------------------------------------------------------
// Hot spots and the transium history

void POSITION_RECORD::Reset() {
  // The effect pointer is dropped without a Release, so an effect still on show has to be released
  // first, as ReleaseEffects does.
  position = VECTOR4D(0, 0, 0, 1);
  amount = 0;
  fullAmount = 0;
  effect = nullptr;
}

void POSITION_RECORD::Set(const VECTOR4D& at, uint8_t spotKind) {
  // A spot starts full; DataIn overwrites both amounts afterwards. The effect is left alone, so a
  // running one can still be released later.
  amount = kFullAmount;
  fullAmount = kFullAmount;
  position = at;
  kind = spotKind;
}

void HOT_SPOT_LIST::ReleaseEffects() {
  for (POSITION_RECORD& spot : spots) {
    if (!spot.effect) continue;
    spot.effect->Release();
    // Clearing the pointer makes a second call harmless.
    spot.effect = nullptr;
  }
}

std::time_t (*TRANSIUM_HISTORY::clock)() = [] { return platform::calendar_now(); };

// Kinds 0 and 1 are entered as losses and kind 4 as a gain: 30 of kind 1 is recorded as -30, 30 of
// kind 4 as 30. Other kinds are dropped.
void TRANSIUM_HISTORY::Add(int32_t amount, uint32_t kind) {
  int32_t recorded;
  if (kind == 0 || kind == 1) {
    // Negated in unsigned arithmetic, because negating the smallest 32-bit value as a signed
    // number would overflow.
    recorded = static_cast<int32_t>(0u - static_cast<uint32_t>(amount));
  } else if (kind == 4) {
    recorded = amount;
  } else {
    return;
  }
  entries[next] = {recorded, kind, static_cast<uint32_t>(clock())};
  // The entries form a ring: once it is full, each new entry replaces the oldest.
  next = (next + 1) % kEntries;
}

int64_t TRANSIUM_HISTORY::RecentSum() const {
  // Cut to 32 bits as the stored times are, then widened so that the subtraction is signed and
  // cannot wrap.
  const int64_t now = static_cast<uint32_t>(clock());
  int64_t sum = 0;
  // An entry counts while it is less than 60 seconds old. With +50 at 100 and -30 at 130, the sum
  // at 165 is -30, since the first entry is 65 seconds old.
  for (const ENTRY& entry : entries)
    if (now - entry.time < 60) sum += entry.amount;
  return sum;
}

// ---------------------------------------------------------------------------------------------
// Construction and the object operations

KV_REGION::KV_REGION() = default;

KV_REGION::~KV_REGION() = default;

void KV_REGION::CollectContents(KV_SET& collector) {
  // One walk from the region's objects down: what stands here and lies in a holder as well is
  // walked once.
  CollectUnresolvedOf(objects, collector);
}

bool KV_REGION::DataIn(PACKET& packet) {
  // Everything is read before anything changes, so that a message that ends early leaves the
  // region as it was.
  std::string readName, readSignature;
  uint8_t readCorporation = 0, readCount = 0, locked = 0, conquest = 0;
  KV_OBJECT_ID readOwner, readCoOwner, readHomeOwner;
  struct SPOT {
    float x, y, z;
    uint8_t kind;
    uint32_t amount;
  } spots[HOT_SPOT_LIST::kSpots];
  uint32_t readSpare = 0, readLocation = 0;
  uint16_t count = 0;
  // The order of these reads is the message layout and has to match the writes in DataOut.
  if (!ReadText(packet, &readName) || !packet.GetByte(readCorporation) || !ReadId(packet, &readOwner) ||
      !ReadId(packet, &readCoOwner) || !packet.GetByte(readCount))
    return false;
  for (SPOT& spot : spots) {
    if (!packet.GetFloat(spot.x) || !packet.GetFloat(spot.y) || !packet.GetFloat(spot.z) ||
        !packet.GetByte(spot.kind) || !packet.GetLong(spot.amount))
      return false;
  }
  if (!packet.GetByte(locked) || !packet.GetByte(conquest) || !ReadText(packet, &readSignature) ||
      !packet.GetLong(readSpare) || !packet.GetLong(readLocation) || !ReadId(packet, &readHomeOwner) ||
      !packet.GetShort(count))
    return false;
  // Checked before the list is allocated: a count of 100 needs 600 bytes, so a false count cannot
  // cause a large allocation followed by a failed read.
  if (int64_t{count} * kIdBytes > packet.Remaining()) {
    KERNEL_LOG("ERROR: region object count " << count << " exceeds the " << packet.Remaining() << " bytes left");
    return false;
  }
  std::vector<KV_OBJECT_ID> ids(count);
  for (KV_OBJECT_ID& id : ids)
    if (!ReadId(packet, &id)) return false;

  // Nothing below returns early, so the fields change together or not at all.
  name = std::move(readName);
  corporation = readCorporation;
  owner_id = readOwner;
  co_owner_id = readCoOwner;
  // The count is recorded as sent and does not bound a loop; the loops here run over all kSpots
  // entries.
  hot_spots.count = readCount;
  for (int i = 0; i < HOT_SPOT_LIST::kSpots; ++i) {
    POSITION_RECORD& spot = hot_spots.spots[i];
    // Must precede the two amounts, since it sets both of them to kFullAmount.
    spot.Set(VECTOR4D(spots[i].x, spots[i].y, spots[i].z, 1.0), spots[i].kind);
    // The spot holds what the server says it holds.
    spot.amount = spots[i].amount;
    spot.fullAmount = spots[i].amount;
  }
  // Only a byte of 1 means true; any other value reads as false.
  camp_locked = locked == 1;
  open_for_conquest = conquest == 1;
  signature = std::move(readSignature);
  spare_value = readSpare;
  location = readLocation;
  home_owner_id = readHomeOwner;
  // What stands on its ground is a list of the message being read, settled with the records of the
  // objects it names (HELD_OBJECTS); read alone, it settles at once.
  const HELD_OBJECTS alone;
  std::vector<KV_REFERENCE> standing;
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  for (const KV_OBJECT_ID& id : ids) {
    // Without a dictionary every reference is empty and nothing is added. An object that is no
    // playfield object is logged and skipped, and the message still counts as read.
    KV_REFERENCE object = dictionary ? dictionary->FindOrCreate(GhostUnlessLocal(id)) : KV_REFERENCE();
    if (JitterOf(object)) {
      standing.push_back(object);
    } else if (object) {
      KERNEL_LOG("ERROR: " << object.GetId() << " cannot stand in region " << GetId());
    }
  }
  // Settling is put off only when the dictionary's object for this id is this very region; a
  // region outside the dictionary inserts its objects directly.
  if (HELD_OBJECTS::Open() && dictionary && dictionary->Find(GetId()).Get() == this) {
    HELD_OBJECTS::NoteList(*this, objects, standing, false);
  } else {
    for (const KV_REFERENCE& object : standing) Insert(object);
  }
  return true;
}

void KV_REGION::DataOut(PACKET& packet) {
  packet.PutString(name).PutByte(corporation);
  WriteId(packet, owner_id);
  WriteId(packet, co_owner_id);
  packet.PutByte(hot_spots.count);
  for (const POSITION_RECORD& spot : hot_spots.spots) {
    packet.PutFloat(static_cast<float>(spot.position.x))
        .PutFloat(static_cast<float>(spot.position.y))
        .PutFloat(static_cast<float>(spot.position.z))
        .PutByte(spot.kind)
        .PutLong(spot.fullAmount);
  }
  packet.PutByte(camp_locked ? 1 : 0).PutByte(open_for_conquest ? 1 : 0).PutString(signature);
  packet.PutLong(spare_value).PutLong(location);
  WriteId(packet, home_owner_id);
  objects.Write(packet);
}

void KV_REGION::Clear() {
  DetachAll();
  objects.ClearMembers();
}

void KV_REGION::Print(std::string& text) {
  text += "REGION: { ";
  text += name;
  text += " ";
  text += Unsigned(corporation);
  text += " ";
  objects.Print(text);
  text += " }";
}

void KV_REGION::AddContent(const KV_OBJECT_ID& id) {
  // Goes straight to the set: none of Insert's steps, such as the holder check or the release from
  // other holders, is taken here.
  objects.Insert(id, GetDictionary());
  NotifySet(objects);
}

void KV_REGION::AddSecondaryContent(const KV_OBJECT_ID& id) { AddContent(id); }

void KV_REGION::OnResolved() {
  if (hot_spots.count == 0 && IsOrdinaryCamp(GetId()))
    KERNEL_LOG("generating " << HOT_SPOT_LIST::kSpots << " initial transium hot spots");
}

void KV_REGION::RecountStoredTransium() {
  uint32_t stored = 0;
  for (const KV_REFERENCE& member : objects) {
    auto* building = dynamic_cast<KV_BUILDING*>(member.Get());
    // Unbuilt buildings do not count. The sum replaces the old total, so increases and decreases
    // booked since the last recount last only until the next one.
    if (building && building->IsBuilt()) stored += static_cast<uint32_t>(building->GetTransium());
  }
  stored_transium = stored;
}

void KV_REGION::Update(double seconds, bool perfLog) {
  // Comes before the steps, so members that ask for the total during this update see a fresh one.
  RecountStoredTransium();
  // A step may insert or remove objects, so a held copy is walked; an object removed along the way
  // stays alive until the loop ends.
  const std::vector<KV_REFERENCE> members = Members(objects);
  // One frame: an object that stands here and that a holder lists as well is stepped once.
  const KV_JITTER::STEP_FRAME frame;
  auto step = [seconds](const KV_REFERENCE& member) {
    if (KV_JITTER* object = JitterOf(member))
      object->StepOnce(seconds);
    else
      member->Update(seconds);
  };
  for (const KV_REFERENCE& member : members) {
    if (!perfLog) {
      step(member);
      continue;
    }
    // Raised only around the one step being timed. The time is in microseconds, and rocks are
    // stepped but not reported.
    perf_log = 1;
    const int64_t started = platform::monotonic_us();
    step(member);
    const int64_t took = platform::monotonic_us() - started;
    perf_log = 0;
    if (member.GetId().GetType() != OBJECT_TYPE_ROCK)
      KERNEL_LOG("PERF_LOG: " << member.GetId() << " took " << static_cast<long long>(took));
  }
  Notify();
}

void KV_REGION::SetName(const std::string& text) {
  name = text;
  Notify();
}

void KV_REGION::SetSignature(const std::string& text) {
  signature = text;
  Notify();
}

void KV_REGION::OnClose() {
  Clear();
  Teardown();
}

// ---------------------------------------------------------------------------------------------
// The object set

bool KV_REGION::Insert(const KV_REFERENCE& reference) {
  // The answer is true only when the object is new to the set. One that stands here already goes
  // through the steps again and gives false, just as a refused one does.
  KV_JITTER* object = JitterOf(reference);
  if (!object) {
    // Only playfield objects stand in a region; a region among them would hold itself.
    if (reference) KERNEL_LOG("ERROR: " << reference.GetId() << " cannot stand in region " << GetId());
    return false;
  }
  // An object that holds the region cannot stand in it.
  if (!HOLDER_CHECK(*this).MayHold(*object)) return false;
  // Listed among what stands here while holders still list it (the region's data, or the object's
  // own record, puts it on the ground): each lets it go, and what an armor or modifier added there
  // leaves with it, so that it lies in one place.
  std::vector<KV_OBJECT_ID> holders;
  // The container is gathered first and the listed holders after it, each id once. All are
  // collected before anything is released, because letting go may change the list being walked.
  if (const KV_OBJECT_ID from = object->GetContainerId(); !from.IsEmpty() && from != GetId()) holders.push_back(from);
  for (const KV_OBJECT_BASE* holder : object->Holders())
    if (holder != this && std::find(holders.begin(), holders.end(), holder->GetId()) == holders.end())
      holders.push_back(holder->GetId());
  for (const KV_OBJECT_ID& holder : holders)
    if (KV_JITTER* keeper = JitterOf(object->FindObject(holder)); keeper && keeper != object && object->HeldBy(*keeper))
      keeper->LetGo(reference);
  if (!holders.empty() && AddsValues(object->GetId().GetType())) object->Unmount();
  // Receiving an object switches the region on; UseTransium refuses payment in an ordinary camp
  // while it is off.
  on = 1;
  object->SetContainer(GetId());
  if (object->changed) {
    // Cleared before the observers run, so that a change one of them makes is not wiped out.
    object->changed = 0;
    object->Notify();
  }
  object->ActivateAudio();
  // The second part of the result is false when the id was already listed.
  const bool added = objects.Insert(reference).second;
  NotifySet(objects);
  return added;
}

bool KV_REGION::Remove(const KV_REFERENCE& reference) {
  const KV_REFERENCE held = reference;  // the set's reference may be the last one
  const bool erased = objects.Erase(held.GetId()) != 0;
  // Observers of the set are told even when the id was not in it.
  NotifySet(objects);
  if (!erased) return false;
  if (KV_JITTER* object = JitterOf(held)) {
    // Whatever context filed its body, nothing of it is left to collide with where it lay.
    object->body.Unfile();
    object->ReleaseSceneObject();
    object->StopAllSounds();
    // An empty container id marks the object as lying nowhere; otherwise it would still name this
    // region.
    object->SetContainerId(KV_OBJECT_ID());
  }
  return true;
}

void KV_REGION::Teardown() {
  nerve_center = nullptr;
  // Remove erases from the set, so the loop walks a held copy.
  for (const KV_REFERENCE& member : Members(objects)) {
    KV_JITTER* object = JitterOf(member);
    if (object && object->GetState() != 0) {
      // The object leaves its paddock first, while its own data and the paddock's lists are still
      // intact.
      if (auto* paddock = dynamic_cast<KV_BUILDING*>(object->paddock.Get())) paddock->ExitPaddock(member);
      if (auto* avatar = dynamic_cast<KV_AVATAR*>(object)) {
        // The branches below drop what each kind of object refers to. Two rovers that target each
        // other, for instance, would otherwise keep one another held after both had left the
        // region.
        avatar->_ready_items.Empty();
      } else if (auto* building = dynamic_cast<KV_BUILDING*>(object)) {
        building->_contents.Empty();
        building->_embedded.Empty();
        building->_paddock_objects.Empty();
        building->_target = nullptr;
        building->_weapon = nullptr;
        building->KillEffects();
      } else if (auto* rover = dynamic_cast<KV_ROVER*>(object)) {
        rover->containedItems.Empty();
        rover->embeddedItems.Empty();
        rover->target = nullptr;
        rover->healTarget = nullptr;
        rover->pathRequest.Clear();
      }
    }
    // Set for every member, playfield object or not, before it leaves. State 0 is also what makes
    // the unbinding above skip an object already dealt with.
    if (member) member->SetState(0);
    Remove(member);
  }
  hot_spots.ReleaseEffects();
}

// ---------------------------------------------------------------------------------------------
// Lookups

KV_REFERENCE KV_REGION::GetNerveCenter() const {
  // Searches the set instead of using the nerve_center field. The building must be resolved,
  // built, have hit points left and have no build time running; the first match wins.
  for (const KV_REFERENCE& member : objects) {
    KV_BUILDING* building = ResolvedBuilding(member, kNerveCenter);
    if (building && building->IsBuilt() && building->_HitPoints != 0 && building->buildTimer == 0.0f) return member;
  }
  return KV_REFERENCE();
}

KV_REFERENCE KV_REGION::FindBuildingOfType(uint8_t buildingType) const {
  // Accepts a building still under construction, unlike GetNerveCenter.
  for (const KV_REFERENCE& member : objects)
    if (ResolvedBuilding(member, buildingType)) return member;
  return KV_REFERENCE();
}

KV_REFERENCE KV_REGION::FindObjectOfType(uint16_t objectType) const {
  // Only the low 12 bits of the argument name a type, so 0x5003 looks for type 3.
  for (const KV_REFERENCE& member : objects)
    if (member.GetState() == kResolved && member.GetId().GetType() == (objectType & 0xfff)) return member;
  return KV_REFERENCE();
}

KV_REFERENCE KV_REGION::FindObjectById(int32_t value) const {
  // The whole id as one 64-bit value: the number below, the type and tag word above.
  const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(value));
  for (const KV_REFERENCE& member : objects) {
    const KV_OBJECT_ID id = member.GetId();
    const uint64_t whole = (static_cast<uint64_t>(id.word) << 32) | id.number;
    if (member.GetState() == kResolved && whole == wanted) return member;
  }
  return KV_REFERENCE();
}

KV_REFERENCE KV_REGION::GetTransportMatrix() {
  auto finished = [](const KV_REFERENCE& reference) {
    const KV_JITTER* object = JitterOf(reference);
    return object && object->GetState() == kResolved && object->IsBuilt() && object->buildTimer == 0.0f;
  };
  // The remembered matrix is tested on every call, since it may have been damaged, rebuilt or lost
  // since it was found. When it fails the test, the set is searched and the new find is
  // remembered.
  if (finished(transport_matrix)) return transport_matrix;
  for (const KV_REFERENCE& member : objects) {
    if (ResolvedBuilding(member, kTransportMatrix) && finished(member)) {
      transport_matrix = member;
      return member;
    }
  }
  return KV_REFERENCE();
}

KV_SET KV_REGION::GetTeleportGroup() {
  KV_SET group;
  const KV_REFERENCE matrixReference = GetTransportMatrix();
  const KV_JITTER* matrix = JitterOf(matrixReference);
  // Without a finished matrix the group is empty.
  if (!matrix) return group;
  for (const KV_REFERENCE& member : Members(objects)) {
    const KV_JITTER* object = JitterOf(member);
    if (!object) continue;
    const uint16_t type = member.GetId().GetType();
    if (type != OBJECT_TYPE_PLAYER && type != OBJECT_TYPE_GHOST && type != OBJECT_TYPE_ROVER) continue;
    // Membership also needs built_in to be 1 and the region's own corporation, not that of the
    // matrix.
    if (object->built_in != 1 || object->_Corporation != corporation) continue;
    const double dx = std::fabs(object->position.x - matrix->position.x);
    const double dy = std::fabs(object->position.y - matrix->position.y);
    // An estimate that needs no square root: the longer side plus half the shorter one, height
    // ignored. It is never less than the true distance. Offsets of 1600 and 600 give 1900 and
    // join; 1600 and 1000 give 2100 and stay out, although the true distance is about 1887.
    if (std::max(dx, dy) + std::min(dx, dy) / 2.0 < 2000.0) group.Insert(member);
  }
  return group;
}

POSITION_RECORD* KV_REGION::FindHotSpotAt(double x, double y) {
  // The comparison is exact, so it suits coordinates taken from a spot itself; rounded ones will
  // miss. The pointer leads into the region's own list.
  for (POSITION_RECORD& spot : hot_spots.spots)
    if (spot.position.x == x && spot.position.y == y) return &spot;
  return nullptr;
}

KV_OBJECT_ID KV_REGION::GetActingOwnerId() const {
  const bool coOwnerNamed = co_owner_id.number != 0 || co_owner_id.GetTag() != 0;
  // The co-owner acts only while the owner is absent, the co-owner is present and an id is named.
  // In every other case, including both being absent, the owner is answered.
  if (owner_present == 0 && co_owner_present != 0 && coOwnerNamed) return co_owner_id;
  return owner_id;
}

void KV_REGION::SetCoOwnerId(const KV_OBJECT_ID& id) {
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  auto tell = [dictionary](const KV_OBJECT_ID& named) {
    if (named.IsEmpty() || !dictionary) return;
    // Find, unlike FindOrCreate, is enough here: a player nobody knows yet has no observers to
    // tell.
    const KV_REFERENCE found = dictionary->Find(named);
    if (found && found.GetState() == kResolved) NotifyObject(found.Get());
  };
  // The old and the new co-owner are told before the field changes, so their observers still read
  // the old id from this region; the region's own observers run after the change.
  tell(co_owner_id);
  tell(id);
  co_owner_id = id;
  Notify();
}

int32_t KV_REGION::DistanceTo(int32_t other, int32_t, int32_t costPerStep) const {
  // The own location is unsigned and the other signed, as the map stores them; 64-bit
  // intermediates keep every difference exact.
  const int64_t A = location;
  const int64_t B = other;
  // Both locations are numbers whose digits pack a position, counted from 2601. x gathers the
  // 100000s at 50 each, the 500s within 2500 at 10 each and the tens digit; y gathers the 2500s
  // within 100000 at 50 each, the 100s within 500 at 10 each and the last digit.
  const int64_t a = static_cast<uint32_t>(location - 2601u);
  const int64_t b = static_cast<int64_t>(other) - 2601;
  const int64_t ra = a % 2500;
  const int64_t rb = b % 2500;
  const int64_t x = std::llabs(A / 100000 - B / 100000) * 50 + std::llabs(ra / 500 - rb / 500) * 10 +
                    ((rb % 100) / 10 - (ra % 100) / 10);
  const int64_t y = std::llabs((ra % 500) / 100 - (rb % 500) / 100) * 10 +
                    ((b % 100000) / 2500 - (a % 100000) / 2500) * 50 - (a % 10) + (b % 10);
  const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(x * x + y * y)));
  // Every full 10 of distance is one step, up to 6. Location 2601 to 3101 gives x 10 and y 0, so
  // one step; a distance under 10 costs nothing, and 60 or more costs six steps.
  const int64_t steps = std::min<int64_t>(d / 10, 6);
  return static_cast<int32_t>(steps * costPerStep);
}

// ---------------------------------------------------------------------------------------------
// Transium

KV_REFERENCE KV_REGION::FindBestStore() const {
  KV_REFERENCE best;
  int32_t most = 0;
  auto search = [&](uint8_t type) {
    for (const KV_REFERENCE& member : objects) {
      auto* building = dynamic_cast<KV_BUILDING*>(member.Get());
      if (!building || building->_building_type != type) continue;
      // Skips a building that is neither built nor being built; one with build time still running
      // stays in the search.
      if (!building->IsBuilt() && building->buildTimer == 0.0f) continue;
      const int32_t held = building->GetTransium();
      // Strict, so the first of equal stores stays and an empty store is never chosen; if all are
      // empty, the answer is an empty reference.
      if (held > most) {
        most = held;
        best = member;
      }
    }
  };
  search(kTransiumWell);
  // Silos are looked at only when the fullest well holds less than 300. The maximum carries over:
  // with 200 in a well, a silo of 150 loses and one of 250 wins.
  if (most > 299) return best;
  search(kTransiumSilo);
  return best;
}

uint8_t KV_REGION::UseTransium(uint32_t amount, int32_t) {
  if (!IsOrdinaryCamp(GetId())) return RESULT_OK;  // a common area costs nothing
  if (!on) {
    KERNEL_LOG("region is off");
    return ERROR_GENERAL;
  }
  // The total dates from the last recount or booking, so it can promise more than the stores hold
  // by now; the loop below therefore cannot rely on it.
  if (stored_transium < amount) return ERROR_INSUFFICIENT_TRANSIUM;
  KV_REFERENCE store = FindBestStore();
  // To pay 500 from stores of 300 and 400, the larger gives all 400 and the other the remaining
  // 100. An error ends the payment at once, and what earlier stores gave stays taken.
  while (store && amount > 0) {
    auto* building = static_cast<KV_BUILDING*>(store.Get());
    // The store's whole amount: a store may hold 65,536 units or more.
    const int32_t held = building->GetTransium();
    // An empty store would leave the amount unchanged and the loop without an end.
    if (held <= 0) break;
    const uint32_t have = static_cast<uint32_t>(held);
    if (have < amount) {
      const uint8_t result = building->UseTransium(held);
      if (result != RESULT_OK) {
        KERNEL_LOG("error using " << have << " transium from silo: " << building->GetId());
        return result;
      }
      amount -= have;
      // The next store comes from the host's current region, this one when there is none.
      KV_CONTEXT* context = GetContext();
      auto* current = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
      store = (current ? current : this)->FindBestStore();
    } else {
      const uint8_t result = building->UseTransium(static_cast<int32_t>(amount));
      if (result != RESULT_OK) {
        KERNEL_LOG("error using " << amount << " transium from silo: " << building->GetId());
        return result;
      }
      amount = 0;
    }
  }
  uint8_t result = RESULT_OK;
  if (amount > 0) {
    // The total promised more than the stores gave: one more draw, and what is still left over is
    // not paid, so the payment fails rather than passing for free.
    if (retry_guard == 0) {
      KERNEL_LOG("Left over transium we cant use!!!!!! THIS IS BAD.");
      // Set before the nested call, so that a remainder there ends in an error and not in a
      // further call.
      retry_guard = 1;
      result = UseTransium(amount);
    } else {
      result = ERROR_INSUFFICIENT_TRANSIUM;
    }
  }
  Notify();
  // Lowered again so that the next payment gets its own second draw.
  retry_guard = 0;
  return result;
}

uint8_t KV_REGION::StoreTransium(uint32_t amount) {
  // Tested up front, so that a delivery too large for the region stores nothing at all.
  if (GetStorageSpace() < amount) return ERROR_INVENTORY_FULL;
  for (;;) {
    if (amount == 0) return RESULT_OK;
    // The wells are reached through the nerve center. Without a resolved one no store is found,
    // and the call fails even though space was counted.
    auto* center = nerve_center.GetState() == kResolved ? dynamic_cast<KV_BUILDING*>(nerve_center.Get()) : nullptr;
    const KV_REFERENCE store = center ? center->FindWellWithMostSpace() : KV_REFERENCE();
    KV_JITTER* building = JitterOf(store);
    if (!building) break;
    // The store's whole free space, which may be 65,536 units or more.
    const int32_t space = building->GetTransiumSpace();
    // A store without space would leave the amount unchanged and repeat forever.
    if (space <= 0) break;
    if (static_cast<uint32_t>(space) >= amount) {
      building->AddTransium(static_cast<int32_t>(amount));
      return RESULT_OK;
    }
    // Fills this store and carries the rest on: of 500, a store with 200 free takes 200 and 300
    // goes to the next. If no further store turns up, the part already stored stays there.
    building->AddTransium(space);
    amount -= static_cast<uint32_t>(space);
  }
  KERNEL_LOG("ERROR: store transium failed.  no more silos found but space seemed available");
  return ERROR_GENERAL;
}

uint32_t KV_REGION::GetStorageSpace() const {
  uint64_t space = 0;
  for (const KV_REFERENCE& member : objects) {
    KV_BUILDING* store = ResolvedBuilding(member, kTransiumWell);
    if (!store) store = ResolvedBuilding(member, kTransiumSilo);
    // A store with build time running offers no space, and a negative space counts as 0 so that it
    // cannot reduce the others.
    if (store && store->buildTimer == 0.0f) space += static_cast<uint32_t>(std::max(store->GetTransiumSpace(), 0));
  }
  // Summed in 64 bits and capped, since a wrapped sum would look like a nearly full region.
  return static_cast<uint32_t>(std::min<uint64_t>(space, UINT32_MAX));
}

void KV_REGION::IncreaseStoredTransium(uint32_t amount) {
  if (amount == 0) return;
  stored_transium += amount;
  Notify();
}

void KV_REGION::DecreaseStoredTransium(uint32_t amount) {
  // The total never goes below 0 (it would read as a huge store).
  stored_transium -= std::min(amount, stored_transium);
  Notify();
}

void KV_REGION::RecordWellProduction(int32_t amount) {
  // An amount of exactly 50 is left out of the history; others are entered as gains.
  if (amount != 50) transium_history.Add(amount, 4);
}

// ---------------------------------------------------------------------------------------------
// Nerve center, hot spots, perimeter

void KV_REGION::SetNerveCenter(const KV_REFERENCE& reference, bool takeCorporation) {
  // Stored even when empty, which is how a lost nerve center is cleared. StoreTransium depends on
  // this field.
  nerve_center = reference;
  if (!nerve_center) {
    KERNEL_LOG("the region has no nerve center!");
    return;
  }
  const KV_JITTER* center = JitterOf(nerve_center);
  if (takeCorporation && center && center->_Corporation != corporation) {
    KERNEL_LOG("SetNerveCenter: setting corporation of region from " << Unsigned(corporation) << " to "
                                                                      << Unsigned(center->_Corporation));
    corporation = center->_Corporation;
  }
}

void KV_REGION::ShowHotspots(GRID* grid) {
  KV_CONTEXT* context = GetContext();
  SCENE_BASE* scene = context ? context->Scene() : nullptr;
  const HEIGHTMAP* heightMap = context ? context->HeightMap() : nullptr;
  for (POSITION_RECORD& spot : hot_spots.spots) {
    if (spot.amount == 0) continue;
    const double x = spot.position.x, y = spot.position.y;
    // The server's spot must lie on the playfield before it names a square.
    if (grid && std::fabs(x) < 75000.0 && std::fabs(y) < 75000.0) {
      const GRID_SQUARE square = GRID::PointToSquare(spot.position);
      grid->SetReserved(square.row, square.column);
    }
    if (spot.effect) {
      // The old effect goes before a new one is made, so that repeated calls do not pile effects
      // up on one spot.
      spot.effect->Release();
      spot.effect = nullptr;
    }
    const double ground = heightMap ? heightMap->GetHeight(x, y) : 0.0;
    // Without a scene no effect is made, yet the squares above are still reserved.
    if (scene) spot.effect = scene->CreateFx("hotspot", nullptr, VECTOR4D(x, y, ground + 8.0, 1.0), nullptr);
    // An emptied full amount would divide by zero.
    if (spot.effect && spot.fullAmount != 0)
      spot.effect->SetValue(static_cast<float>(spot.amount / spot.fullAmount) + 1.0f);
  }
}

void KV_REGION::AddPerimeterObjects(const HEIGHTMAP* heightMap) {
  if (!heightMap) return;
  const double h = heightMap->innerHalfSize;
  const double step = static_cast<float>(0.4 * h);
  // Five markers a side, each side starting at a different corner so that no corner is marked
  // twice. With h at 1000 the step is 400: the side at y = 1000 gets x from -1000 to 600, the side
  // at y = -1000 gets x from -600 to 1000, and the other two follow the same pattern in y.
  for (int i = 0; i < 5; ++i) {
    AddPerimeterObject(i * step - h, h, heightMap);
    AddPerimeterObject((i + 1) * step - h, -h, heightMap);
    AddPerimeterObject(h, (i + 1) * step - h, heightMap);
    AddPerimeterObject(-h, i * step - h, heightMap);
  }
}

void KV_REGION::AddPerimeterObject(double x, double y, const HEIGHTMAP* heightMap) {
  // The markers are the client's own rocks, numbered for the whole run.
  static uint32_t counter = 1;
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  if (!dictionary) return;
  // Each call takes a new number, whichever region it is for, so calling AddPerimeterObjects again
  // asks for new rocks and does not move the earlier ones.
  const KV_REFERENCE reference = dictionary->FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROCK, counter++, 0));
  auto* rock = dynamic_cast<KV_ROCK*>(reference.Get());
  if (!rock) return;
  if (rock->_Model != kPerimeterModel) {
    rock->_Model = kPerimeterModel;
    rock->Notify();
  }
  const double ground = heightMap ? heightMap->GetHeight(x, y) : 0.0;
  // Placed before the grid is told, because the square to block is found from the rock's own
  // position.
  rock->Place(0, VECTOR4D(x, y, ground, 1.0));
  KV_CONTEXT* context = GetContext();
  if (GRID* grid = context ? context->Grid() : nullptr) grid->BlockSquareAt(rock->position);
  // Last, so that the rock has its model and place by the time the set's observers hear of it.
  Insert(reference);
}
