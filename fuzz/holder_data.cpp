// Avatar, building and rover data comes from the region server: any bytes handed to one of them
// as data (first and later messages), and then its description, write-out, contents walk, clear and
// release, and a rover's order message, must stay within the message and leave consistent objects;
// no holder may come to lie within itself, and the per-frame step must end. The first byte picks
// the class (and whether a building's data goes to a second building too); the rest is the message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/weapon.h"
#include "game_context.h"
#include "support/holder_rings.h"
#include "support/mounted_values.h"
#include "shared_datatype/packet.h"

namespace {

using fuzz_support::Create;
using fuzz_support::GameContext;

constexpr uint16_t kTypes[] = {OBJECT_TYPE_GHOST, OBJECT_TYPE_BUILDING, OBJECT_TYPE_ROVER};

void EmptyLinks(KV_OBJECT_BASE* object) {
  if (auto* avatar = dynamic_cast<KV_AVATAR*>(object)) {
    avatar->ReleaseContents();
    avatar->_extra_objects.Empty();
  } else if (auto* building = dynamic_cast<KV_BUILDING*>(object)) {
    building->_contents.Empty();
    building->_embedded.Empty();
  } else if (auto* rover = dynamic_cast<KV_ROVER*>(object)) {
    rover->containedItems.Empty();
    rover->embeddedItems.Empty();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GameContext* context = [] {
    for (uint16_t model : {1, 146, 425}) {
      PROTOTYPE* p = FindOrCreatePrototype(model);
      p->hit_points_max = 10;
      p->inventory_capacity = 4;
      p->movement = 100;
      p->subtype = 5;
    }
    return new GameContext;
  }();
  if (size < 1) return 0;
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_REGION, &Create<KV_REGION>);
  factory.Register(OBJECT_TYPE_PLAYER, &Create<KV_PLAYER>);
  factory.Register(OBJECT_TYPE_GHOST, &Create<KV_GHOST>);
  factory.Register(OBJECT_TYPE_BUILDING, &Create<KV_BUILDING>);
  factory.Register(OBJECT_TYPE_ROVER, &Create<KV_ROVER>);
  factory.Register(OBJECT_TYPE_WEAPON, &Create<KV_WEAPON>);
  factory.Register(OBJECT_TYPE_ARMOR, &Create<KV_ARMOR>);
  factory.Register(OBJECT_TYPE_MODIFIER, &Create<KV_MODIFIER>);
  OBJECT_DICTIONARY dictionary(&factory);
  dictionary.SetContext(context);
  {
    // The current region, which a message may name as the container.
    context->region = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
    context->region->SetState(KV_OBJECT_BASE::kResolved);
    // Holders the message may name, resolved, so that the objects go into them.
    KV_REFERENCE ghost = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 2));
    KV_REFERENCE store = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 2));
    ghost->SetState(KV_OBJECT_BASE::kResolved);
    store->SetState(KV_OBJECT_BASE::kResolved);

    KV_REFERENCE object = dictionary.FindOrCreate(KV_OBJECT_ID(kTypes[data[0] % 3], 1));
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutBytes(data + 1, static_cast<int>(size - 1));
    for (int pass = 0; pass < 3; ++pass) {
      packet->SetCursor(0);
      object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    }
    // A building's data handed to the store as well: lists that name both make two holders that
    // would hold each other.
    if (object.GetId().GetType() == OBJECT_TYPE_BUILDING && (data[0] & 4)) {
      packet->SetCursor(0);
      store->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    }
    // No holder lies within itself nor holds anything deeper than the holders' bound, each one's
    // values are its own plus what is mounted on it once, and the per-frame steps, which step what
    // is installed, end.
    const auto check = [&] {
      for (KV_REFERENCE* holder : {&object, &ghost, &store}) {
        if (test_support::LeadsBackToItself(*holder->Get())) std::abort();
        if (test_support::DeepestBelow(*holder->Get()) > HOLDER_CHECK::kDeepest) std::abort();
        if (auto* jitter = dynamic_cast<KV_JITTER*>(holder->Get())) {
          const std::string fault = test_support::MountedValuesFault(*jitter);
          if (!fault.empty()) {
            std::fprintf(stderr, "%s", fault.c_str());
            std::abort();
          }
        }
      }
    };
    check();
    object->Update(0.05);
    store->Update(0.05);
    check();
    REF_HANDLE<PACKET> out(new PACKET);
    object->DataOut(*out);
    std::string text;
    object->Dump(text);
    KV_SET collector;
    object->CollectUnresolved(collector);
    collector.Empty();
    if (auto* rover = dynamic_cast<KV_ROVER*>(object.Get())) {
      packet->SetCursor(static_cast<int>(size > 3 ? size - 3 : 0));
      rover->ReadOrders(packet);
      // The status text shows the order and condition by name, whatever code arrived.
      for (const char* name : {KV_ROVER::OrderName(rover->order), KV_ROVER::ConditionName(rover->condition)})
        if (name) text += name;
    }
    if (auto* building = dynamic_cast<KV_BUILDING*>(object.Get())) building->PrintContents();
    object->Clear();
    // Objects may name each other: take the links apart before they go.
    for (KV_REFERENCE* holder : {&object, &ghost, &store}) EmptyLinks(holder->Get());
    if (auto* region = dynamic_cast<KV_REGION*>(context->region.Get())) region->objects.Empty();
    context->region = KV_REFERENCE();
  }
  return 0;
}
