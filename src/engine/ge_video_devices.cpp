#include "engine/ge_video_devices.h"

#include "engine/ge_errors.h"

namespace {

struct VideoDevice {
  const char* name;
  int32_t modeCount;
  const geVideoMode* modes;
};

// The display layer has no devices of its own yet: the list holds the window-mode entry only.
constexpr geVideoMode kGdiModes[] = {{0, 0, 0}};
constexpr VideoDevice kGdi = {"GDI", 1, kGdiModes};

const VideoDevice* g_devices = nullptr;
int32_t g_count = 0;

}  // namespace

int32_t geEnumerateVideoDevices() {
  g_devices = &kGdi;
  g_count = 1;
  return kGeNoError;
}

int32_t geFreeVideoDevices() {
  g_devices = nullptr;
  g_count = 0;
  return kGeNoError;
}

int32_t geGetNumVideoDevices(int32_t* count) {
  if (!count) return kGeNullPtrParam;
  *count = g_count;
  return kGeNoError;
}

int32_t geGetVideoDevice(int32_t index, const char** name) {
  if (!name) return kGeNullPtrParam;
  if (index < 0 || index >= g_count) return kGeIndexOutOfRange;
  *name = g_devices[index].name;
  return kGeNoError;
}

int32_t geGetVideoDeviceNumModes(int32_t index, int32_t* count) {
  if (!count) return kGeNullPtrParam;
  if (index < 0 || index >= g_count) return kGeIndexOutOfRange;
  *count = g_devices[index].modeCount;
  return kGeNoError;
}

int32_t geGetVideoDeviceMode(int32_t device, int32_t mode, geVideoMode* out) {
  if (!out) return kGeNullPtrParam;
  if (device < 0 || device >= g_count) return kGeIndexOutOfRange;
  if (mode < 0 || mode >= g_devices[device].modeCount) return kGeIndexOutOfRange;
  *out = g_devices[device].modes[mode];
  return kGeNoError;
}
