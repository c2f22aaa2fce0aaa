// Object data comes from the region server: any bytes handed to a playfield object as data, first
// and later updates alike, must be read within the message and leave a consistent object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/weapon.h"
#include "shared_datatype/packet.h"

namespace {
KV_OBJECT_BASE* CreateWeapon() { return new KV_WEAPON; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prototypes = [] {
    FindOrCreatePrototype(1)->hit_points_max = 10;
    return true;
  }();
  (void)prototypes;
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_WEAPON, &CreateWeapon);
  OBJECT_DICTIONARY dictionary(&factory);
  KV_REFERENCE object = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 1));
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data, static_cast<int>(size));
  // The same bytes as a first and as a later data message, then as many objects as they hold.
  for (int pass = 0; pass < 3; ++pass) {
    packet->SetCursor(0);
    object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
  }
  packet->SetCursor(0);
  while (packet->Remaining() > 0) {
    const int before = packet->Cursor();
    object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    if (packet->Cursor() == before) break;
  }
  auto* jitter = static_cast<KV_JITTER*>(object.Get());
  jitter->AdjustMaxHitPoints(static_cast<int16_t>(size * 37));
  jitter->AddHitPoints(static_cast<int16_t>(size * 11));
  REF_HANDLE<PACKET> out(new PACKET);
  object->DataOut(*out);
  std::string text;
  object->Dump(text);
  // The world goes as the client's does: an object whose data named it among its own contents
  // holds itself, so every object lets go of what it holds before the dictionary goes.
  object = KV_REFERENCE();
  dictionary.DropAllReferences();
  return 0;
}
