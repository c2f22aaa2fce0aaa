#include "shared_kernel/ref_counted.h"

void REF_COUNTED::AddRef() {
  LOCK_GUARD guard(&lock_);
  ++count_;
}

bool REF_COUNTED::Release() {
  LOCK_GUARD guard(&lock_);
  return ReleaseUnlocked();
}

bool REF_COUNTED::ReleaseUnlocked() {
  if (count_ > 0) --count_;
  return count_ == 0;
}

void REF_COUNTED::ReleaseAndDelete(REF_COUNTED* object) {
  if (!object) return;
  // The deletion runs after the object's lock has been left.
  if (object->Release()) delete object;
}
