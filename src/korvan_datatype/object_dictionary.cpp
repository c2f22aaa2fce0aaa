#include "korvan_datatype/object_dictionary.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "korvan_datatype/object_base.h"
#include "shared_kernel/kernel.h"

namespace {

// Bucket counts: the table starts at 193 and grows to the first of these not below its entries.
constexpr uint32_t kPrimes[] = {53,        97,        193,        389,        769,        1543,      3079,
                                6151,      12289,     24593,      49157,      98317,      196613,    393241,
                                786433,    1572869,   3145739,    6291469,    12582917,   25165843,  50331653,
                                100663319, 201326611, 402653189,  805306457,  1610612741, 3221225473u, 4294967291u};

uint32_t NextPrime(uint64_t n) {
  for (uint32_t prime : kPrimes)
    if (prime >= n) return prime;
  return kPrimes[std::size(kPrimes) - 1];
}

}  // namespace

void OBJECT_FACTORY::Register(NODE* node) {
  if (!node) return;
  node->next = head_;
  head_ = node;
}

KV_OBJECT_BASE* OBJECT_FACTORY::Create(const KV_OBJECT_ID& id, OBJECT_DICTIONARY* dictionary) const {
  const uint16_t type = id.GetType();
  for (const NODE* node = head_; node; node = node->next) {
    if (node->type != type) continue;
    KV_OBJECT_BASE* object = node->creator ? node->creator() : nullptr;
    if (object) {
      object->id_ = id;
      object->dictionary_ = dictionary;
    }
    return object;
  }
  return nullptr;
}

void OBJECT_FACTORY::Clear() {
  while (head_) {
    NODE* node = head_;
    head_ = node->next;
    delete node;
  }
}

OBJECT_DICTIONARY::OBJECT_DICTIONARY(OBJECT_FACTORY* factory) : factory_(factory), table_(new (std::nothrow) TABLE) {
  if (table_) table_->buckets.assign(NextPrime(100), nullptr);
}

OBJECT_DICTIONARY::~OBJECT_DICTIONARY() {
  if (!table_) return;
  for (ENTRY*& head : table_->buckets) {
    while (head) {
      ENTRY* entry = head;
      head = entry->next;
      delete entry;
    }
  }
}

KV_OBJECT_BASE* OBJECT_DICTIONARY::FindLocked(const KV_OBJECT_ID& id) const {
  for (ENTRY* entry = table_->buckets[BucketOf(id)]; entry; entry = entry->next)
    if (entry->id == id) return entry->object;
  return nullptr;
}

void OBJECT_DICTIONARY::InsertLocked(const KV_OBJECT_ID& id, KV_OBJECT_BASE* object) {
  std::vector<ENTRY*>& buckets = table_->buckets;
  const uint64_t wanted = static_cast<uint64_t>(table_->count.load(std::memory_order_relaxed)) + 1;
  if (wanted > buckets.size()) {
    // Grow, moving each chain's entries from its front to the front of their new chains.
    std::vector<ENTRY*> grown(NextPrime(wanted), nullptr);
    for (ENTRY*& head : buckets) {
      while (head) {
        ENTRY* entry = head;
        head = entry->next;
        ENTRY*& target = grown[entry->id.number % grown.size()];
        entry->next = target;
        target = entry;
      }
    }
    buckets.swap(grown);
  }
  ENTRY*& head = buckets[BucketOf(id)];
  head = new ENTRY{head, id, object};
  table_->count.fetch_add(1, std::memory_order_relaxed);
}

void OBJECT_DICTIONARY::RemoveLocked(const KV_OBJECT_ID& id, const KV_OBJECT_BASE* object) {
  for (ENTRY** link = &table_->buckets[BucketOf(id)]; *link;) {
    ENTRY* entry = *link;
    if (entry->id == id && (!object || entry->object == object)) {
      *link = entry->next;
      delete entry;
      table_->count.fetch_sub(1, std::memory_order_relaxed);
    } else {
      link = &entry->next;
    }
  }
}

