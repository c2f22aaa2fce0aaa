/*
 * Gives game objects their default behaviour: empty steps for derived classes to fill, and a
 * choice by state_ when collecting or dumping. An unresolved object puts itself into the
 * collector; a resolved one passes the collector to its contents.
 */
#include "korvan_datatype/object_base.h"

#include "korvan_datatype/object_dictionary.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

KV_OBJECT_BASE::~KV_OBJECT_BASE() {
  // Finds nothing when OBJECT_DICTIONARY::Release deletes the object, as the entry is gone by
  // then. Only entries pointing at this object go, so a newer one with the same id stays.
  if (dictionary_) dictionary_->Forget(this);
}

void KV_OBJECT_BASE::CollectUnresolved(KV_SET& collector) {
  if (state_ > kUnresolved) {
    CollectContents(collector);
  } else {
    AddToCollector(collector);
  }
}

void KV_OBJECT_BASE::Update(double) {}
void KV_OBJECT_BASE::UpdateGraphics() {}
void KV_OBJECT_BASE::FinishDismantle(intptr_t) {}

void KV_OBJECT_BASE::AddToCollector(KV_SET& collector) { collector.Insert(this); }

void KV_OBJECT_BASE::CollectContents(KV_SET&) {}

bool KV_OBJECT_BASE::HandleEvent(int kind, PACKET& packet, PACKET&) {
  if (kind == kEventData) {
    DataIn(packet);
  } else {
    KERNEL_LOG("ERROR: attempting to resolve already resolved object " << id_);
  }
  return false;
}

bool KV_OBJECT_BASE::HandleEvent(int kind, PACKET& packet) {
  REF_HANDLE<PACKET> reply(new PACKET);
  // The call is virtual, so a class's override of the three-argument form serves this entry too.
  return HandleEvent(kind, packet, *reply);
}

bool KV_OBJECT_BASE::DataIn(PACKET&) { return true; }
void KV_OBJECT_BASE::DataOut(PACKET&) {}

void KV_OBJECT_BASE::Dump(std::string& text) {
  AppendTo(text, id_);
  text += " ";
  if (state_ > kUnresolved) {
    Print(text);
  } else {
    text += "STATE: EMPTY";
  }
}

void KV_OBJECT_BASE::Print(std::string&) {}

KV_CONTEXT* KV_OBJECT_BASE::GetContext() const { return dictionary_ ? dictionary_->GetContext() : nullptr; }
