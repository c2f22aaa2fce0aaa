#pragma once
// KV_OBJECT_BASE: the base of every game object: its id, its resolution state and the dictionary
// that owns it (through which the object reaches the host's KV_CONTEXT). The object model's
// vocabulary comes with it: ids, references, sets and observers.
#include <cstdint>
#include <string>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/ref_counted.h"

class KV_CONTEXT;
class OBJECT_DICTIONARY;

class KV_OBJECT_BASE : public virtual REF_COUNTED {
 public:
  enum STATE : int32_t { kUnresolved = 1, kResolved = 2 };

  KV_OBJECT_BASE() = default;
  KV_OBJECT_BASE(const KV_OBJECT_BASE&) = delete;
  KV_OBJECT_BASE& operator=(const KV_OBJECT_BASE&) = delete;
  // Takes out any dictionary entry still naming this object, so that no lookup can find it dead.
  ~KV_OBJECT_BASE() override;

  // Lets go of whatever watches the object (KV_SET::ClearMembers calls it on every member).
  virtual void Clear() {}
  // Appends the object's description.
  virtual void Print(std::string& text);

  const KV_OBJECT_ID& GetId() const { return id_; }
  OBJECT_DICTIONARY* GetDictionary() const { return dictionary_; }
  KV_CONTEXT* GetContext() const;
  int32_t GetState() const { return state_; }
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
};
