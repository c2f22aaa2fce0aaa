/*
 * Holds the engine-wide state and brings the engine's subsystems up and down. geInitialize runs a
 * fixed chain of set-up steps, stops at the first error code and passes it back; geTerminate does
 * the same with the matching releases. The message setters go through SetMessage, which keeps one
 * heap string and reports each new text to the callback. The remaining functions read or write
 * world settings in the same global state. Nothing here takes a lock.
 */
#include "engine/ge_engine.h"

#include "engine/ge_particles.h"

#include <cstdlib>
#include <cstring>

#include "engine/ae_engine.h"
#include "engine/ge_assets.h"
#include "engine/ge_cpu.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_math.h"
#include "engine/ge_particles.h"
#include "engine/ge_texture_table.h"
#include "engine/ge_video_devices.h"
#include "engine/ut_alloc.h"

namespace {

// The callback, axes and handedness outlive geTerminate, while geInitialize resets the distances,
// the bounds limit and the orientation flag.
struct EngineState {
  int32_t initialized = 0;
  char* message = nullptr;  // engine allocator; empty after geInitialize
  geMessageCallback callback = nullptr;
  int32_t axis[3] = {0, 1, 2};
  int32_t orientationSet = 0;
  int32_t handedness = 0;
  float minDistance = 0.0f;
  // Kept equal to minDistance * minDistance, so the two must be written together.
  float minDistanceSquared = 0.0f;
  float boundsLimit = 65536.0f;
};
EngineState g_engine;

// Replaces the message with `prefix` + `text` and hands it to the callback.
int32_t SetMessage(const char* prefix, const char* text) {
  size_t prefix_length = prefix ? std::strlen(prefix) : 0;
  size_t text_length = std::strlen(text);
  void* block = nullptr;
  // The new block is filled before the old one is freed, because geAppendErrorText passes the
  // current message itself as `prefix`. With "Lock: " and "lost" it takes 6 + 4 + 1 = 11 bytes. If
  // the allocation fails, the old message stays and the callback isn't called.
  int32_t result = utAlloc(static_cast<uint32_t>(prefix_length + text_length + 1), &block);
  if (result != kGeNoError) return result;
  auto* joined = static_cast<char*>(block);
  if (prefix_length) std::memcpy(joined, prefix, prefix_length);
  std::memcpy(joined + prefix_length, text, text_length + 1);
  if (g_engine.message) utFree(g_engine.message);
  g_engine.message = joined;
  if (g_engine.callback) g_engine.callback(g_engine.message);
  return kGeNoError;
}

}  // namespace

int32_t geInitialize(geMessageCallback callback) {
  if (g_engine.initialized) return kGeAlreadyInitialized;
  // A null callback keeps the one set earlier instead of removing it.
  if (callback) g_engine.callback = callback;
  utInitAllocCounters();
  if (g_engine.message) {
    // A message left from before the counters were reset leaves the count once it is replaced.
    std::free(g_engine.message);
    g_engine.message = nullptr;
  }
  int32_t result;
  // This also calls the callback, if there is one, with an empty string.
  if ((result = SetMessage(nullptr, "")) != kGeNoError) return result;
  if ((result = geCreateScratchMatrixPool(kGeScratchMatrixCount)) != kGeNoError) return result;
  if ((result = geSetFileCallbacks(geDefaultOpenFile, geDefaultFileControl, geDefaultFileTransfer)) != kGeNoError)
    return result;
  if ((result = geCreateSearchPaths()) != kGeNoError) return result;
  geTextureTable* textures = nullptr;
  if ((result = geCreateTextureTable(&textures)) != kGeNoError) return result;
  geSetTextureTable(textures);
  g_engine.minDistance = 0.0f;
  g_engine.minDistanceSquared = 0.0f;
  g_engine.boundsLimit = 65536.0f;
  if ((result = geEnumerateVideoDevices()) != kGeNoError) return result;
  // An orientation set before this point is forgotten: the getters answer kGeNoOrientationSet
  // until geSetWorldOrientation is called again.
  g_engine.orientationSet = 0;
  if ((result = geBuildMathTables()) != kGeNoError) return result;
  if ((result = geDetectCpu()) != kGeNoError) return result;
  if ((result = geMeasureCpuSpeed()) != kGeNoError) return result;
  if ((result = geCreateParticleTexture()) != kGeNoError) return result;
  if ((result = geCreateAssetCategories()) != kGeNoError) return result;
  // Set last, so a run that stopped early doesn't count as initialized.
  g_engine.initialized = 1;
  return kGeNoError;
}

