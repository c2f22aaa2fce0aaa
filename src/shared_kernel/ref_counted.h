#pragma once
// Reference counting: every shared object derives virtually from REF_COUNTED, whose count is
// guarded by the object's own lock; REF_HANDLE holds one count while it points at an object.
#include <cstdint>
#include <type_traits>

#include "platform/sync.h"

using CRITICAL_SECTION = platform::CriticalSection;

// Holds a critical section for a block; leaving the block (also by an exception) leaves it.
class LOCK_GUARD {
 public:
  explicit LOCK_GUARD(CRITICAL_SECTION* section) : section_(section) {
    if (section_) section_->enter();
  }
  ~LOCK_GUARD() {
    if (section_) section_->leave();
  }
  LOCK_GUARD(const LOCK_GUARD&) = delete;
  LOCK_GUARD& operator=(const LOCK_GUARD&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

class REF_COUNTED {
 public:
  REF_COUNTED() = default;
  REF_COUNTED(const REF_COUNTED&) : count_(0) {}
  REF_COUNTED& operator=(const REF_COUNTED&) { return *this; }
  virtual ~REF_COUNTED() = default;
  virtual void OnClose() {}

  void AddRef();
  // Count − 1 when above 0; answers true when the count is 0 afterwards. Never deletes.
  bool Release();
  // The same, for a caller that already holds the object's lock.
  bool ReleaseUnlocked();
  // Releases and deletes the object when that gave back the last count; null does nothing.
  static void ReleaseAndDelete(REF_COUNTED* object);

  int32_t GetCount() const { return count_; }
  CRITICAL_SECTION* GetLock() { return &lock_; }

 private:
  int32_t count_ = 0;
  CRITICAL_SECTION lock_;
};

template <typename T>
class REF_HANDLE {
 public:
  REF_HANDLE() = default;
  REF_HANDLE(T* target) : target_(target) {  // NOLINT: handles are made from pointers implicitly
    if (target_) AsCounted(target_)->AddRef();
  }
  REF_HANDLE(const REF_HANDLE& other) : REF_HANDLE(other.target_) {}
  // A move takes the other handle's count over: no count changes, the other handle is empty.
  REF_HANDLE(REF_HANDLE&& other) noexcept : target_(other.target_) { other.target_ = nullptr; }
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  REF_HANDLE(const REF_HANDLE<U>& other) : REF_HANDLE(static_cast<T*>(other.Get())) {}
  REF_HANDLE& operator=(const REF_HANDLE& other) {
    Assign(other.target_);
    return *this;
  }
  REF_HANDLE& operator=(REF_HANDLE&& other) noexcept {
    if (this != &other) {
      T* old = target_;
      target_ = other.target_;
      other.target_ = nullptr;
      if (old) REF_COUNTED::ReleaseAndDelete(AsCounted(old));
    }
    return *this;
  }
  REF_HANDLE& operator=(T* target) {
    Assign(target);
    return *this;
  }
  virtual ~REF_HANDLE() { Reset(); }

  // Points the handle at `target`: the old target is released (deleted at zero), the new counted.
  void Assign(T* target) {
    if (target == target_) return;
    if (target) AsCounted(target)->AddRef();
    T* old = target_;
    target_ = target;
    if (old) REF_COUNTED::ReleaseAndDelete(AsCounted(old));
  }

  // Calls the target's OnClose, then releases it and empties the handle.
  virtual void Close() {
    if (!target_) return;
    AsCounted(target_)->OnClose();
    Reset();
  }

  // Releases the target (deleted at zero) and empties the handle.
  void Reset() {
    T* old = target_;
    target_ = nullptr;
    if (old) REF_COUNTED::ReleaseAndDelete(AsCounted(old));
  }

  T* Get() const { return target_; }
  T* operator->() const { return target_; }
  T& operator*() const { return *target_; }
  explicit operator bool() const { return target_ != nullptr; }
  bool operator==(const REF_HANDLE& other) const { return target_ == other.target_; }

 private:
  static REF_COUNTED* AsCounted(T* p) { return static_cast<REF_COUNTED*>(p); }
  T* target_ = nullptr;
};
