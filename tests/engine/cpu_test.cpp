/*
 * Checks how CPUID answers become a processor class, feature flags and cache sizes. geClassifyCpu
 * takes the query as a function, so the tests pass FakeCpuid, which answers from the global g_cpu;
 * a test fills g_cpu first and classifies afterwards. The last test goes through geInitialize and
 * the real machine instead, so it compares the getters with each other and checks ranges rather
 * than exact values.
 */
#include "engine/ge_cpu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ge_errors.h"
#include "engine_fixture.h"

namespace {

// The answers a processor gives to CPUID leaves 0, 1 and 2.
struct FakeProcessor {
  bool hasCpuid = true;
  uint32_t maxLevel = 2;
  const char* vendor = "GenuineIntel";
  uint32_t signature = 0;
  uint32_t features = 0;
  uint8_t descriptors[16] = {1};  // byte 0: the call count
};
// The query function has no context argument, so its answers have to come from a global. Values
// survive from one test to the next unless the test assigns a fresh FakeProcessor first.
FakeProcessor g_cpu;

// A false return stands for a processor without the instruction, and the output is then left
// untouched. A leaf with no branch here succeeds with zeroed registers.
bool FakeCpuid(uint32_t leaf, geCpuidRegisters* out) {
  if (!g_cpu.hasCpuid) return false;
  *out = {};
  if (leaf == 0) {
    out->eax = g_cpu.maxLevel;
    // CPUID returns the vendor text in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". The vendor
    // string must therefore hold at least 12 characters.
    std::memcpy(&out->ebx, g_cpu.vendor, 4);
    std::memcpy(&out->edx, g_cpu.vendor + 4, 4);
    std::memcpy(&out->ecx, g_cpu.vendor + 8, 4);
  } else if (leaf == 1) {
    out->eax = g_cpu.signature;
    out->edx = g_cpu.features;
  } else if (leaf == 2) {
    // The registers are filled in the order EAX, EBX, ECX, EDX, so on a little-endian machine
    // descriptors[0] is the low byte of EAX and descriptors[15] the high byte of EDX.
    std::memcpy(&out->eax, g_cpu.descriptors, 4);
    std::memcpy(&out->ebx, g_cpu.descriptors + 4, 4);
    std::memcpy(&out->ecx, g_cpu.descriptors + 8, 4);
    std::memcpy(&out->edx, g_cpu.descriptors + 12, 4);
  }
  return true;
}

constexpr uint32_t kMmx = 1u << 23, kCmov = 1u << 15, kTsc = 1u << 4;

// Packs the leaf 1 signature with four bits each for stepping, model and family; Signature(0, 6,
// 3) is 0x630. Nothing is masked, so an argument above 15 would spill into the next field.
uint32_t Signature(uint32_t type, uint32_t family, uint32_t model, uint32_t stepping = 0) {
  return type << 12 | family << 8 | model << 4 | stepping;
}

TEST(GeClassifyCpu, ProcessorClassTable) {
  struct Case {
    const char* what;
    bool hasCpuid;
    uint32_t maxLevel;
    const char* vendor;
    uint32_t signature, features;
    int32_t processorClass, mmx, tsc;
  };
  // At maximum level 1 the rows give class 1 with MMX and 0 without, for either vendor tried. At
  // level 2 the Intel rows use the model's low three bits, so 15 & 7 = 7 gives class 4 and 8 & 7 =
  // 0 gives class 5. The first "other vendor" row sets the counter bit yet expects tsc 0, so that
  // flag depends on the vendor too.
  const Case cases[] = {
      {"no CPUID", false, 2, "GenuineIntel", 0, 0, 5, 0, 0},
      {"level 0", true, 0, "GenuineIntel", 0, kMmx, 5, 0, 0},
      {"level 1 with MMX", true, 1, "GenuineIntel", Signature(0, 5, 4), kMmx | kTsc, 1, 1, 1},
      {"level 1 without MMX", true, 1, "GenuineIntel", Signature(0, 5, 2), kTsc, 0, 0, 1},
      {"Intel family 6 model 1", true, 2, "GenuineIntel", Signature(0, 6, 1), kTsc, 2, 0, 1},
      {"Intel family 6 model 3", true, 2, "GenuineIntel", Signature(0, 6, 3), kTsc | kMmx, 3, 1, 1},
      {"Intel family 6 model 5", true, 2, "GenuineIntel", Signature(0, 6, 5), kTsc, 3, 0, 1},
      {"Intel family 6 model 6", true, 2, "GenuineIntel", Signature(0, 6, 6), kTsc, 3, 0, 1},
      {"Intel family 6 model 7", true, 2, "GenuineIntel", Signature(0, 6, 7), kTsc | kMmx, 4, 1, 1},
      {"Intel family 6 model 8 (only 3 bits count)", true, 2, "GenuineIntel", Signature(0, 6, 8), kTsc, 5, 0, 1},
      {"Intel family 6 model 0", true, 2, "GenuineIntel", Signature(0, 6, 0), kTsc, 5, 0, 1},
      {"Intel family 6 model 15 reads as 7", true, 2, "GenuineIntel", Signature(0, 6, 15), kTsc, 4, 0, 1},
      {"Intel overdrive type", true, 2, "GenuineIntel", Signature(1, 6, 3), kTsc, 5, 0, 1},
      {"Intel family 5", true, 2, "GenuineIntel", Signature(0, 5, 3), kTsc | kMmx, 5, 1, 1},
      {"Intel without a counter", true, 2, "GenuineIntel", Signature(0, 6, 3), kMmx, 3, 1, 0},
      {"AMD family 6 model 1 stepping 0", true, 2, "AuthenticAMD", Signature(0, 6, 1, 0), kTsc, 2, 0, 1},
      {"AMD stepping 2", true, 2, "AuthenticAMD", Signature(0, 6, 1, 2), kTsc, 5, 0, 1},
      {"AMD model 8 (four bits count)", true, 2, "AuthenticAMD", Signature(0, 6, 8), kTsc | kMmx, 5, 1, 1},
      {"AMD family 15", true, 2, "AuthenticAMD", Signature(0, 15, 1), kTsc, 5, 0, 1},
      {"AMD no counter bit", true, 2, "AuthenticAMD", Signature(0, 6, 6), kMmx, 3, 1, 0},
      {"other vendor", true, 2, "CyrixInstead", Signature(0, 6, 3), kTsc | kMmx, 5, 1, 0},
      {"other vendor at level 1", true, 1, "CyrixInstead", Signature(0, 5, 2), kMmx, 1, 1, 0},
  };
  for (const Case& c : cases) {
    g_cpu = FakeProcessor();
    g_cpu.hasCpuid = c.hasCpuid;
    g_cpu.maxLevel = c.maxLevel;
    g_cpu.vendor = c.vendor;
    g_cpu.signature = c.signature;
    g_cpu.features = c.features;
    geCpuInfo info;
    // The fill makes a field the classifier forgets to write read as 0x7f7f7f7f, which matches no
    // expected value.
    std::memset(&info, 0x7f, sizeof(info));
    int32_t tsc = -1;
    ASSERT_EQ(geClassifyCpu(FakeCpuid, &info, &tsc), kGeNoError) << c.what;
    EXPECT_EQ(info.processorClass, c.processorClass) << c.what;
    EXPECT_EQ(info.mmx, c.mmx) << c.what;
    EXPECT_EQ(tsc, c.tsc) << c.what;
  }
}

TEST(GeClassifyCpu, CacheDescriptors) {
  g_cpu = FakeProcessor();
  g_cpu.signature = Signature(0, 6, 5);
  g_cpu.features = kCmov | kMmx | kTsc;
  const uint8_t descriptors[16] = {1, 0x06, 0x0C, 0x43, 0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(g_cpu.descriptors, descriptors, 16);
  geCpuInfo info;
  int32_t tsc;
  geClassifyCpu(FakeCpuid, &info, &tsc);
  EXPECT_EQ(info.cmov, 1);
  EXPECT_EQ(info.l1CodeCacheKb, 8);
  EXPECT_EQ(info.l1DataCacheKb, 16);
  EXPECT_EQ(info.l2CacheKb, 512);

  // The last byte of the last register counts too; byte 0 is the call count, not a descriptor.
  const uint8_t more[16] = {0x41, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x45};
  std::memcpy(g_cpu.descriptors, more, 16);
  // info still holds the sizes from the call before, so the expected 0 also shows that old results
  // are cleared when the structure is reused.
  geClassifyCpu(FakeCpuid, &info, &tsc);
  EXPECT_EQ(info.l1CodeCacheKb, 0) << "a call count other than 1 skips the descriptors";
  // Changing byte 0 alone makes the same descriptors count, so the sizes below depend on nothing
  // but the call count.
  g_cpu.descriptors[0] = 1;
  geClassifyCpu(FakeCpuid, &info, &tsc);
  EXPECT_EQ(info.l1CodeCacheKb, 16);
  EXPECT_EQ(info.l2CacheKb, 2048);
}

TEST(GeDetectCpu, TheMachineIsDetectedAtInitialisation) {
  ASSERT_EQ(geInitialize(nullptr), kGeNoError);
  geCpuInfo info;
  ASSERT_EQ(geGetCpuInfo(&info), kGeNoError);
  int32_t processor_class = -1;
  ASSERT_EQ(geGetCpuClass(&processor_class), kGeNoError);
  EXPECT_EQ(processor_class, info.processorClass);
  EXPECT_GE(processor_class, 0);
  EXPECT_LE(processor_class, 5);
  // Starting from -1 shows that the getter wrote a value; 0 is accepted on platforms where the
  // stricter check below does not apply.
  float mhz = -1;
  ASSERT_EQ(geGetCpuSpeed(&mhz), kGeNoError);
  EXPECT_GE(mhz, 0.0f);
#if defined(__x86_64__)
  // Every x86-64 processor has MMX and the time-stamp counter.
  EXPECT_EQ(info.mmx, 1);
  EXPECT_GT(mhz, 0.0f);
#endif
  EXPECT_EQ(geGetCpuInfo(nullptr), kGeNullPtrParam);
  ASSERT_EQ(geTerminate(), kGeNoError);
}

}  // namespace
