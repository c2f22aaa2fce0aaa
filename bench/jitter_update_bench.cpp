// The per-frame step of a region's objects: 10,000 loose items hovering and turning over generated
// terrain, their collision bodies filed in the region's collision context, one frame of 1/30 s.
#include <benchmark/benchmark.h>

#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/weapon.h"

namespace {

constexpr int kObjects = 10000;
// The context's current region and every item's `_Container` both use this id, so the items count
// as lying in the current region.
const KV_OBJECT_ID kRegion(OBJECT_TYPE_REGION, 7);

KV_OBJECT_BASE* CreateWeapon() { return new KV_WEAPON; }

// What the items can reach during an update: real terrain and collision, but no grid or scene, so
// their `Update` must cope with null for those two.
class Context : public KV_CONTEXT {
 public:
  int32_t Query() override { return 0; }
  COLLISION_CONTEXT* CollisionContext() override { return &collision; }
  KV_REFERENCE& CurrentRegion() override { return region; }
  GRID* Grid() override { return nullptr; }
  HEIGHTMAP* HeightMap() override { return &terrain; }
  KV_SET* RemovalSet() override { return &removal; }
  SCENE_BASE* Scene() override { return nullptr; }

  COLLISION_CONTEXT collision;
  HEIGHTMAP terrain;
  KV_REFERENCE region;
  KV_SET removal;
};

// The current region's id without a region object: the items compare ids only.
class Region : public KV_OBJECT_BASE {};
KV_OBJECT_BASE* CreateRegion() { return new Region; }

// Members are destroyed in reverse order, so `context` outlives the dictionary and the factory.
struct World {
  Context context;
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  std::vector<KV_REFERENCE> objects;

  World() {
    // The bounds leave room around the items, which stand from -50000 to 49000 on both axes.
    context.collision.Init(-80000, 80000, -80000, 80000, 64, 64);
    context.terrain.Generate(1234 * 106, 0, 0);
    factory.Register(OBJECT_TYPE_WEAPON, &CreateWeapon);
    factory.Register(OBJECT_TYPE_REGION, &CreateRegion);
    dictionary.SetContext(&context);
    // Both types are registered and the context is set before the first object is created.
    context.region = dictionary.FindOrCreate(kRegion);
    PROTOTYPE* prototype = FindOrCreatePrototype(4002);
    prototype->build_time = 10;
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 1000 + i)));
      auto* object = static_cast<KV_JITTER*>(objects.back().Get());
      object->prototype = prototype;
      object->built_in = 1;
      object->_Container = kRegion;
      // A 100 by 100 square with 1000 between neighbours: item 250 stands at x = 50 * 1000 - 50000
      // = 0, y = 2 * 1000 - 50000 = -48000.
      object->position = VECTOR4D((i % 100) * 1000.0 - 50000.0, (i / 100) * 1000.0 - 50000.0, 0.0, 1.0);
      auto* box = new COLLISION_BOX;
      // The box is 20 wide, so boxes 1000 apart don't overlap at the start.
      box->Init(VECTOR4D(-10, -10, 0, 1), VECTOR4D(10, 10, 10, 1), true, 0);
      object->body.AddBox(box);
      // Filed last, once the body has its box and the object its position.
      context.collision.Place(object->body, object->position);
    }
  }
  ~World() {
    objects.clear();
    // Without this the region reference would be released only after the dictionary was gone.
    context.region = KV_REFERENCE();
  }
};

}  // namespace

static void BM_UpdateTenThousandItems(benchmark::State& state) {
  // Built once outside the timing; each iteration continues from the state the previous frame
  // left.
  World world;
  for (auto _ : state) {
    for (const KV_REFERENCE& object : world.objects) object->Update(1.0 / 30.0);
    benchmark::DoNotOptimize(static_cast<KV_JITTER*>(world.objects[0].Get())->orientation.y);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_UpdateTenThousandItems)->Unit(benchmark::kMillisecond);
