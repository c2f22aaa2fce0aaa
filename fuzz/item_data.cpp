// Item data comes from the region server: any bytes handed to an armor, modifier, hoverboard,
// transium object or rock as data (first and later messages), and then the item's per-frame step,
// mounting and dismantling, must stay within the message and leave consistent objects. The first
// byte picks the class; the rest is the message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/hoverboard.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/transium.h"
#include "korvan_shared/weapon.h"
#include "shared_datatype/packet.h"

#include "game_context.h"

namespace {

using fuzz_support::Create;
using Context = fuzz_support::GameContext;

constexpr uint16_t kTypes[] = {OBJECT_TYPE_ARMOR, OBJECT_TYPE_MODIFIER, OBJECT_TYPE_HOVERBOARD, OBJECT_TYPE_TRANSIUM,
                               OBJECT_TYPE_ROCK};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Context* context = [] {
    for (uint16_t model : {1, 480, 556, 558}) {
      PROTOTYPE* p = FindOrCreatePrototype(model);
      p->hit_points_max = 10;
      p->scope_to_mod = 0xffff;
      p->inventory_capacity = 4;
      p->firmpoints = 3;
    }
    return new Context;
  }();
  if (size < 1) return 0;
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_ARMOR, &Create<KV_ARMOR>);
  factory.Register(OBJECT_TYPE_MODIFIER, &Create<KV_MODIFIER>);
  factory.Register(OBJECT_TYPE_HOVERBOARD, &Create<KV_HOVERBOARD>);
  factory.Register(OBJECT_TYPE_TRANSIUM, &Create<KV_TRANSIUM>);
  factory.Register(OBJECT_TYPE_ROCK, &Create<KV_ROCK>);
  factory.Register(OBJECT_TYPE_WEAPON, &Create<KV_WEAPON>);
  factory.Register(OBJECT_TYPE_PLAYER, &Create<KV_PLAYER>);
  factory.Register(OBJECT_TYPE_GHOST, &Create<KV_GHOST>);
  OBJECT_DICTIONARY dictionary(&factory);
  dictionary.SetContext(context);
  {
    const uint16_t type = kTypes[data[0] % 5];
    KV_REFERENCE object = dictionary.FindOrCreate(KV_OBJECT_ID(type, 1));
    // Holders the message may name, resolved, so that the items go into them.
    KV_REFERENCE player = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1));
    KV_REFERENCE ghost = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 1));
    player->SetState(KV_OBJECT_BASE::kResolved);
    ghost->SetState(KV_OBJECT_BASE::kResolved);
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutBytes(data + 1, static_cast<int>(size - 1));
    for (int pass = 0; pass < 3; ++pass) {
      packet->SetCursor(0);
      object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    }
    auto* item = static_cast<KV_JITTER*>(object.Get());
    item->Mount();
    item->Update(0.25);
    item->buildTimer = 1.0f;
    item->Update(0.25);
    item->UpdateGraphics();
    item->DismantleContent(KV_REFERENCE(), 0);
    item->CanUnembed();
    item->UseTransium(static_cast<int32_t>(size));
    item->Unmount();
    REF_HANDLE<PACKET> out(new PACKET);
    object->DataOut(*out);
    std::string text;
    object->Dump(text);
    // Items and holders may name each other: take the links apart before the objects go.
    for (KV_REFERENCE* holder : {&object, &player, &ghost})
      if (KV_SET* set = static_cast<KV_JITTER*>(holder->Get())->GetContentSet()) set->Empty();
  }
  return 0;
}
