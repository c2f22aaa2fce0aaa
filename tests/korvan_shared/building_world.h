#pragma once
// A region for the building tests: the playfield-object world with a generated terrain, the
// building grid, a collision context and a current region, and prototypes whose collision
// geometry carries a footprint block.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"

namespace building_test {

// A box of a collision file with its kind and solid flag.
struct KindBox {
  float min[3];
  float max[3];
  uint8_t kind = 0;
  uint8_t solid = 1;
};

inline void PutBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The collision geometry of a building model: the footprint block (length 492, the stored centre
// x and y, the 121 cells of four orientation bytes: the centre square closed on all four edges in
// every orientation, its top and right edge by the centre cell, its left and bottom edge by the
// cells beside and below it), then the boxes.
inline std::string BuildingGeometry(float x, float y, const std::vector<KindBox>& boxes) {
  std::string data;
  PutBig32(data, 492);
  PutBig32(data, std::bit_cast<uint32_t>(x));
  PutBig32(data, std::bit_cast<uint32_t>(y));
  std::string cells(484, '\0');
  for (int q = 0; q < 4; ++q) {
    cells[(5 * 11 + 5) * 4 + q] = 3;
    cells[(5 * 11 + 4) * 4 + q] = 2;
    cells[(6 * 11 + 5) * 4 + q] = 1;
  }
  data += cells;
  data += "SMSH";
  PutBig32(data, static_cast<uint32_t>(boxes.size()));
  for (const KindBox& box : boxes) {
    for (float f : box.min) PutBig32(data, std::bit_cast<uint32_t>(f));
    for (float f : box.max) PutBig32(data, std::bit_cast<uint32_t>(f));
    data.push_back(static_cast<char>(box.kind));
    data.push_back(static_cast<char>(box.solid));
    data.append(2, '\0');
  }
  return data;
}

inline void SetGeometry(PROTOTYPE* prototype, const std::string& data) {
  std::free(prototype->geometry);
  prototype->geometry = static_cast<char*>(std::malloc(data.size()));
  std::memcpy(prototype->geometry, data.data(), data.size());
  prototype->geometry_length = static_cast<uint32_t>(data.size());
}

// A building prototype with a 200 by 200 by 300 body standing on its origin.
inline PROTOTYPE* BuildingPrototype(uint16_t model, const char* type, int buildTime, int hitPoints,
                                    float centreX = -10.0f, float centreY = 0.0f, float heightOffset = 0.0f,
                                    std::vector<KindBox> extra = {}) {
  PROTOTYPE* p = FindOrCreatePrototype(model);
  p->Set("building_type", type);
  p->Set("build_time", std::to_string(buildTime).c_str());
  p->Set("hit_points", std::to_string(hitPoints).c_str());
  p->hit_points_max = static_cast<uint16_t>(hitPoints);
  p->height_offset = heightOffset;
  std::vector<KindBox> boxes{{{-100, -100, 0}, {100, 100, 300}, 0, 1}};
  boxes.insert(boxes.end(), extra.begin(), extra.end());
  SetGeometry(p, BuildingGeometry(centreX, centreY, boxes));
  return p;
}

// What the building asks of the game around it, recorded.
class RecordingServices : public GAME_SERVICES {
 public:
  RecordingServices() { SetGameServices(this); }
  ~RecordingServices() override { SetGameServices(nullptr); }
  void PlayErrorCode(uint8_t code, int priority) override {
    calls.push_back("error " + std::to_string(code) + " " + std::to_string(priority));
  }
  void PlayVoiceOver(const char* voice, int priority) override {
    calls.push_back("voice " + std::string(voice) + " " + std::to_string(priority));
  }
  void PrintGameMessage(const char* text, int colour) override {
    calls.push_back("message " + std::string(text) + " " + std::to_string(colour));
  }
  std::vector<std::string> calls;
};

// The world with its terrain (seed 0: flat at 1500, unless a seed is given), grid, collision
// context and current region (a common area unless told otherwise, so that building is free).
struct BuildingWorld : jitter_test::World {
  explicit BuildingWorld(uint32_t seed = 0, KV_OBJECT_ID regionId = KV_OBJECT_ID(OBJECT_TYPE_REGION, 2000000)) {
    terrain.Generate(seed, 0, 0);
    collision.Init(-75000.0f, 75000.0f, -75000.0f, 75000.0f, 300, 300);
    context.height_map = &terrain;
    context.grid = &grid;
    context.collision_context = &collision;
    region_ref = dictionary.FindOrCreate(regionId);
    context.current_region = region_ref;
    region()->SetState(KV_OBJECT_BASE::kResolved);
  }
  ~BuildingWorld() {
    region()->objects.Empty();
    region()->nerve_center = nullptr;
  }
  KV_REGION* region() { return dynamic_cast<KV_REGION*>(region_ref.Get()); }

  // A building of the model at a point, owned by and standing in the region, resolved.
  KV_BUILDING* Place(uint32_t number, uint16_t model, double x, double y, uint8_t direction, float timer,
                     KV_REFERENCE* holder, uint8_t built = 1) {
    auto* b = dynamic_cast<KV_BUILDING*>(Make(OBJECT_TYPE_BUILDING, number, holder));
    b->_Model = model;
    b->built_in = built;
    b->position = VECTOR4D(x, y, 0.0, 1.0);
    b->_direction = direction;
    b->buildTimer = timer;
    b->_Container = region_ref.GetId();
    b->_Owner = region_ref.GetId();
    b->OnResolved();
    region()->Insert(*holder);
    return b;
  }

  HEIGHTMAP terrain;
  GRID grid;
  COLLISION_CONTEXT collision;
  KV_REFERENCE region_ref;
};

}  // namespace building_test
