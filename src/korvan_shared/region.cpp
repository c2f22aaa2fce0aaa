#include "korvan_shared/region.h"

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
