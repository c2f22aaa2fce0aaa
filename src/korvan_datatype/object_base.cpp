#include "korvan_datatype/object_base.h"

#include "korvan_datatype/object_dictionary.h"

KV_OBJECT_BASE::~KV_OBJECT_BASE() {
  if (dictionary_) dictionary_->Forget(this);
}

void KV_OBJECT_BASE::Print(std::string&) {}

KV_CONTEXT* KV_OBJECT_BASE::GetContext() const { return dictionary_ ? dictionary_->GetContext() : nullptr; }
