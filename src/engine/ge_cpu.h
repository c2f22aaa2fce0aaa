#pragma once
// The processor: its class and features from CPUID, and its clock measured with the time-stamp
// counter at initialisation.
#include <cstdint>

struct geCpuInfo {
  int32_t processorClass;  // 0..5, see geClassifyCpu
  int32_t mmx;
  int32_t cmov;
  int32_t l1DataCacheKb;
  int32_t l1CodeCacheKb;
  int32_t l2CacheKb;
};

struct geCpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};

// One CPUID query; false when the processor has no CPUID instruction.
using geCpuidFunction = bool (*)(uint32_t leaf, geCpuidRegisters* out);

// The machine's own CPUID (false on a processor without it).
bool geMachineCpuid(uint32_t leaf, geCpuidRegisters* out);

// Fills the record and the time-stamp-counter flag from the answers of `cpuid`.
int32_t geClassifyCpu(geCpuidFunction cpuid, geCpuInfo* info, int32_t* has_time_stamp_counter);
// Detects this machine's processor into the engine's record; then geMeasureCpuSpeed.
int32_t geDetectCpu();
int32_t geMeasureCpuSpeed();

int32_t geGetCpuClass(int32_t* processor_class);
int32_t geGetCpuInfo(geCpuInfo* info);
int32_t geGetCpuSpeed(float* mhz);
