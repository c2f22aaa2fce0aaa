/*
 * Builds and tears down the chain that turns an object type number into a new client object. The
 * table of creators fills the factory, the dictionary is built over that factory, and the context
 * is handed to the dictionary last.
 */
#include "korvan_client/app/object_factories.h"

#include <new>

#include "korvan_client/app/client_context.h"
#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/hoverboard.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/transium.h"
#include "korvan_shared/weapon.h"

OBJECT_FACTORY* object_factory = nullptr;

namespace {

// Gives every class a plain function of one signature, so that its address fits the table. When
// memory runs out the result is null instead of an exception, so a caller has to check it.
template <typename T>
KV_OBJECT_BASE* Create() {
  return new (std::nothrow) T;
}

// The creators in their order of registration.
const struct {
  uint16_t type;
  OBJECT_FACTORY::CREATOR creator;
} kCreators[] = {
    {OBJECT_TYPE_REGION, &Create<KV_REGION>},         {OBJECT_TYPE_ARMOR, &Create<KV_ARMOR>},
    {OBJECT_TYPE_PLAYER, &Create<KV_PLAYER>},         {OBJECT_TYPE_PROJECTILE, &Create<KV_PROJECTILE>},
    {OBJECT_TYPE_BUILDING, &Create<KV_BUILDING>},     {OBJECT_TYPE_ROVER, &Create<KV_ROVER>},
    {OBJECT_TYPE_WEAPON, &Create<KV_WEAPON>},         {OBJECT_TYPE_GHOST, &Create<KV_GHOST>},
    {OBJECT_TYPE_GEAR, &Create<KV_GEAR>},             {OBJECT_TYPE_HOVERBOARD, &Create<KV_HOVERBOARD>},
    {OBJECT_TYPE_TRANSIUM, &Create<KV_TRANSIUM>},     {OBJECT_TYPE_MODIFIER, &Create<KV_MODIFIER>},
    {OBJECT_TYPE_ROCK, &Create<KV_ROCK>},
};

// Kept here because the context is deleted separately from the dictionary that uses it.
KV_CONTEXT* g_context = nullptr;

}  // namespace

// Overwrites the globals without looking at them, so a second call needs KV_FreeObjectFactories
// before it or the earlier objects are lost.
void KV_RegisterObjectFactories() {
  object_factory = new OBJECT_FACTORY;
  for (const auto& entry : kCreators) object_factory->Register(entry.type, entry.creator);
  object_dictionary = new OBJECT_DICTIONARY(object_factory);
  g_context = new (std::nothrow) KV_CLIENT_CONTEXT;
  object_dictionary->SetContext(g_context);
}

void KV_FreeObjectFactories() {
  if (object_factory) {
    object_factory->Clear();
    delete object_factory;
    object_factory = nullptr;
  }
  if (object_dictionary) {
    delete object_dictionary;
    object_dictionary = nullptr;
  }
  // Deleted after the dictionary, which was given this pointer. Deleting null does nothing, so the
  // whole function may run twice or without a registration.
  delete g_context;
  g_context = nullptr;
}
