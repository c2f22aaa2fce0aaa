// Sealing throughput of a keyed link's messages: copy (as a sealed send makes one), pad, trailer
// and Blowfish over every block; and the cipher alone beside OpenSSL's.
#include <benchmark/benchmark.h>
// OpenSSL 3 marks its Blowfish interface deprecated; it is still the reference implementation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <vector>

#include "shared_network/blowfish.h"
#include "shared_network/comm_protocol.h"
#include "side_by_side.h"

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

// Blowfish in electronic-codebook mode over a buffer, beside OpenSSL's BF_ecb_encrypt over the same
// bytes with the same key, a buffer of each in turn and timed apart. The comparison is fair: both
// sides encrypt every 8-byte block of the same buffer in place with the same expanded key (the
// key schedule is made once, outside the timing), on one thread, both built with the release
// optimisation; OpenSSL is called once per block, as its ECB interface is made to be used.
// Before timing, the two ciphertexts are compared: a benchmark of a wrong cipher is stopped.
// "ratio" is OpenSSL's time over ours (above 1 ours is faster).
void BM_BlowfishSideBySide(benchmark::State& state) {
  const uint8_t key[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93};
  BLOWFISH_KEY ours;
  BlowfishSetKey(&ours, key, sizeof key);
  BF_KEY theirs;
  BF_set_key(&theirs, sizeof key, key);
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> a(size), b(size);
  for (size_t i = 0; i < size; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 131 + 7);
  auto openssl = [&theirs](uint8_t* data, size_t n) {
    for (size_t at = 0; at + 8 <= n; at += 8) BF_ecb_encrypt(data + at, data + at, &theirs, BF_ENCRYPT);
  };
  BlowfishEncryptBuffer(&ours, a.data(), size);
  openssl(b.data(), size);
  if (a != b) {
    state.SkipWithError("the two ciphers disagree");
    return;
  }
  side_by_side::Time(
      state,
      [&] {
        BlowfishEncryptBuffer(&ours, a.data(), size);
        benchmark::DoNotOptimize(a.data());
      },
      [&] {
        openssl(b.data(), size);
        benchmark::DoNotOptimize(b.data());
      },
      "ours_ms", "openssl_ms");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size) * 2);
}
BENCHMARK(BM_BlowfishSideBySide)->Arg(4096)->Arg(1 << 20)->UseRealTime();

}  // namespace
