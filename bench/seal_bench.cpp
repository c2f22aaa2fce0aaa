// Sealing throughput of a keyed link's messages: copy (as a sealed send makes one), pad, trailer
// and Blowfish over every block.
#include <benchmark/benchmark.h>

#include <vector>

#include "shared_network/comm_protocol.h"

namespace {

void BM_SealMessage(benchmark::State& state) {
  const uint8_t key[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93};
  CommProtocol protocol(key, sizeof key);
  const int size = static_cast<int>(state.range(0));
  std::vector<uint8_t> body(static_cast<size_t>(size), 0x5A);
  PACKET message;
  message.PutBytes(body.data(), size);
  message.FinishMessage();
  for (auto _ : state) {
    REF_HANDLE<PACKET> copy = new PACKET(message);
    benchmark::DoNotOptimize(protocol.Encrypt(*copy));
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_SealMessage)->Arg(64)->Arg(4096);

void BM_KeySchedule(benchmark::State& state) {
  const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (auto _ : state) {
    CommProtocol protocol(key, sizeof key);
    benchmark::DoNotOptimize(protocol.HasKey());
  }
}
BENCHMARK(BM_KeySchedule);

}  // namespace
