#pragma once
// KV_TRANSIUM: a load of transium, the game's resource counted in units, lying in a region or
// carried in a backpack. It always shows model 480 and takes itself out of its container when its
// last units are taken. On the wire its amount follows the base fields (u32, big-endian).
#include <cstdint>

#include "korvan_shared/jitter.h"

class KV_TRANSIUM : public KV_JITTER {
 public:
  static constexpr uint16_t kModel = 480;
  // The free space a transium object reports, whatever its prototype holds.
  static constexpr int32_t kReportedCapacity = 250;
  // Units per point of the prototype's "inventory_capacity" that AddTransium accepts.
  static constexpr int32_t kUnitsPerCapacity = 50;

  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // Every time: binds the prototype, becomes a built model 480, resolved, shown and placed.
  void OnResolved() override;
  // Takes units: 27 when there are too few (or a negative number is asked); the object that runs
  // empty leaves its container.
  uint8_t UseTransium(int32_t units) override;
  int32_t GetTransium() override { return static_cast<int32_t>(amount); }
  int32_t GetTransiumSpace() override { return kReportedCapacity - GetTransium(); }
  // Adds units up to 50 per point of "inventory_capacity": 5 when they do not fit (27 for a
  // negative number).
  uint8_t AddTransium(int32_t units) override;

  uint32_t amount = 0;
};
