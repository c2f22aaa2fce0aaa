#include "korvan_shared/held_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"

HELD_OBJECTS* HELD_OBJECTS::open_ = nullptr;

namespace {

constexpr size_t kNoHolder = static_cast<size_t>(-1);

// Whether the object is the one its dictionary holds under its id (a scratch copy that no
// dictionary holds stands nowhere and has no place to settle).
bool InItsDictionary(const KV_OBJECT_BASE& object) {
  OBJECT_DICTIONARY* dictionary = object.GetDictionary();
  return dictionary && dictionary->Find(object.GetId()).Get() == &object;
}

// Where each object stands among the objects of a message: how many of them stand above it as its
// holders (0 for one whose holder is no object of the message), and whether its chain of holders
// leads back to itself (bad server data: such an object enters no holder of the ring). One pass
// over the objects, each chain walked once, whatever the order of the records.
struct STANDING {
  std::vector<size_t> depth;
  std::vector<bool> in_ring;
  std::vector<size_t> ring;  // the ring each object of a ring belongs to, numbered from 0
  size_t rings = 0;
};

STANDING Stand(const std::vector<size_t>& holder, const std::vector<KV_JITTER*>& objects) {
  const size_t n = holder.size();
  STANDING standing;
  standing.depth.assign(n, 0);
  standing.in_ring.assign(n, false);
  standing.ring.assign(n, kNoHolder);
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
      // The path ran into itself: the objects from `at` on form a ring; they stand at depth 0, and
      // what hangs below them one level lower each.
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
        standing.in_ring[path[k]] = true;
        standing.ring[path[k]] = standing.rings;
        state[path[k]] = kPlaced;
      }
      ++standing.rings;
      path.resize(first);
      below = 1;
    } else if (at != kNoHolder) {
      below = standing.depth[at] + 1;
    }
    for (size_t k = path.size(); k-- > 0; ++below) {
      standing.depth[path[k]] = below;
      state[path[k]] = kPlaced;
    }
  }
  return standing;
}

// One place an object of the message may take, in the order of the server's words about it.
struct CANDIDATE {
  KV_JITTER::PLACE place;
  KV_JITTER::ENTRY entry = KV_JITTER::ENTRY::kAsListed;
  bool record = false;  // its own record named it
};

// An object of the message and what the server said of it.
struct WORDS {
  KV_REFERENCE reference;
  KV_JITTER* object = nullptr;
  bool recorded = false;   // its record names a place
  bool resolving = false;  // it takes its place as it resolves
  bool fresh = false;      // it resolved (again) in the message: it takes its place in the world anew
  bool again = false;      // it resolved again: what it counted as it first resolved is counted again
  bool moved = false;      // it went to another place
  bool left_out = false;   // the whole list of the set it lay in left it out
  bool homeless = false;   // its record found it no place: it goes when the message ends
  bool grounded = false;   // the message itself stands it on the ground
  // The place its record names lay within it as it moved (the moves of others closed a ring), or
  // the place it gave up as it was tied to rings closing one after another: asked again once every
  // object has moved.
  const CANDIDATE* ask_again = nullptr;
  KV_JITTER::PLACE before;  // where it lay as its move came
  // The owner and corporation its record gave it: the holder it ends in may make it its own, but
  // no place it passed through on the way leaves its mark.
  KV_OBJECT_ID owner;
  uint8_t corporation = 0;
  std::vector<KV_JITTER::PLACE> listed;  // the lists that name it, in order
  std::vector<CANDIDATE> candidates;
  size_t chosen = 0;  // the candidate the order of the moves goes by
};

// Whether the object's own record found it no place in the camp: it goes when the message ends.
bool FoundNoPlace(const WORDS& words) {
  return words.recorded && !words.object->Ground().IsNowhere() && words.object->PlaceNow().IsNowhere();
}

// The owner and corporation its record named, unless the holder it lies in makes it its own.
void OwnAsRecorded(const WORDS& words) {
  words.object->SetOwnerId(words.owner);
  words.object->Store(words.object->_Corporation, words.corporation);
  words.object->FollowOwner();
}

// Whether `holder` is the object or lies within it.
bool LiesWithin(const KV_REFERENCE& holder, const KV_JITTER& object) {
  const KV_JITTER* keeper = AsJitter(holder);
  return keeper && (keeper == &object || keeper->LiesWithin(object));
}

