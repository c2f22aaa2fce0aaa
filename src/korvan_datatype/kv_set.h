#pragma once
// KV_SET: an ordered set of references to game objects (contents, backpacks, region object
// lists), ordered by id: type/tag word first, then number. The set owns its references. Changing
// the set does not notify by itself: the operations that change it notify `changes` afterwards.
// On the wire: a 16-bit count, then that many ids.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/ref_counted.h"

class OBJECT_DICTIONARY;
class PACKET;

class KV_SET {
 public:
  struct ORDER {
    using is_transparent = void;
    bool operator()(const KV_REFERENCE& a, const KV_REFERENCE& b) const { return a.GetId() < b.GetId(); }
    bool operator()(const KV_REFERENCE& a, const KV_OBJECT_ID& b) const { return a.GetId() < b; }
    bool operator()(const KV_OBJECT_ID& a, const KV_REFERENCE& b) const { return a < b.GetId(); }
  };
  using CONTAINER = std::set<KV_REFERENCE, ORDER>;
  using iterator = CONTAINER::const_iterator;

  KV_SET();
  // A held set of `holder` (one its HeldSets answers): each member knows the holder while it is
  // listed, and the holder check learns of every change.
  explicit KV_SET(const KV_OBJECT_BASE* holder);
  // A copy holds its own references and its own `changes`, and is no holder's.
  KV_SET(const KV_SET& other);
  KV_SET& operator=(const KV_SET& other);
  // Detaches every observer of `changes`, then releases every member.
  virtual ~KV_SET();

  // Calls Clear of every member object, in set order (one WALK).
  virtual void ClearMembers();

  // One step of a walk down through holders' sets (clearing them, gathering what they hold). Server
  // data may make holders contain themselves or each other, nest deeper than any real holder does,
  // or list one object under many holders level under level: a set already on the way down, or
  // deeper than any real nesting, is not entered (logged), and a set the walk has gone through is
  // not entered again, however many ways lead down to it. A walk lasts from its outermost set on.
  class WALK {
   public:
    // The way down and the sets gone through, one for each kind of walk.
    struct STATE {
      std::vector<const KV_SET*> way;
      std::unordered_set<const KV_SET*> walked;
    };
    // `what` names the walk in the log ("cleared", "collected").
    WALK(STATE& state, const KV_SET& set, const char* what);
    ~WALK();
    WALK(const WALK&) = delete;
    WALK& operator=(const WALK&) = delete;
    // Whether the set is to be walked.
    bool Entered() const { return entered_; }

   private:
    STATE& state_;
    bool entered_ = false;
  };

  // Set insertion; an object already present, or an empty reference, leaves the set unchanged.
  std::pair<iterator, bool> Insert(const KV_REFERENCE& reference);
  std::pair<iterator, bool> Insert(KV_OBJECT_BASE* object) { return Insert(KV_REFERENCE(object)); }
  // Finds or creates the object of `id` through the dictionary, then inserts it. An id whose type
  // has no creator inserts nothing.
  std::pair<iterator, bool> Insert(const KV_OBJECT_ID& id, OBJECT_DICTIONARY* dictionary);
  // Inserts the objects of the ids (found or created through the holder's dictionary) into this
  // set of the holder, leaving out each that is the holder or holds it (HOLDER_CHECK, logged).
  void InsertHeld(const std::vector<KV_OBJECT_ID>& ids, const KV_OBJECT_BASE& holder);

  // Erasing releases the member's reference. Answers the number of members erased (0 or 1).
  size_t Erase(const KV_OBJECT_ID& id);
  size_t Erase(const KV_REFERENCE& reference) { return Erase(reference.GetId()); }
  void Erase(iterator position);
  // Releases every member.
  void Empty();

  iterator Find(const KV_OBJECT_ID& id) const { return members_.find(id); }
  bool Contains(const KV_OBJECT_ID& id) const { return members_.find(id) != members_.end(); }
  iterator begin() const { return members_.begin(); }
  iterator end() const { return members_.end(); }
  // The members of one object type, in set order: ids order by type first, so they lie together.
  std::pair<iterator, iterator> OfType(uint16_t type) const {
    return {members_.lower_bound(KV_OBJECT_ID(type, 0)), members_.lower_bound(KV_OBJECT_ID(static_cast<uint16_t>(type + 1), 0))};
  }
  size_t Size() const { return members_.size(); }
  bool IsEmpty() const { return members_.empty(); }

  // The observable that reports changes of membership.
  OBSERVABLE* Changes() const { return changes.Get(); }

  // Reads a 16-bit count and that many ids, inserting each by id (creating unknown objects). A
  // short packet ends the reading; answers whether every id was read. With a holder, the set is
  // the holder's: an id naming the holder, or an object that holds it, is left out (logged).
  bool Read(PACKET& packet, OBJECT_DICTIONARY* dictionary, const KV_OBJECT_BASE* holder = nullptr);
  // The 16-bit count, then every member's id in set order.
  void Write(PACKET& packet) const;

  // "KV_SET: SIZE = n { ID(..) ID(..) }".
  void Print(std::string& text) const;

  REF_HANDLE<OBSERVABLE> changes;

 private:
  // A member came into the set, or is about to leave it: a held set tells the holder check.
  void Listed(const KV_REFERENCE& member) const;
  void Unlisted(const KV_REFERENCE& member) const;

  const KV_OBJECT_BASE* holder_ = nullptr;
  CONTAINER members_;
};
