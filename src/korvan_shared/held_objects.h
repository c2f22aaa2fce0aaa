#pragma once
// HELD_OBJECTS: the objects of one server message while its records are read. A message may send
// an object's record before the record of the holder it lies in (a modifier before its weapon, a
// rover before its yard, an item before its warehouse). Every object read is held until the whole
// message is read, so that none is dropped at the end of its own record; and an object that
// resolves inside a holder goes into it only then, through the holder's own rules, each holder
// before what it holds. The world after a message is then the same whatever the order of its
// records. While none is open, an object goes into its holder at once.
#include <unordered_set>
#include <vector>

#include "korvan_datatype/kv_reference.h"

class KV_JITTER;

class HELD_OBJECTS {
 public:
  // Opens the set; one opened while another is open adds nothing of its own: the outer one holds
  // and settles everything.
  HELD_OBJECTS();
  // Settles what still waits.
  ~HELD_OBJECTS();
  HELD_OBJECTS(const HELD_OBJECTS&) = delete;
  HELD_OBJECTS& operator=(const HELD_OBJECTS&) = delete;

  // Keeps an object of the message until the message is read (nothing while none is open).
  static void Hold(const KV_REFERENCE& object);
  // The holder entry of an object that resolved in a holder: true when it waits for the end of
  // the message; false when no message is being read (or the object belongs to no dictionary) and
  // the object is to go into its holder at once.
  static bool Wait(KV_JITTER& object);
  // Whether the object waits to go into the holder its record named.
  static bool Waits(const KV_JITTER& object);
  // Every waiting object goes into its holder, holders first; the objects stay held.
  void Settle();

 private:
  static HELD_OBJECTS* open_;
  std::vector<KV_REFERENCE> held_;
  std::vector<KV_REFERENCE> waiting_;
  std::unordered_set<const KV_JITTER*> waits_;
};
