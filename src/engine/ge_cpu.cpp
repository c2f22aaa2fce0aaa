/*
 * Classifies the processor from its CPUID answers and estimates its clock rate by timing a busy
 * loop, keeping the results in globals that the getters copy out. geDetectCpu has to run before
 * geMeasureCpuSpeed, because it sets the flag that lets the time stamp counter be read; without
 * that flag the measured speed is 0. The classification takes its CPUID source as a function
 * pointer, so it can work on supplied register values as well as the machine's own.
 */
#include "engine/ge_cpu.h"

#include <cstring>

#include "engine/ge_errors.h"
#include "platform/clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KORVAN_X86 1
#endif

namespace {

geCpuInfo g_info;
int32_t g_time_stamp_counter = 0;
float g_speed = 0.0f;
// The busy loop's accumulator lives outside the loop so the loop is not optimised away.
volatile float g_spin = 0.0f;

constexpr uint32_t kFeatureTsc = 1u << 4;
constexpr uint32_t kFeatureCmov = 1u << 15;
constexpr uint32_t kFeatureMmx = 1u << 23;

// Cache sizes from a CPUID 2 descriptor byte.
void ApplyDescriptor(uint8_t descriptor, geCpuInfo* info) {
  // A byte not listed leaves the sizes as they are, and a later byte for the same cache overwrites
  // an earlier one.
  switch (descriptor) {
    case 0x06: info->l1CodeCacheKb = 8; break;
    case 0x08: info->l1CodeCacheKb = 16; break;
    case 0x0A: info->l1DataCacheKb = 8; break;
    case 0x0C: info->l1DataCacheKb = 16; break;
    case 0x40: info->l2CacheKb = 0; break;
    case 0x41: info->l2CacheKb = 128; break;
    case 0x42: info->l2CacheKb = 256; break;
    case 0x43: info->l2CacheKb = 512; break;
    case 0x44: info->l2CacheKb = 1024; break;
    case 0x45: info->l2CacheKb = 2048; break;
    default: break;
  }
}

uint32_t ReadTimeStampCounter() {
#ifdef KORVAN_X86
  return static_cast<uint32_t>(__rdtsc());
#else
  return 0;
#endif
}

}  // namespace

// False means CPUID cannot be used at all, which geClassifyCpu turns into class 5.
bool geMachineCpuid(uint32_t leaf, geCpuidRegisters* out) {
#ifdef KORVAN_X86
  unsigned int a, b, c, d;
  if (!__get_cpuid_count(leaf, 0, &a, &b, &c, &d)) {
    // A leaf above the maximum level answers zeros, as the instruction's callers expect here.
    if (__get_cpuid_max(0, nullptr) == 0) return false;
    a = b = c = d = 0;
  }
  *out = {a, b, c, d};
  return true;
#else
  (void)leaf;
  (void)out;
  return false;
#endif
}

