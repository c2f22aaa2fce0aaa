// Playfield objects through their wire form: 10,000 objects of a region read from one message
// (resolving them, as a region's object data does) and written back into one.
#include <benchmark/benchmark.h>

#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/weapon.h"
#include "shared_datatype/packet.h"

namespace {

constexpr int kObjects = 10000;

KV_OBJECT_BASE* CreateWeapon() { return new KV_WEAPON; }

struct World {
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  std::vector<KV_REFERENCE> objects;
  REF_HANDLE<PACKET> message{new PACKET};

  World() {
    factory.Register(OBJECT_TYPE_WEAPON, &CreateWeapon);
    FindOrCreatePrototype(4001)->hit_points_max = 100;
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 1000 + i)));
      auto* object = static_cast<KV_JITTER*>(objects.back().Get());
      object->position = VECTOR4D(i * 3.0, -i * 2.0, 100.0, 1.0);
      object->velocity = VECTOR4D(1.0, 0.0, 0.0, 1.0);
      object->_Model = 4001;
      object->built_in = 1;
      object->_HitPoints = static_cast<uint16_t>(i % 100);
      object->_Owner = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7);
      object->_Container = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7);
      object->DataOut(*message);
    }
  }
};

}  // namespace

static void BM_ReadTenThousandObjects(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    world.message->SetCursor(0);
    for (const KV_REFERENCE& object : world.objects)
      object->HandleEvent(KV_OBJECT_BASE::kEventData, *world.message);
    benchmark::DoNotOptimize(world.message->Cursor());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReadTenThousandObjects)->Unit(benchmark::kMillisecond);

static void BM_WriteTenThousandObjects(benchmark::State& state) {
  World world;
  // The message keeps the room it grew to when the world was written, so that this measures the
  // objects' writing and not the packet's growth.
  PACKET& out = *world.message;
  for (auto _ : state) {
    out.Truncate(0);
    for (const KV_REFERENCE& object : world.objects) object->DataOut(out);
    benchmark::DoNotOptimize(out.End());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_WriteTenThousandObjects)->Unit(benchmark::kMillisecond);
