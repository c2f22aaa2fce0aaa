// A region's data comes from the region server as the root of the region's data tree: any bytes
// handed to a region as data, first and later messages alike, must be read within the message and
// leave a region whose objects, hot spots and transium rules work.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/transium.h"
#include "shared_datatype/packet.h"

namespace {
template <typename T>
KV_OBJECT_BASE* Create() {
  return new T;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GRID grid;
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_REGION, &Create<KV_REGION>);
  factory.Register(OBJECT_TYPE_PLAYER, &Create<KV_PLAYER>);
  factory.Register(OBJECT_TYPE_GHOST, &Create<KV_GHOST>);
  factory.Register(OBJECT_TYPE_BUILDING, &Create<KV_BUILDING>);
  factory.Register(OBJECT_TYPE_ROVER, &Create<KV_ROVER>);
  factory.Register(OBJECT_TYPE_TRANSIUM, &Create<KV_TRANSIUM>);
  factory.Register(OBJECT_TYPE_ROCK, &Create<KV_ROCK>);
  OBJECT_DICTIONARY dictionary(&factory);
  KV_REFERENCE object = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 700));
  auto* region = static_cast<KV_REGION*>(object.Get());
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data, static_cast<int>(size));
  // The same bytes as a first and as later data messages.
  for (int pass = 0; pass < 3; ++pass) {
    packet->SetCursor(0);
    region->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
  }
  REF_HANDLE<PACKET> out(new PACKET);
  region->DataOut(*out);
  std::string text;
  region->Dump(text);
  region->ShowHotspots(&grid);
  region->Update(0.05, false);
  region->UseTransium(static_cast<uint32_t>(size) * 13);
  region->StoreTransium(static_cast<uint32_t>(size) * 7);
  region->GetTeleportGroup();
  region->Teardown();
  grid.Clear();
  return 0;
}
