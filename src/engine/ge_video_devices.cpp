/*
 * Builds a list of video devices with their modes and answers queries by index from it.
 * geEnumerateVideoDevices drops the old list, asks the platform, keeps the devices that can be
 * opened and copies their names and modes into engine memory. The getters share g_devices and
 * g_count, so before enumeration and after geFreeVideoDevices the count is 0 and each index is out
 * of range. Name pointers handed out belong to the list and end with it.
 */
#include "engine/ge_video_devices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ge_directx_errors.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "platform/video_device.h"

namespace {

struct VideoDeviceEntry {
  char* name;  // engine allocator
  int32_t modeCount;
  geVideoMode* modes;  // engine allocator
};

VideoDeviceEntry* g_devices = nullptr;
int32_t g_count = 0;
// The identifiers of the display devices (driver, ids), kept behind the list.
std::vector<platform::VideoDeviceInfo> g_identifiers;

// A copy of a device's text, cut to the identifier's size.
int32_t CopyName(const std::string& text, char** out) {
  // One byte is held back for the terminator, which comes from utAlloc's zero fill: a 600-byte
  // text is cut to 511 bytes in a 512-byte block.
  const size_t length = std::min(text.size(), static_cast<size_t>(kGeVideoDeviceNameSize - 1));
  void* block = nullptr;
  int32_t result = utAlloc(static_cast<uint32_t>(length + 1), &block);
  if (result != kGeNoError) return result;
  std::memcpy(block, text.data(), length);
  *out = static_cast<char*>(block);
  return kGeNoError;
}

}  // namespace

int32_t geEnumerateVideoDevices() {
  geFreeVideoDevices();
  std::vector<platform::VideoDeviceInfo> listed;
  platform::SurfaceResult r = platform::enumerate_video_devices(listed);
  if (r != platform::SurfaceResult::Ok) return geReportDirectXError("DirectDrawEnumerate: ", geDirectXResult(r));
  std::vector<platform::VideoDeviceInfo> usable;
  for (size_t i = 0; i < listed.size(); ++i) {
    std::unique_ptr<platform::VideoDevice> device;
    // The open takes the position in the platform's full list, so usable devices are gathered
    // separately: if only 0 and 2 of three open, they become entries 1 and 2.
    if (platform::VideoDevice::open(static_cast<int>(i), device) != platform::SurfaceResult::Ok) {
      geSetErrorText("Direct Draw installation may need updating");
      continue;
    }
    usable.push_back(listed[i]);
  }
  // The old list went at the start, so the count is 0 after this failure, without even the "GDI"
  // entry.
  if (usable.empty()) return kGeDirectXError;

  const auto count = static_cast<int32_t>(usable.size() + 1);
  void* block = nullptr;
  if (utAlloc(static_cast<uint32_t>(sizeof(VideoDeviceEntry) * count), &block) != kGeNoError) return kGeDirectXError;
  // Set before the entries are filled so that geFreeVideoDevices can clean up after a failure part
  // way. It relies on the zeroed block, where unfilled entries hold null pointers.
  g_devices = static_cast<VideoDeviceEntry*>(block);
  g_count = count;
  int32_t result = CopyName("GDI", &g_devices[0].name);
  if (result == kGeNoError) result = utAlloc(sizeof(geVideoMode), &block);
  if (result != kGeNoError) {
    geFreeVideoDevices();
    return kGeDirectXError;
  }
  g_devices[0].modes = static_cast<geVideoMode*>(block);
  g_devices[0].modeCount = 1;
  for (int32_t i = 1; i < count; ++i) {
    const platform::VideoDeviceInfo& info = usable[static_cast<size_t>(i - 1)];
    VideoDeviceEntry& entry = g_devices[i];
    const auto modes = static_cast<int32_t>(info.modes.size());
    // A device without modes still gets room for one, but its modeCount stays 0, so
    // geGetVideoDeviceMode refuses each index.
    if (CopyName(info.name, &entry.name) != kGeNoError ||
        utAlloc(static_cast<uint32_t>(sizeof(geVideoMode) * std::max(modes, 1)), &block) != kGeNoError) {
      geFreeVideoDevices();
      return kGeDirectXError;
    }
    entry.modes = static_cast<geVideoMode*>(block);
    entry.modeCount = modes;
    for (int32_t m = 0; m < modes; ++m) {
      const platform::DisplayMode& mode = info.modes[static_cast<size_t>(m)];
      // Height comes first: 640 wide by 480 high at 16 bits is stored as {480, 640, 16}.
      entry.modes[m] = geVideoMode{mode.height, mode.width, mode.bits_per_pixel};
    }
  }
  // `info` refers into `usable`, so the move waits until the loop is done.
  g_identifiers = std::move(usable);
  return kGeNoError;
}

int32_t geFreeVideoDevices() {
  for (int32_t i = 0; g_devices && i < g_count; ++i) {
    if (g_devices[i].name) utFree(g_devices[i].name);
    if (g_devices[i].modes) utFree(g_devices[i].modes);
  }
  if (g_devices) utFree(g_devices);
  g_devices = nullptr;
  g_count = 0;
  g_identifiers.clear();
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

int32_t geGetNumDisplayDevices() { return g_count > 0 ? g_count - 1 : 0; }
