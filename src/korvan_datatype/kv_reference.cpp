/*
 * Moves counts between objects as references are made, reassigned and dropped. Each path that
 * gives a count back changes target_ first, because the release may delete the object and run code
 * that meets this reference again.
 */
#include "korvan_datatype/kv_reference.h"

#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"

void KV_REFERENCE::AddCount(KV_OBJECT_BASE* object) {
  if (!object) return;
  if (object->GetDictionary()) {
    object->GetDictionary()->AddRef(object);
  } else {
    object->AddRef();
  }
}

void KV_REFERENCE::ReleaseCount(KV_OBJECT_BASE* object) {
  if (!object) return;
  if (object->GetDictionary()) {
    object->GetDictionary()->Release(object);
  } else {
    REF_COUNTED::ReleaseAndDelete(object);
  }
}

KV_REFERENCE::KV_REFERENCE(KV_OBJECT_BASE* target) : target_(target) { AddCount(target_); }

KV_REFERENCE& KV_REFERENCE::operator=(KV_REFERENCE&& other) noexcept {
  if (this != &other) {
    KV_OBJECT_BASE* old = target_;
    target_ = other.target_;
    // The count moves over with the pointer, so none is added.
    other.target_ = nullptr;
    ReleaseCount(old);
  }
  return *this;
}

KV_REFERENCE::~KV_REFERENCE() {
  KV_OBJECT_BASE* old = target_;
  target_ = nullptr;
  ReleaseCount(old);
}

void KV_REFERENCE::Assign(KV_OBJECT_BASE* target) {
  if (target == target_) return;
  KV_OBJECT_BASE* old = target_;
  // Counting the new target first keeps it alive when the old target holds its only other
  // reference.
  AddCount(target);
  target_ = target;
  ReleaseCount(old);
}

void KV_REFERENCE::Release() {
  if (!target_) return;
  target_->OnClose();
  // Read after the hook: if OnClose emptied this reference, old is null and no count is given back
  // twice.
  KV_OBJECT_BASE* old = target_;
  target_ = nullptr;
  ReleaseCount(old);
}

int32_t KV_REFERENCE::GetState() const { return target_ ? target_->GetState() : 0; }

KV_OBJECT_ID KV_REFERENCE::GetId() const { return target_ ? target_->GetId() : KV_OBJECT_ID(); }

void KV_REFERENCE::Print(std::string& text) const {
  text += "KV_REFERENCE: ";
  if (target_) {
    target_->Print(text);
  } else {
    text += "ID: ";
    AppendTo(text, KV_OBJECT_ID());
  }
}
