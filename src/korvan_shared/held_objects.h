#pragma once
// HELD_OBJECTS: the server's words about where objects lie, gathered while one message is read, and
// settled once it is read. A message may send an object's record before or after the record of the
// holder it lies in, send a holder's record alone (its lists moving objects between its sets, or
// leaving some out), name an object more than once, or carry the records the client had already.
// While the message is read nothing moves: each object's record and each holder's list is noted,
// and every object of the message is held. Once all is read, each object's place is decided once,
// from the server's last word about it: its own last record (the ground, or the holder it names by
// that holder's rules), else the last list that names it (the holder as the list has it), else
// where it lay, unless its holder's whole list left it out (then nowhere: it goes with the
// message). Objects whose places name each other in a ring stay where they lay (but where a list
// places one, in a ring a record closes). The moves are then made holders first, each object
// leaving its old place only for a new place that takes it (KV_JITTER::MoveTo): a refused place
// gives the next word its turn, and the last is where it lay. Last, every object of the message
// follows the place it ends in (container, world presence, values), and every holder the message
// touched counts its figures again from what it holds, the region its stored transium: the world
// after a message is the same whatever the order of its records or how often they come. While none
// is open, a record read alone settles at once.
#include <unordered_set>
#include <vector>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/observable.h"

class KV_JITTER;
class KV_OBJECT_BASE;
class KV_SET;

class HELD_OBJECTS {
 public:
  // Opens the set; one opened while another is open adds nothing of its own: the outer one holds
  // and settles everything.
  HELD_OBJECTS();
  // Settles what is still to be settled.
  ~HELD_OBJECTS();
  HELD_OBJECTS(const HELD_OBJECTS&) = delete;
  HELD_OBJECTS& operator=(const HELD_OBJECTS&) = delete;

  // Whether a message's words are being gathered.
  static bool Open() { return open_ != nullptr; }
  // Keeps an object of the message until the message is settled (nothing while none is open).
  static void Hold(const KV_REFERENCE& object);
  // The object's own record was read: its place is the one its container and installed flag name
  // once the message is read. A record counts for an object resolved by then, or one that takes its
  // place as it resolves (`resolving`). Only an object of a dictionary has a place. `anew`: the
  // record changed how it stands (built, or a kit): it takes its place in the world anew.
  static void NoteRecord(KV_JITTER& object, bool resolving, bool anew = false);
  // A holder's list names the objects of `members` in its `set` (a set where objects lie; the
  // region's objects: its ground). A `whole` list holds all the set holds: what the set held and
  // the holder's last whole list of it leaves out lies there no more.
  static void NoteList(const KV_OBJECT_BASE& holder, const KV_SET& set, const std::vector<KV_REFERENCE>& members,
                       bool whole);
  // The message itself stands the object on the current region's ground (a unit back from another
  // region): its last word about the object, before what its own record names.
  static void NoteOnGround(KV_JITTER& object);
  // What a holder holds changed during the message: its figures are counted again at the end.
  static void Touch(KV_JITTER& holder);
  // A store's record changed its stock: the camp's stored transium is counted again at the end.
  static void StockChanged();
  // The set's membership changed: its observers are told once the message is settled (once,
  // however many objects came and went: a list shown of it is built once a message), or at once
  // while none is read.
  static void NotifyChange(const KV_SET& set);
  // Settles every word gathered so far; the objects stay held until the set closes.
  void Settle();

 private:
  struct RECORD_WORD {
    KV_REFERENCE object;
    bool fresh = false;      // it resolves (again) with this record
    bool resolving = false;  // noted as it resolves
    bool again = false;      // it resolves again, bound to its prototype before
  };
  struct LIST_WORD {
    KV_REFERENCE holder;
    const KV_SET* set = nullptr;
    std::vector<KV_REFERENCE> members;
    bool whole = false;
  };

  static HELD_OBJECTS* open_;
  std::vector<KV_REFERENCE> held_;
  std::vector<RECORD_WORD> records_;
  std::vector<LIST_WORD> lists_;
  std::vector<KV_REFERENCE> grounded_;
  std::vector<KV_REFERENCE> touched_;
  std::vector<REF_HANDLE<OBSERVABLE>> changed_sets_;  // in the order they first changed
  std::unordered_set<const OBSERVABLE*> changed_seen_;
  bool stock_changed_ = false;
  bool settling_ = false;
};