int32_t geClassifyCpu(geCpuidFunction cpuid, geCpuInfo* info, int32_t* has_time_stamp_counter) {
  if (!cpuid || !info || !has_time_stamp_counter) return kGeNullPtrParam;
  *info = geCpuInfo();
  *has_time_stamp_counter = 0;
  geCpuidRegisters r;
  if (!cpuid(0, &r) || r.eax == 0) {
    info->processorClass = 5;
    return kGeNoError;
  }
  uint32_t max_level = r.eax;
  char vendor[13];
  // CPUID leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, so ECX is copied
  // last.
  std::memcpy(vendor, &r.ebx, 4);
  std::memcpy(vendor + 4, &r.edx, 4);
  std::memcpy(vendor + 8, &r.ecx, 4);
  vendor[12] = '\0';
  cpuid(1, &r);
  uint32_t signature = r.eax, features = r.edx;
  uint32_t model = 0, family, type;
  if (std::strcmp(vendor, "GenuineIntel") == 0) {
    // Signature 0x673 gives model 7, family 6 and type 0, which ends in class 4 when the maximum
    // level is above 1.
    model = (signature >> 4) & 0x7;
    family = (signature >> 8) & 0x7;
    type = (signature >> 12) & 0x3;
    // Only a processor that reports the counter has it read.
    *has_time_stamp_counter = (features & kFeatureTsc) ? 1 : 0;
  } else if (std::strcmp(vendor, "AuthenticAMD") == 0) {
    model = (signature >> 4) & 0xf;
    family = (signature >> 8) & 0xf;
    type = signature & 0xf;  // the stepping stands where Intel's type is tested
    *has_time_stamp_counter = (features & kFeatureTsc) ? 1 : 0;
  } else {
    // max_level is at least 1 here, so type is nonzero and another vendor ends in class 5 unless
    // the maximum level is exactly 1.
    family = type = max_level;
  }
  info->mmx = (features & kFeatureMmx) ? 1 : 0;
  info->cmov = (features & kFeatureCmov) ? 1 : 0;
  if (max_level == 1) {
    info->processorClass = info->mmx ? 1 : 0;
    return kGeNoError;
  }
  if (type != 0 || family != 6) {
    info->processorClass = 5;
    return kGeNoError;
  }
  if (cpuid(2, &r) && (r.eax & 0xff) == 1) {
    uint8_t bytes[16];
    std::memcpy(bytes, &r.eax, 4);
    std::memcpy(bytes + 4, &r.ebx, 4);
    std::memcpy(bytes + 8, &r.ecx, 4);
    std::memcpy(bytes + 12, &r.edx, 4);
    // Byte 0 is the low byte of EAX, the count just tested and not a descriptor, so the loop
    // starts at 1.
    for (int i = 1; i < 16; ++i) ApplyDescriptor(bytes[i], info);
  }
  switch (model) {
    case 1: info->processorClass = 2; break;
    case 3:
    case 5:
    case 6: info->processorClass = 3; break;
    case 7: info->processorClass = 4; break;
    default: info->processorClass = 5; break;
  }
  return kGeNoError;
}

int32_t geDetectCpu() { return geClassifyCpu(geMachineCpuid, &g_info, &g_time_stamp_counter); }

int32_t geMeasureCpuSpeed() {
  constexpr uint32_t frequency = 1000000;  // the counter ticks in microseconds
  uint32_t c1 = static_cast<uint32_t>(platform::monotonic_us());
  uint32_t t1 = g_time_stamp_counter ? ReadTimeStampCounter() : 0;
  for (int i = 0; i < 100000; ++i) g_spin = g_spin + static_cast<float>(i);
  uint32_t t2 = g_time_stamp_counter ? ReadTimeStampCounter() : 0;
  uint32_t c2 = static_cast<uint32_t>(platform::monotonic_us());
  // Unsigned subtraction stays right when the truncated clock wraps once: from 0xFFFFFFF0 to 0x10
  // gives 32.
  uint32_t ticks = c2 - c1;
  // A clock that did not advance would mean dividing by zero, so a speed of 0 is stored and
  // success returned.
  if (ticks == 0) {
    g_speed = 0.0f;
    return kGeNoError;
  }
  double seconds = static_cast<double>(ticks) / frequency;
  // For example, 300000 counter ticks in 100 microseconds are 3e9 per second, stored as 3000 MHz.
  g_speed = static_cast<float>(static_cast<double>(t2 - t1) / seconds * 0.000001);
  return kGeNoError;
}

int32_t geGetCpuClass(int32_t* processor_class) {
  if (!processor_class) return kGeNullPtrParam;
  *processor_class = g_info.processorClass;
  return kGeNoError;
}

int32_t geGetCpuInfo(geCpuInfo* info) {
  if (!info) return kGeNullPtrParam;
  *info = g_info;
  return kGeNoError;
}

int32_t geGetCpuSpeed(float* mhz) {
  if (!mhz) return kGeNullPtrParam;
  *mhz = g_speed;
  return kGeNoError;
}

// Private to this file: a unity build compiles the next source in the same unit.
#undef KORVAN_X86