// The index of the candidate that keeps the object where it lies (or nowhere).
size_t StayingCandidate(const WORDS& words, const KV_JITTER::PLACE& now) {
  for (size_t k = 0; k < words.candidates.size(); ++k)
    if (words.candidates[k].place == now) return k;
  return words.candidates.size() - 1;
}

// The candidate an object in a ring of holders takes instead of its first place: where it lies.
// One its holder's whole list left out has no place there: the next list that names it (the
// region's, another holder's) takes it, if `lists`. With no such place, the ground takes one that
// lay nowhere (new to the client), and one whose own record in the message finds it no place: the
// record keeps it the server's, and were it to go with the message, the same message sent again
// would bring it back new; the ground takes such an object too when the holder of the list that
// names it refuses it. Else it goes with the message (nowhere).
size_t StayingInRing(WORDS& words, bool lists) {
  const KV_JITTER::PLACE now = words.object->PlaceNow();
  const size_t nowhere = words.candidates.size() - 1;
  size_t staying = StayingCandidate(words, now);
  bool by_list = false;
  if (lists && words.left_out && staying == nowhere)
    for (size_t k = words.chosen + 1; k < words.candidates.size(); ++k)
      if (!words.candidates[k].record) {
        staying = k;
        by_list = k != nowhere;
        break;
      }
  const KV_JITTER::PLACE ground = words.object->Ground();
  if ((staying != nowhere && !by_list) || ground.IsNowhere() || !(now.IsNowhere() || words.recorded)) return staying;
  if (StayingCandidate(words, ground) == nowhere)
    words.candidates.insert(words.candidates.end() - 1, {ground, KV_JITTER::ENTRY::kAsListed, false});
  return by_list ? staying : StayingCandidate(words, ground);
}

// The objects tied to a ring: those whose chain of holders (each object's place, `holder`, among
// the objects of the message) meets one of the objects `in_ring`, and those whose holder's chain
// does, and so on: each part of the objects that holder links join together and that holds a ring.
std::vector<bool> TiedToRings(const std::vector<size_t>& holder, const std::vector<bool>& in_ring) {
  const size_t n = holder.size();
  std::vector<size_t> part(n);
  for (size_t i = 0; i < n; ++i) part[i] = i;
  const auto find = [&part](size_t i) {
    while (part[i] != i) i = part[i] = part[part[i]];
    return i;
  };
  for (size_t i = 0; i < n; ++i)
    if (holder[i] != kNoHolder) part[find(i)] = find(holder[i]);
  std::vector<bool> ringed(n, false), tied(n, false);
  for (size_t i = 0; i < n; ++i)
    if (in_ring[i]) ringed[find(i)] = true;
  for (size_t i = 0; i < n; ++i) tied[i] = ringed[find(i)];
  return tied;
}

}  // namespace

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

void HELD_OBJECTS::NoteRecord(KV_JITTER& object, bool resolving, bool anew) {
  if (!open_ || !InItsDictionary(object)) return;
  const KV_REFERENCE reference(&object);
  open_->held_.push_back(reference);
  const bool fresh = resolving || object.GetState() != KV_OBJECT_BASE::kResolved;
  // Bound to its prototype before, it resolves again: what it counted as it first resolved is
  // counted again.
  open_->records_.push_back(
      {reference, fresh || anew, resolving, fresh && object.GetPrototype() != nullptr && !resolving});
}

void HELD_OBJECTS::NoteList(const KV_OBJECT_BASE& holder, const KV_SET& set, const std::vector<KV_REFERENCE>& members,
                            bool whole) {
  if (!open_ || !InItsDictionary(holder)) return;
  const KV_REFERENCE reference(const_cast<KV_OBJECT_BASE*>(&holder));
  open_->held_.push_back(reference);
  open_->held_.insert(open_->held_.end(), members.begin(), members.end());
  open_->lists_.push_back({reference, &set, members, whole});
}

void HELD_OBJECTS::NoteOnGround(KV_JITTER& object) {
  if (!open_ || !InItsDictionary(object)) return;
  open_->held_.emplace_back(&object);
  open_->grounded_.emplace_back(&object);
}

void HELD_OBJECTS::Touch(KV_JITTER& holder) {
  if (open_) open_->touched_.emplace_back(&holder);
}

void HELD_OBJECTS::StockChanged() {
  if (open_) open_->stock_changed_ = true;
}

void HELD_OBJECTS::NotifyChange(const KV_SET& set) {
  OBSERVABLE* changes = set.Changes();
  if (!changes) return;
  if (!open_) {
    changes->Notify();
    return;
  }
  if (open_->changed_seen_.insert(changes).second) open_->changed_sets_.emplace_back(changes);
}

