#pragma once
// Game objects for the tests: a watched object that counts how many of its kind are alive, and a
// factory with creators for a few object types.
#include <atomic>
#include <string>

#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"

namespace test_objects {

class WATCHED : public KV_OBJECT_BASE, public OBSERVABLE {
 public:
  static inline std::atomic<int> live{0};
  WATCHED() { ++live; }
  ~WATCHED() override { --live; }
  void Clear() override {
    ++clears;
    DetachAll();
  }
  void Print(std::string& text) override { text += "WATCHED: { }"; }
  void OnClose() override { ++closes; }
  int clears = 0;
  int closes = 0;
};

inline KV_OBJECT_BASE* CreateWatched() { return new WATCHED; }
inline KV_OBJECT_BASE* CreateNothing() { return nullptr; }

// A factory for rovers, armor, players and buildings (types 3, 6, 1, 2) and a creator for regions
// that makes nothing; views, visitors and the rest have none.
struct World {
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  World() {
    for (uint16_t type : {OBJECT_TYPE_PLAYER, OBJECT_TYPE_BUILDING, OBJECT_TYPE_ROVER, OBJECT_TYPE_ARMOR})
      factory.Register(type, CreateWatched);
    factory.Register(OBJECT_TYPE_REGION, CreateNothing);
  }
  WATCHED* Make(uint16_t type, uint32_t number, KV_REFERENCE* holder) {
    *holder = dictionary.FindOrCreate(KV_OBJECT_ID(type, number));
    return static_cast<WATCHED*>(holder->Get());
  }
};

}  // namespace test_objects