int32_t geTerminate() {
  if (!g_engine.initialized) return kGeNotInitialized;
  int32_t result;
  if ((result = geFreeAssetCategories()) != kGeNoError) return result;
  geDestroyParticleTexture();
  if ((result = geFreeScratchMatrixPool()) != kGeNoError) return result;
  if ((result = geFreeMathTables()) != kGeNoError) return result;
  // Starts as null so that a missing table skips the destroy step.
  geTextureTable* textures = nullptr;
  geGetTextureTable(&textures);
  if (textures && (result = geDestroyTextureTable(textures)) != kGeNoError) return result;
  if ((result = geFreeSearchPaths()) != kGeNoError) return result;
  if ((result = geFreeVideoDevices()) != kGeNoError) return result;
  if (g_engine.message) {
    utFree(g_engine.message);
    // From here geGetErrorText falls back to an empty literal.
    g_engine.message = nullptr;
  }
  if ((result = aeTerminate()) != kGeNoError) return result;
  g_engine.initialized = 0;
  return kGeNoError;
}

// The text stays the engine's: the next message change or geTerminate frees it, so callers that
// keep it must copy it.
int32_t geGetErrorText(const char** text) {
  if (!text) return kGeNullPtrParam;
  *text = g_engine.message ? g_engine.message : "";
  return kGeNoError;
}

int32_t geSetErrorText(const char* text) {
  if (!text) return kGeNullPtrParam;
  return SetMessage(nullptr, text);
}

int32_t geAppendErrorText(const char* text) {
  if (!text) return kGeNullPtrParam;
  // A null message counts as an empty prefix.
  return SetMessage(g_engine.message, text);
}

int32_t geSetWorldOrientation(int32_t a, int32_t b, int32_t c) {
  g_engine.axis[0] = a;
  g_engine.axis[1] = b;
  g_engine.axis[2] = c;
  g_engine.orientationSet = 1;
  g_engine.handedness = 0;
  return kGeNoError;
}

int32_t geGetWorldOrientation(int32_t* a, int32_t* b, int32_t* c) {
  if (!a || !b || !c) return kGeNullPtrParam;
  if (!g_engine.orientationSet) return kGeNoOrientationSet;
  *a = g_engine.axis[0];
  *b = g_engine.axis[1];
  *c = g_engine.axis[2];
  return kGeNoError;
}

int32_t geGetWorldHandedness(int32_t* handedness) {
  if (!handedness) return kGeNullPtrParam;
  if (!g_engine.orientationSet) return kGeNoOrientationSet;
  *handedness = g_engine.handedness;
  return kGeNoError;
}

int32_t geSetMinDistance(float distance) {
  // Written as a negated test so that NaN, which fails every comparison, is refused along with
  // negatives. Zero is accepted; 3 stores 3 and 9.
  if (!(distance >= 0.0f)) return kGeDistanceCantBeNegative;
  g_engine.minDistance = distance;
  g_engine.minDistanceSquared = distance * distance;
  return kGeNoError;
}

int32_t geGetMinDistance(float* distance) {
  if (!distance) return kGeNullPtrParam;
  *distance = g_engine.minDistance;
  return kGeNoError;
}

int32_t geSetBoundsLimit(float limit) {
  // Refuses NaN as well as negatives, as geSetMinDistance does, and leaves the old limit in place.
  if (!(limit >= 0.0f)) return kGeDistanceCantBeNegative;
  g_engine.boundsLimit = limit;
  return kGeNoError;
}

int32_t geGetBoundsLimit(float* limit) {
  if (!limit) return kGeNullPtrParam;
  *limit = g_engine.boundsLimit;
  return kGeNoError;
}