void HELD_OBJECTS::Settle() {
  if (settling_) return;
  settling_ = true;
  bool stores = stock_changed_;
  stock_changed_ = false;
  // A move or a resolution may bring new words (an object resolving as it lands): they are settled
  // in turn.
  while (!records_.empty() || !lists_.empty() || !grounded_.empty()) {
    std::vector<RECORD_WORD> records;
    std::vector<LIST_WORD> lists;
    std::vector<KV_REFERENCE> grounded;
    records.swap(records_);
    lists.swap(lists_);
    grounded.swap(grounded_);

    // The objects of the message, each once, in the order they are first named.
    std::vector<WORDS> objects;
    std::unordered_map<const KV_OBJECT_BASE*, size_t> index;
    const auto entry = [&](const KV_REFERENCE& reference) -> WORDS* {
      KV_JITTER* object = AsJitter(reference);
      if (!object) return nullptr;
      const auto [at, fresh] = index.emplace(object, objects.size());
      if (fresh) {
        objects.emplace_back();
        objects.back().reference = reference;
        objects.back().object = object;
      }
      return &objects[at->second];
    };
    for (const RECORD_WORD& record : records) {
      if (WORDS* words = entry(record.object)) {
        words->recorded = true;
        words->owner = words->object->GetOwnerId();
        words->corporation = words->object->_Corporation;
        words->resolving = words->resolving || record.resolving;
        words->fresh = words->fresh || record.fresh;
        words->again = words->again || record.again;
      }
    }
    for (const KV_REFERENCE& reference : grounded)
      if (WORDS* words = entry(reference)) words->grounded = true;
    // A holder's later whole list of a set supersedes its earlier ones.
    std::unordered_map<const KV_SET*, size_t> last_whole;
    for (size_t i = 0; i < lists.size(); ++i)
      if (lists[i].whole) last_whole[lists[i].set] = i;
    KV_REFERENCE regionReference;
    for (size_t i = 0; i < lists.size(); ++i) {
      const LIST_WORD& list = lists[i];
      if (list.whole && last_whole[list.set] != i) continue;
      KV_JITTER::PLACE place{list.holder.GetId(), false};
      if (auto* holder = AsJitter(list.holder)) place.installed = list.set == holder->GetContentSet();
      for (const KV_REFERENCE& member : list.members)
        if (WORDS* words = entry(member)) words->listed.push_back(place);
      if (!list.whole) continue;
      std::unordered_set<const KV_OBJECT_BASE*> named;
      for (const KV_REFERENCE& member : list.members) named.insert(member.Get());
      const std::vector<KV_REFERENCE> before(list.set->begin(), list.set->end());
      for (const KV_REFERENCE& member : before)
        if (!named.count(member.Get()))
          if (WORDS* words = entry(member)) words->left_out = true;
    }
    if (objects.empty()) continue;
    // Every object is held until the set closes: the moves may let go of the last other count.
    for (const WORDS& words : objects) held_.push_back(words.reference);

    // The places each may take, the server's last word first: the message's own (the ground), its
    // own record, then the lists that name it (the last first), then where it lay (unless its
    // holder's whole list left it out), and nowhere.
    for (WORDS& words : objects) {
      KV_JITTER* object = words.object;
      const KV_JITTER::PLACE ground = object->Ground();
      const KV_JITTER::PLACE now = object->PlaceNow();
      if (words.grounded && !ground.IsNowhere()) words.candidates.push_back({ground, KV_JITTER::ENTRY::kByRules, true});
      if (words.recorded && object->TakesPlaceByRecord() &&
          (object->GetState() == KV_OBJECT_BASE::kResolved || words.resolving)) {
        const KV_OBJECT_ID& named = object->_Container;
        if (!named.IsEmpty() && !ground.IsNowhere() && named == ground.holder) {
          words.candidates.push_back({ground, KV_JITTER::ENTRY::kByRules, true});
        } else if (!named.IsEmpty() && named.GetType() != OBJECT_TYPE_REGION) {
          words.candidates.push_back(
              {KV_JITTER::PLACE{named, object->embedded_in != 0}, KV_JITTER::ENTRY::kByRules, true});
        }
      }
      // Refused by the rules, the holder its record names has it still where its own list does.
      if (!words.candidates.empty() && words.candidates.front().entry == KV_JITTER::ENTRY::kByRules) {
        const KV_OBJECT_ID& named = words.candidates.front().place.holder;
        for (auto listed = words.listed.rbegin(); listed != words.listed.rend(); ++listed)
          if (listed->holder == named) {
            words.candidates.push_back({*listed, KV_JITTER::ENTRY::kAsListed, false});
            break;
          }
      }
      for (auto listed = words.listed.rbegin(); listed != words.listed.rend(); ++listed)
        words.candidates.push_back({*listed, KV_JITTER::ENTRY::kAsListed, false});
      if (!now.IsNowhere() && !words.left_out) words.candidates.push_back({now, KV_JITTER::ENTRY::kAsListed, false});
      words.candidates.push_back({KV_JITTER::PLACE{}, KV_JITTER::ENTRY::kAsListed, false});
    }

    // Holders go first: each object's first place orders the moves. Objects whose places name
    // each other in a ring take the places that keep them where they lay, all of a ring at once,
    // whatever the order of the records. Such a place may close another ring, and so on (bad
    // data only): after a few rounds, every object tied by its place to a ring takes the place
    // that keeps it where it lay (or the ground, or none). Where objects lie forms no ring, and
    // no object left out of those names one of them, so the rings end there and the cost stays a
    // few passes over the message.
    constexpr size_t kRingRounds = 2;
    std::vector<KV_JITTER*> pointers;
    pointers.reserve(objects.size());
    for (const WORDS& words : objects) pointers.push_back(words.object);
    STANDING standing;
    for (size_t round = 0;; ++round) {
      std::vector<size_t> holder(objects.size(), kNoHolder);
      for (size_t i = 0; i < objects.size(); ++i) {
        const KV_JITTER::PLACE& place = objects[i].candidates[objects[i].chosen].place;
        if (place.IsNowhere()) continue;
        OBJECT_DICTIONARY* dictionary = objects[i].object->GetDictionary();
        const KV_REFERENCE found = dictionary ? dictionary->Find(place.holder) : KV_REFERENCE();
        const auto at = index.find(found.Get());
        if (at != index.end()) holder[i] = at->second;
      }
      standing = Stand(holder, pointers);
      const bool rings = std::find(standing.in_ring.begin(), standing.in_ring.end(), true) != standing.in_ring.end();
      if (round > kRingRounds || !rings) break;
      std::vector<bool> turning = standing.in_ring;
      const bool all = round == kRingRounds;
      if (all) {
        KERNEL_LOG("ERROR: the holders a message names close ring after ring; what is tied to them stays where it was");
        turning = TiedToRings(holder, standing.in_ring);
      }
      // A ring closed by a record's place opens where records name it: an object of it that a list
      // places keeps that place, the holder the list names ceasing to lie below it.
      std::vector<bool> by_record(standing.rings, false);
      for (size_t i = 0; i < objects.size(); ++i)
        if (standing.in_ring[i] && objects[i].candidates[objects[i].chosen].record) by_record[standing.ring[i]] = true;
      bool changed = false;
      for (size_t i = 0; i < objects.size(); ++i) {
        if (!turning[i]) continue;
        if (!all && !objects[i].candidates[objects[i].chosen].record && by_record[standing.ring[i]]) continue;
        WORDS& words = objects[i];
        // Left out by its store, it has no place where it lay: merely tied to a ring (its holders
        // staying where they lay, it cannot close one), it keeps the place its words give it.
        if (all && !standing.in_ring[i] && words.left_out && !words.candidates[words.chosen].place.IsNowhere()) continue;
        const size_t was = words.chosen;
        const size_t staying = StayingInRing(words, !all);
        if (staying == words.chosen) continue;
        words.chosen = staying;
        changed = true;
        // Merely tied to the rings, its own place closed none: it is asked again once every object
        // has moved and the rings have opened.
        if (all && !standing.in_ring[i] && !words.candidates[was].place.IsNowhere()) words.ask_again = &words.candidates[was];
      }
      // A ring whose objects all keep where they lay stays (they do not move).
      if (!changed) break;
    }
    std::vector<size_t> order(objects.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&standing](size_t a, size_t b) { return standing.depth[a] < standing.depth[b]; });

    // A holder of the message that lies nowhere once settled goes when the message ends, and would
    // take the object along: it takes nothing by a record, nor by its list once its own record
    // found it no place.
    const auto takes_along = [&objects, &index](const KV_JITTER& object, const CANDIDATE& candidate) {
      if (candidate.place.IsNowhere()) return false;
      const auto at = index.find(object.FindObject(candidate.place.holder).Get());
      if (at == index.end()) return false;
      const WORDS& keeper = objects[at->second];
      return candidate.entry == KV_JITTER::ENTRY::kByRules ? keeper.object->PlaceNow().IsNowhere() : keeper.homeless;
    };
    for (const size_t i : order) {
      WORDS& words = objects[i];
      KV_JITTER* object = words.object;
      // The entry is part of the object's resolution: it leaves no change to report.
      const uint8_t changed = object->changed;
      words.before = object->PlaceNow();
      bool moved = false;
      const CANDIDATE* refused = nullptr;
      uint8_t refusal = ERROR_GENERAL;
      for (size_t k = words.chosen; k < words.candidates.size(); ++k) {
        const CANDIDATE& candidate = words.candidates[k];
        // Where it lies is where it stays, unless it lies in a holder that goes with the message
        // while a later word puts it somewhere: that holder takes nothing along that another word
        // places elsewhere.
        if (candidate.place == object->PlaceNow() &&
            !(takes_along(*object, candidate) && std::any_of(words.candidates.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                              words.candidates.end(),
                                              [&](const CANDIDATE& later) {
                                                return !later.place.IsNowhere() && !takes_along(*object, later);
                                              })))
          break;
        // Left out by its store, its record refused by a ring the moves of the message closed
        // (its places named none): it stands on the ground rather than going with the message,
        // which sent again would bring it back new.
        if (candidate.place.IsNowhere() && words.left_out && words.ask_again && !object->Ground().IsNowhere() &&
            object->MoveTo(object->Ground(), KV_JITTER::ENTRY::kAsListed, object->NotifiesOnEntry(), false) == RESULT_OK) {
          moved = true;
          break;
        }
        if (takes_along(*object, candidate)) {
          if (candidate.record) refused = &candidate;
          continue;
        }
        const uint8_t result = object->MoveTo(candidate.place, candidate.entry, object->NotifiesOnEntry(), false);
        if (result == RESULT_OK) {
          moved = true;
          break;
        }
        if (candidate.record) {
          refused = &candidate;
          refusal = result;
          if (LiesWithin(object->FindObject(candidate.place.holder), *object)) words.ask_again = &candidate;
        }
      }
      // Logged when the object keeps a place against its record: where it lay, or where another
      // holder's list has it (the holder its record names, listing it, has it as listed).
      if (refused && !object->PlaceNow().IsNowhere() && object->PlaceNow().holder != refused->place.holder)
        KERNEL_LOG("ERROR: " << refused->place.holder << " does not take " << object->GetId() << " (result "
                             << unsigned{refusal} << "); it stays where it was");
      words.moved = moved;
      words.homeless = FoundNoPlace(words);
      if (words.recorded) OwnAsRecorded(words);
      if (!moved) object->FollowPlace(words.fresh);
      // What its resolution does once it lies where it ends.
      if (words.recorded && words.fresh) object->OnPlaceSettled();
      if (!changed) object->ClearChanged();
    }

    // A record's place refused because it lay within the object as the object moved, a ring the
    // moves of other objects of the message closed for a while, or a place given up as the object
    // was tied to rings closing one after another: now that every object lies where its first move
    // put it, the object walks its places again from there to where it lies, so that which object
    // moved first, or which ring closed last, does not decide where it ends.
    for (const size_t i : order) {
      WORDS& words = objects[i];
      if (!words.ask_again) continue;
      KV_JITTER* object = words.object;
      const uint8_t changed = object->changed;
      for (size_t k = static_cast<size_t>(words.ask_again - words.candidates.data()); k < words.candidates.size(); ++k) {
        const CANDIDATE& candidate = words.candidates[k];
        if (candidate.place == object->PlaceNow() || candidate.place.IsNowhere()) break;
        const KV_REFERENCE named = object->FindObject(candidate.place.holder);
        if (!named || LiesWithin(named, *object)) continue;
        const auto at = index.find(named.Get());
        if (at != index.end() && (objects[at->second].object->PlaceNow().IsNowhere() || objects[at->second].homeless))
          continue;
        if (object->MoveTo(candidate.place, candidate.entry, object->NotifiesOnEntry(), false) == RESULT_OK) {
          words.moved = true;
          words.homeless = FoundNoPlace(words);
          break;
        }
      }
      if (!changed) object->ClearChanged();
    }

    // A holder of the message whose record found it no place goes with the message, and
    // takes along nothing the message put in it (a refused place can make an object fall to a
    // holder whose own place came later): such an object takes the next word about it that puts it
    // in a holder that stays, else goes back where it lay, else goes too. Holders first.
    const auto going = [&](const KV_JITTER& object, const KV_JITTER::PLACE& place) {
      if (place.IsNowhere()) return false;
      const auto at = index.find(object.FindObject(place.holder).Get());
      return at != index.end() && FoundNoPlace(objects[at->second]);
    };
    for (const size_t i : order) {
      WORDS& words = objects[i];
      KV_JITTER* object = words.object;
      const KV_JITTER::PLACE now = object->PlaceNow();
      if (!words.moved || now == words.before || !going(*object, now)) continue;
      const uint8_t changed = object->changed;
      bool placed = false;
      for (size_t k = words.chosen; k < words.candidates.size() && !placed; ++k) {
        const CANDIDATE& candidate = words.candidates[k];
        if (candidate.place.IsNowhere() || candidate.place == now || going(*object, candidate.place)) continue;
        placed = object->MoveTo(candidate.place, candidate.entry, object->NotifiesOnEntry(), false) == RESULT_OK;
      }
      if (!placed && !words.before.IsNowhere() && !going(*object, words.before))
        placed =
            object->MoveTo(words.before, KV_JITTER::ENTRY::kAsListed, object->NotifiesOnEntry(), false) == RESULT_OK;
      if (!placed) object->MoveTo(KV_JITTER::PLACE{}, KV_JITTER::ENTRY::kAsListed, false, false);
      if (!changed) object->ClearChanged();
    }

    // Once every object of the message lies where it ends, what lies in a holder is its owner's,
    // holders first: a holder's own owner may have changed after what it holds took it (a holder
    // that found no place and went back where it lay, that holder making it its own). One whose
    // record named its owner keeps that owner unless the holder it ends in makes it its own: a
    // holder it lay in only while the message moved leaves no mark.
    std::vector<std::pair<size_t, const WORDS*>> held;
    for (const WORDS& words : objects)
      if (const size_t depth = words.object->HoldersAbove().size()) held.emplace_back(depth, &words);
    std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, words] : held) {
      KV_JITTER* object = words->object;
      const uint8_t changed = object->changed;
      if (words->recorded) {
        OwnAsRecorded(*words);
      } else {
        object->FollowOwner();
      }
      if (!changed) object->ClearChanged();
    }

    // What the message touched counts its figures again: every holder an object of it lies in,
    // and every object of it that holds others.
    for (const WORDS& words : objects) {
      touched_.push_back(words.reference);
      const KV_JITTER::PLACE at = words.object->PlaceNow();
      if (!at.IsNowhere()) touched_.push_back(words.object->FindObject(at.holder));
      // A building that resolved again counted its stock into the camp's total again; one that
      // resolved, or moved, with a stock may not stand where its resolution counted it.
      if (auto* building = dynamic_cast<KV_BUILDING*>(words.object);
          building && (words.again || ((words.fresh || words.moved) && building->GetTransium() > 0)))
        stores = true;
    }
  }
  // Each touched holder counts again; then the holders they lie in, which count what their items
  // install and how much each item is.
  std::unordered_set<const KV_OBJECT_BASE*> counted, outer;
  const std::vector<KV_REFERENCE> touched = std::move(touched_);
  touched_.clear();
  std::vector<KV_REFERENCE> holding;
  for (const KV_REFERENCE& reference : touched) {
    KV_JITTER* holder = AsJitter(reference);
    if (!holder || !counted.insert(holder).second) continue;
    holder->RecountHeld();
    if (KV_REFERENCE outer = holder->HolderNow()) holding.push_back(std::move(outer));
  }
  for (const KV_REFERENCE& reference : holding) {
    KV_JITTER* holder = AsJitter(reference);
    if (holder && outer.insert(holder).second) holder->RecountHeld();
  }
  if (stores) {
    for (const KV_OBJECT_BASE* any : counted) {
      KV_CONTEXT* context = any->GetContext();
      if (auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr)
        region->RecountStoredTransium();
      break;
    }
  }
  // The sets that changed tell their observers, each once, now that everything lies where it ends.
  const std::vector<REF_HANDLE<OBSERVABLE>> sets = std::move(changed_sets_);
  changed_sets_.clear();
  changed_seen_.clear();
  for (const REF_HANDLE<OBSERVABLE>& changes : sets) changes->Notify();
  settling_ = false;
}
