#pragma once
// OBJECT_DICTIONARY: the owner of every game object. It maps each id to the one object carrying
// it, creates objects by type through the OBJECT_FACTORY's creators, hands out counted references
// and deletes an object when its last count goes. It also carries the host's KV_CONTEXT.
//
// Locking: one mutex guards the table; each object's count is guarded by the object's own lock.
// Lookups take an object's lock inside the mutex; a release never waits for the mutex while it
// holds an object's lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"
#include "platform/sync.h"

class KV_CONTEXT;
class KV_OBJECT_BASE;
class OBJECT_DICTIONARY;

// The creators of game objects by object type.
class OBJECT_FACTORY {
 public:
  using CREATOR = KV_OBJECT_BASE* (*)();
  struct NODE {
    NODE* next = nullptr;
    uint16_t type = 0;
    CREATOR creator = nullptr;
  };

  OBJECT_FACTORY() = default;
  OBJECT_FACTORY(const OBJECT_FACTORY&) = delete;
  OBJECT_FACTORY& operator=(const OBJECT_FACTORY&) = delete;
  ~OBJECT_FACTORY() { Clear(); }

  // Pushes a node allocated with new at the front (a later registration of a type is found first);
  // the factory deletes it in Clear.
  void Register(NODE* node);
  void Register(uint16_t type, CREATOR creator) { Register(new NODE{nullptr, type, creator}); }
  // A new object of the id's type with the id and the dictionary stamped on it; null when the type
  // has no creator or the creator made nothing.
  KV_OBJECT_BASE* Create(const KV_OBJECT_ID& id, OBJECT_DICTIONARY* dictionary) const;
  void Clear();

 private:
  NODE* head_ = nullptr;
};

class OBJECT_DICTIONARY {
 public:
  explicit OBJECT_DICTIONARY(OBJECT_FACTORY* factory);
  OBJECT_DICTIONARY(const OBJECT_DICTIONARY&) = delete;
  OBJECT_DICTIONARY& operator=(const OBJECT_DICTIONARY&) = delete;
  // Frees the table; the objects themselves are not touched.
  ~OBJECT_DICTIONARY();

  // The object of `id`, created through the factory when absent; empty when the type has no
  // creator.
  KV_REFERENCE FindOrCreate(const KV_OBJECT_ID& id);
  // The object of `id`, or an empty reference. Never creates.
  KV_REFERENCE Find(const KV_OBJECT_ID& id);
  // Takes the entries of `id` out of the table; the object lives on through its references.
  void Remove(const KV_OBJECT_ID& id);
  // One count more on the object.
  void AddRef(KV_OBJECT_BASE* object);
  // One count less; at zero the object's entry is taken out and the object deleted.
  void Release(KV_OBJECT_BASE* object);
  // Empties the table, logging each id taken out; no object is released or deleted.
  void Clear();
  // The number of entries.
  uint32_t Count() const { return table_ ? table_->count.load(std::memory_order_relaxed) : 0; }
  size_t BucketCount() const { return table_ ? table_->buckets.size() : 0; }

  KV_CONTEXT* GetContext() const { return context_; }
  void SetContext(KV_CONTEXT* context) { context_ = context; }
  OBJECT_FACTORY* GetFactory() const { return factory_; }

  // Makes every object of the table let go of the objects it refers to (DropReferences), holding
  // a count on each meanwhile: once the outside references are gone too, reference cycles among
  // them no longer keep any alive.
  void DropAllReferences();

  // Takes out every entry that still names `object` (an object being destroyed).
  void Forget(KV_OBJECT_BASE* object);

 private:
  struct ENTRY {
    ENTRY* next;
    KV_OBJECT_ID id;
    KV_OBJECT_BASE* object;
  };
  struct TABLE {
    platform::Mutex mutex;
    std::vector<ENTRY*> buckets;
    std::atomic<uint32_t> count{0};
  };

  KV_REFERENCE Lookup(const KV_OBJECT_ID& id, bool create);
  // The following run with the mutex held.
  KV_OBJECT_BASE* FindLocked(const KV_OBJECT_ID& id) const;
  void InsertLocked(const KV_OBJECT_ID& id, KV_OBJECT_BASE* object);
  // Takes out the entries of `id`; with `object` set, only those naming that object.
  void RemoveLocked(const KV_OBJECT_ID& id, const KV_OBJECT_BASE* object);
  size_t BucketOf(const KV_OBJECT_ID& id) const { return id.number % table_->buckets.size(); }

  OBJECT_FACTORY* factory_;
  std::unique_ptr<TABLE> table_;
  KV_CONTEXT* context_ = nullptr;
};