KV_REFERENCE OBJECT_DICTIONARY::Lookup(const KV_OBJECT_ID& id, bool create) {
  if (!table_) return KV_REFERENCE();
  KV_OBJECT_BASE* object;
  {
    std::lock_guard<platform::Mutex> guard(table_->mutex);
    object = FindLocked(id);
    if (!object && create && factory_) {
      object = factory_->Create(id, this);
      if (object) InsertLocked(id, object);
    }
    // A temporary count keeps the object alive between the mutex and the reference.
    if (object) AddRef(object);
  }
  if (!object) return KV_REFERENCE();
  KV_REFERENCE reference(object);
  Release(object);
  return reference;
}

KV_REFERENCE OBJECT_DICTIONARY::FindOrCreate(const KV_OBJECT_ID& id) { return Lookup(id, true); }

KV_REFERENCE OBJECT_DICTIONARY::Find(const KV_OBJECT_ID& id) { return Lookup(id, false); }

void OBJECT_DICTIONARY::Remove(const KV_OBJECT_ID& id) {
  if (!table_) return;
  std::lock_guard<platform::Mutex> guard(table_->mutex);
  RemoveLocked(id, nullptr);
}

void OBJECT_DICTIONARY::Forget(KV_OBJECT_BASE* object) {
  if (!table_ || !object) return;
  std::lock_guard<platform::Mutex> guard(table_->mutex);
  RemoveLocked(object->GetId(), object);
}

void OBJECT_DICTIONARY::AddRef(KV_OBJECT_BASE* object) {
  if (object) object->AddRef();
}

void OBJECT_DICTIONARY::Release(KV_OBJECT_BASE* object) {
  if (!object) return;
  CRITICAL_SECTION* lock = object->GetLock();
  lock->enter();
  object->ReleaseUnlocked();
  // Still counted, or another releaser waits for the table and will decide.
  if (object->GetCount() != 0 || object->pendingReleases_ > 0) {
    lock->leave();
    return;
  }
  if (!table_) {
    lock->leave();
    delete object;
    return;
  }
  if (!table_->mutex.try_lock()) {
    // Never wait for the table while holding the object's lock. Meanwhile a lookup may find the
    // object again, and other releasers may see its count reach zero too: the pending mark keeps
    // the object alive until the last of them has looked.
    ++object->pendingReleases_;
    lock->leave();
    table_->mutex.lock();
    lock->enter();
    --object->pendingReleases_;
    if (object->GetCount() != 0 || object->pendingReleases_ > 0) {
      lock->leave();
      table_->mutex.unlock();
      return;
    }
  }
  // Only this object's entries go: an entry that Remove or Clear took out may since have been
  // replaced by a new object of the same id, which must stay findable.
  RemoveLocked(object->GetId(), object);
  lock->leave();
  table_->mutex.unlock();
  delete object;
}

void OBJECT_DICTIONARY::DropAllReferences() {
  if (!table_) return;
  std::vector<KV_OBJECT_BASE*> objects;
  {
    std::lock_guard<platform::Mutex> guard(table_->mutex);
    for (ENTRY* head : table_->buckets)
      for (ENTRY* entry = head; entry; entry = entry->next)
        if (entry->object && std::find(objects.begin(), objects.end(), entry->object) == objects.end()) {
          // A temporary count keeps the object alive between the mutex and its reference.
          AddRef(entry->object);
          objects.push_back(entry->object);
        }
  }
  std::vector<KV_REFERENCE> held;
  held.reserve(objects.size());
  for (KV_OBJECT_BASE* object : objects) {
    held.emplace_back(object);
    Release(object);
  }
  for (const KV_REFERENCE& object : held) object->DropReferences();
}

void OBJECT_DICTIONARY::Clear() {
  KERNEL_LOG("Clearing ALL dictionary contents.");
  if (!table_) return;
  std::lock_guard<platform::Mutex> guard(table_->mutex);
  const uint32_t n = table_->count.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < n; ++i) {
    ENTRY* first = nullptr;
    for (ENTRY* head : table_->buckets)
      if (head) {
        first = head;
        break;
      }
    if (!first || !first->object || first->object->GetId().IsEmpty()) break;
    const KV_OBJECT_ID id = first->object->GetId();
    KERNEL_LOG("id = " << id);
    RemoveLocked(id, nullptr);
  }
}
