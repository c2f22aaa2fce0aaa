#include "korvan_shared/region.h"

KV_OBJECT_BASE* KV_REGION::Create() { return new KV_REGION; }

void KV_REGION::Clear() { DetachAll(); }

void KV_REGION::Print(std::string& text) {
  text += "REGION: { ";
  AppendTo(text, GetId());
  text += " }";
}

void KV_REGION::Teardown() {
  while (!objects.IsEmpty()) {
    objects.Erase(objects.begin());
    if (objects.changes) objects.changes->Notify();
  }
}
