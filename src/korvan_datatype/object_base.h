#pragma once
// KV_OBJECT_BASE: the base of every game object: its id, its resolution state and the dictionary
// that owns it (through which the object reaches the host's KV_CONTEXT). The object model's
// vocabulary comes with it: ids, references, sets and observers.
#include <cstdint>
#include <string>
#include <vector>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/ref_counted.h"

class KV_CONTEXT;
class OBJECT_DICTIONARY;
class PACKET;

class KV_OBJECT_BASE : public virtual REF_COUNTED {
 public:
  enum STATE : int32_t { kUnresolved = 1, kResolved = 2 };

  KV_OBJECT_BASE() = default;
  KV_OBJECT_BASE(const KV_OBJECT_BASE&) = delete;
  KV_OBJECT_BASE& operator=(const KV_OBJECT_BASE&) = delete;
  // Takes out any dictionary entry still naming this object, so that no lookup can find it dead.
  ~KV_OBJECT_BASE() override;

  // The event kind of object data from the region server.
  static constexpr int kEventData = 4;

  // The object's operations, in the order every game object class keeps.
  // Adds this object to the collector while unresolved; a resolved one passes the collector on to
  // its contents.
  virtual void CollectUnresolved(KV_SET& collector);
  // The per-frame steps.
  virtual void Update(double seconds);
  virtual void UpdateGraphics();
  virtual void FinishDismantle(intptr_t word);
  // Inserts a reference to this object into the collector.
  virtual void AddToCollector(KV_SET& collector);
  // Passes the collector to CollectUnresolved of each content; nothing for an object without any.
  virtual void CollectContents(KV_SET& collector);
  // The event entry: kind 4 reads object data from the packet; any other kind is logged as a
  // second resolution. Answers false.
  virtual bool HandleEvent(int kind, PACKET& packet, PACKET& reply);
  // The same with a scratch reply that is thrown away.
  virtual bool HandleEvent(int kind, PACKET& packet);
  // Reads the object's data; false when the message ended early or held a value that is refused
  // (the object keeps what was read).
  virtual bool DataIn(PACKET& packet);
  virtual void DataOut(PACKET& packet);
  virtual void Unused10(intptr_t) {}
  virtual void Unused11(intptr_t) {}
  virtual void Unused12(intptr_t) {}
  // Lets go of whatever watches the object (KV_SET::ClearMembers calls it on every member).
  virtual void Clear() {}
  virtual uint16_t Query14() { return 0; }
  // Appends the id in log form, " ", then Print when resolved or "STATE: EMPTY" when not.
  virtual void Dump(std::string& text);
  // Appends the object's description.
  virtual void Print(std::string& text);
  // Lets go of every reference the object holds to other objects (its sets and reference
  // fields). The world's teardown calls it on every object of the dictionary, so that objects
  // naming each other, or themselves, do not outlive the world.
  virtual void DropReferences() {}
  // The sets of objects this object holds that the client's walks go down into (its contents,
  // its installed items, a region's objects): fills `sets` and answers how many. Each is made with
  // this object as its holder (KV_SET), so that what it lists knows what holds it.
  static constexpr int kMostHeldSets = 3;
  virtual int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const {
    (void)sets;
    return 0;
  }

  const KV_OBJECT_ID& GetId() const { return id_; }
  OBJECT_DICTIONARY* GetDictionary() const { return dictionary_; }
  KV_CONTEXT* GetContext() const;
  int32_t GetState() const { return state_; }
  // The holders whose held sets list this object, once for each set that lists it.
  const std::vector<const KV_OBJECT_BASE*>& Holders() const { return holders_; }
  void SetState(int32_t state) { state_ = state; }

 protected:
  int32_t state_ = kUnresolved;

 private:
  friend class OBJECT_DICTIONARY;
  friend class OBJECT_FACTORY;
  KV_OBJECT_ID id_;
  OBJECT_DICTIONARY* dictionary_ = nullptr;
  // Releasers that saw the count reach zero and wait for the dictionary's table (guarded by the
  // object's lock); the last of them decides whether the object dies.
  int32_t pendingReleases_ = 0;
  // What the HOLDER_CHECKs keep of this object. The holders whose held sets list it (once for
  // each set that lists it), kept by KV_SET: the way up from it. What lies below it as last
  // counted, standing while `below_known_`: how many levels, and how many objects, both capped
  // just past the bounds; the objects are counted once each when `below_exact_`, else as the
  // counts of what it lists added up, which counts an object once for every way down to it and so
  // is never fewer. `below_single_` says that every object below it is listed once, by one set of
  // one holder: nothing below it is reached but through it, and its count is exact.
  // `holder_counted_` says that a holder's count was taken with this one's since this one last told
  // its holders of a change. And, for the check or walk that last met it: `above_mark_` (the check
  // that found it above its holder, `above_depth_` levels below its top holder) and `walk_mark_`
  // (the walk that has it on its way, or has met it).
  friend class HOLDER_CHECK;
  mutable std::vector<const KV_OBJECT_BASE*> holders_;
  mutable uint32_t above_mark_ = 0;
  mutable uint32_t walk_mark_ = 0;
  mutable uint16_t below_count_ = 0;
  mutable uint8_t below_height_ = 0;
  mutable uint8_t above_depth_ = 0;
  mutable bool below_known_ = false;
  mutable bool below_exact_ = false;
  mutable bool below_single_ = false;
  mutable bool holder_counted_ = false;
};
