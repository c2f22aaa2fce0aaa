// Building and reading a typical object update: type byte, object id, motion state and a name.
#include <benchmark/benchmark.h>

#include "shared_datatype/packet.h"

namespace {

// Field order is the contract with `BM_ParseObjectUpdate`, which reads the same sequence back; a
// field added here needs a matching read there.
void BuildUpdate(PACKET& p, uint32_t number) {
  p.PutByte(6).PutObjectId(0x0031, number).PutByte(1);
  for (float f : {1250.5f, -3400.25f, 1500.0f, 12.5f, -4.0f, 0.0f, 0.0f, 1.5707964f, 0.0f}) p.PutFloat(f);
  p.PutLong(250).PutLong(1000).PutShort(3).PutString("transium well");
  p.PutObjectId(0x0012, number + 1).PutLong(0xA5A5A5A5);
  p.FinishMessage();
}

void BM_BuildObjectUpdate(benchmark::State& state) {
  uint32_t n = 0;
  for (auto _ : state) {
    // A new packet each time, so its allocation and release are part of the measured cost.
    REF_HANDLE<PACKET> p = new PACKET;
    BuildUpdate(*p, ++n);
    benchmark::DoNotOptimize(p->End());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildObjectUpdate);

void BM_ParseObjectUpdate(benchmark::State& state) {
  PACKET p;
  // Built once, so only the reading is timed.
  BuildUpdate(p, 77);
  for (auto _ : state) {
    // Rewinds to the type byte, since the previous iteration left the cursor past the last field.
    p.SetCursor(0);
    uint8_t type = 0, flag = 0;
    uint16_t tag = 0, count = 0, length = 0, owner_tag = 0;
    uint32_t number = 0, hp = 0, max_hp = 0, owner = 0, check = 0;
    float motion[9];
    char name[64];
    p.GetByte(type);
    p.GetShort(tag);
    p.GetLong(number);
    p.GetByte(flag);
    for (float& f : motion) p.GetFloat(f);
    p.GetLong(hp);
    p.GetLong(max_hp);
    p.GetShort(count);
    p.GetShort(length);
    // A length of 64 or more asks for 0 bytes, so `name` cannot overflow.
    p.Get(name, length < sizeof name ? length : 0);
    p.GetShort(owner_tag);
    p.GetLong(owner);
    p.GetLong(check);
    // Mixes an early, a middle and the last field, so the compiler must keep those reads.
    benchmark::DoNotOptimize(check + number + motion[4]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseObjectUpdate);

}  // namespace
