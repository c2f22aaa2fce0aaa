#pragma once
// The list of video devices and their display modes, built at initialisation. Entry 0 is the
// fixed "GDI" entry with one mode of zeros (the desktop in window mode); the display devices
// follow it in the order the platform lists them, each with its description and every mode it
// lists.
#include <cstdint>

struct geVideoMode {
  int32_t height;
  int32_t width;
  int32_t bitsPerPixel;
};

// Device names are cut to this many bytes, terminator included (a device identifier's size).
constexpr int32_t kGeVideoDeviceNameSize = 512;

// kGeDirectXError when the devices cannot be listed or there is none.
int32_t geEnumerateVideoDevices();
int32_t geFreeVideoDevices();
int32_t geGetNumVideoDevices(int32_t* count);
int32_t geGetVideoDevice(int32_t index, const char** name);
int32_t geGetVideoDeviceNumModes(int32_t index, int32_t* count);
int32_t geGetVideoDeviceMode(int32_t device, int32_t mode, geVideoMode* out);

// The number of display devices behind the list (its count less the "GDI" entry).
int32_t geGetNumDisplayDevices();
