#pragma once
// KV_REFERENCE: a counted link to a game object. A non-empty reference holds one count on its
// target, taken and given back through the target's dictionary, which deletes the object (and
// takes out its entry) when the last count goes.
#include <cstdint>
#include <string>

#include "korvan_datatype/object_id.h"

class KV_OBJECT_BASE;

class KV_REFERENCE {
 public:
  KV_REFERENCE() = default;
  KV_REFERENCE(KV_OBJECT_BASE* target);  // NOLINT: references are made from pointers implicitly
  KV_REFERENCE(const KV_REFERENCE& other) : KV_REFERENCE(other.target_) {}
  KV_REFERENCE(KV_REFERENCE&& other) noexcept : target_(other.target_) { other.target_ = nullptr; }
  KV_REFERENCE& operator=(const KV_REFERENCE& other) {
    Assign(other.target_);
    return *this;
  }
  KV_REFERENCE& operator=(KV_REFERENCE&& other) noexcept;
  KV_REFERENCE& operator=(KV_OBJECT_BASE* target) {
    Assign(target);
    return *this;
  }
  // Gives the count back (without the target's close hook).
  virtual ~KV_REFERENCE();

  // Calls the target's close hook, gives the count back and empties the reference.
  virtual void Release();
  // The target's resolution state (1 unresolved, 2 resolved); 0 when empty.
  virtual int32_t GetState() const;

  KV_OBJECT_ID GetId() const;
  KV_OBJECT_BASE* Get() const { return target_; }
  KV_OBJECT_BASE* operator->() const { return target_; }
  explicit operator bool() const { return target_ != nullptr; }
  bool operator==(const KV_REFERENCE& other) const { return target_ == other.target_; }

  // Appends "KV_REFERENCE: " and the target's description, or the empty id for an empty one.
  void Print(std::string& text) const;

  // One count more or less on an object, through its dictionary when it has one.
  static void AddCount(KV_OBJECT_BASE* object);
  static void ReleaseCount(KV_OBJECT_BASE* object);

 private:
  void Assign(KV_OBJECT_BASE* target);
  KV_OBJECT_BASE* target_ = nullptr;
};

// A reference whose holder knows the target's class (a class with KV_OBJECT_BASE as a base).
template <typename T>
class KV_TYPED_REFERENCE : public KV_REFERENCE {
 public:
  KV_TYPED_REFERENCE() = default;
  KV_TYPED_REFERENCE(T* target) : KV_REFERENCE(target) {}  // NOLINT: made from pointers implicitly
  KV_TYPED_REFERENCE& operator=(T* target) {
    KV_REFERENCE::operator=(target);
    return *this;
  }
  T* Get() const { return static_cast<T*>(KV_REFERENCE::Get()); }
  T* operator->() const { return Get(); }
};
