#pragma once
// The display each camera owns: the video device (and a second one for full screen on it), the
// primary surface the player sees and the render surface the back ends draw into, the palette of
// 8-bit screens, the gamma ramp, window mode and full-screen display modes, the frame's begin,
// clear, end and show, lost surfaces, and the timers of the statistics overlay. Also the thin
// surface and palette services texture images use. Every failing device call sets the message
// text to the call ("LPDIRECTDRAWSURFACE::Lock: "), appends the failure's name and answers
// kGeDirectXError.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/surface.h"
#include "platform/video_device.h"
#include "platform/window.h"

struct geCamera;
struct geDisplay;

struct geDisplayRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The software frame: what the software back end draws into while the render surface is locked.
struct geDisplayFrame {
  int32_t width;   // of the current mode's viewport
  int32_t height;
  int32_t pitch;
  uint8_t* pixels;
  int32_t pixelFormat;
  int32_t kind;  // 2
  int32_t reserved;
  int32_t backEnd[4];  // the back end's own
};

// What the display hands the software back end: the render size, the palette entries of an
// 8-bit screen and the background colour.
struct geDisplaySurfaceRecord {
  int32_t reserved[2];
  int32_t width;
  int32_t height;
  uint32_t paletteEntries[256];  // red, green, blue, flags bytes
  std::shared_ptr<platform::Palette> palette;
  int32_t paletteSet;
  float backgroundRed;
  float backgroundGreen;
  float backgroundBlue;
  uint32_t backgroundPacked;
};

// A drawing back end as the display sees it (0 Direct3D, 1 software); the renderers implement it.
class geDisplayBackEnd {
 public:
  explicit geDisplayBackEnd(int32_t type) : type_(type) {}
  virtual ~geDisplayBackEnd() = default;
  int32_t Type() const { return type_; }

  // The display hands over its camera and surfaces (read them through the display's getters).
  virtual int32_t Attach(geDisplay* display) = 0;
  virtual int32_t ReleaseSurfaces() = 0;
  virtual int32_t RecreateSurfaces(const geDisplayRect& viewport) = 0;
  virtual int32_t SetViewport(const geDisplayRect& viewport) = 0;
  virtual int32_t SetCurrent(bool current) = 0;
  // Software: `frame` is the locked render surface; Direct3D: null.
  virtual int32_t BeginFrame(const geDisplayFrame* frame) = 0;
  virtual int32_t EndFrame() = 0;
  virtual int32_t Clear(const geDisplayRect* rect, int32_t first, int32_t second) = 0;
  virtual int32_t SetBackgroundColor(float r, float g, float b, uint32_t packed) = 0;
  // Software only: copies the rendered pixels to the primary's.
  virtual int32_t CopyPixels(const uint8_t* /*render*/, int32_t /*renderPitch*/, const geDisplayRect& /*source*/,
                             uint8_t* /*primary*/, int32_t /*primaryPitch*/, const geDisplayRect& /*destination*/,
                             const geDisplayRect* /*second*/) {
    return 0;
  }

 private:
  int32_t type_;
};

struct geDisplay {
  std::unique_ptr<platform::VideoDevice> primaryDevice;
  std::unique_ptr<platform::VideoDevice> secondaryDevice;  // only with two devices or more
  platform::VideoDevice* current = nullptr;
  std::shared_ptr<platform::Surface> primary;
  platform::WindowHandle window = nullptr;
  geCamera* camera = nullptr;
  std::shared_ptr<platform::Surface> render;
  int32_t renderLocked = 0;
  platform::LockedPixels renderLock{};
  geDisplaySurfaceRecord surface{};
  int32_t pixelFormat = 0;
  geDisplayRect windowViewport{};
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  geDisplayRect fullViewport{};
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  int32_t fullDepth = 0;
  geDisplayBackEnd* backEnds[2] = {nullptr, nullptr};
  int32_t backEndSelected = 0;
  int32_t selectedType = 0;
  int32_t hardware = 0;
  int32_t deviceKind = 0;  // 0 Ramp, 1 hardware, 2 RGB, 3 MMX
  int32_t videoMemory = 0;
  int32_t tripleBuffering = 0;
  int32_t option = 0;
  int32_t fullScreen = 0;
  int32_t fullScreenDevice = 0;  // 0 primary, 1 secondary
  int32_t secondaryIndex = -1;   // in the layer's device list
  geDisplayFrame frame{};
  std::array<uint16_t, 256> gammaRed{};
  std::array<uint16_t, 256> gammaGreen{};
  std::array<uint16_t, 256> gammaBlue{};
  float beginClearTime = 0;
  float presentTime = 0;
};

int32_t geCreateDisplay(platform::WindowHandle window, geCamera* camera, int32_t deviceKind, int32_t fullScreen,
                        int32_t videoMemory, int32_t width, int32_t height, const geDisplayRect* viewport,
                        int32_t option, geDisplay** out);
int32_t geDestroyDisplay(geDisplay* display);

int32_t geAttachDisplayRenderer(geDisplayBackEnd* renderer, geDisplay* display);
int32_t geDetachDisplayRenderer(geDisplayBackEnd* renderer, geDisplay* display);
int32_t geSelectDisplayRenderer(geDisplay* display, geDisplayBackEnd* renderer);

int32_t geResizeDisplay(geDisplay* display, const geDisplayRect* viewport, int32_t width, int32_t height);

int32_t geBeginDisplayFrame(geDisplay* display, const geDisplayRect* rect, int32_t fill, int32_t clear);
int32_t geEndDisplayFrame(geDisplay* display);
int32_t geClearDisplay(geDisplay* display, const geDisplayRect* rect, int32_t first, int32_t second);
int32_t geShowDisplay(geDisplay* display, const geDisplayRect* source, int32_t softwareCopy,
                      const geDisplayRect* second);

int32_t geSetDisplayWindowed(geDisplay* display, int32_t deviceKind, int32_t videoMemory);
int32_t geSetDisplayFullScreen(geDisplay* display, int32_t deviceIndex, int32_t deviceKind, int32_t width,
                               int32_t height, int32_t depth, int32_t videoMemory, int32_t tripleBuffering);

int32_t geSetDisplayBackgroundColor(geDisplay* display, float r, float g, float b);
// `entries` holds count red, green, blue float triples for the ramp from `first` on.
int32_t geSetDisplayGamma(geDisplay* display, int32_t first, int32_t count, const float* entries, int32_t reserved);

int32_t geGetDisplaySurface(geDisplay* display, platform::Surface** out);
int32_t geGetDisplayPixelFormat(geDisplay* display, int32_t* out);
int32_t geLockDisplaySurface(geDisplay* display, geDisplayFrame* out);
int32_t geGetDisplayVideoMemory(geDisplay* display, uint32_t* video, uint32_t* texture, uint32_t* localTexture);

int32_t geResetDisplayCounters(geDisplay* display);
// Statistics words 23 (present time) and 24 (begin and clear time); the present time restarts.
int32_t geGetDisplayCounters(geDisplay* display, float* statistics);

// The engine-wide current device: the device of the display's current mode; null while no display
// exists.
platform::VideoDevice* geGetCurrentVideoDevice();

// Texture surfaces, palettes and locks.
struct geTextureSurfaceDesc {
  int32_t width;
  int32_t height;
  int32_t pixelFormat;  // 1..8
  int32_t memoryKind;   // 0, 1 system memory, 2 managed, 3 local video memory
  int32_t texture;      // made as a texture (may carry mip levels)
  int32_t levelCount;   // further mip levels
};
// The surface is the caller's until geReleaseSurface.
int32_t geCreateTextureSurface(const geTextureSurfaceDesc* desc, platform::Surface** out);
int32_t geReleaseSurface(platform::Surface* surface);

struct gePaletteHolder {
  std::shared_ptr<platform::Palette> palette;
};
int32_t geCreateDirectDrawPalette(int32_t entries, gePaletteHolder** out);
int32_t geSetDirectDrawPaletteEntries(int32_t first, int32_t count, const float* entries, gePaletteHolder* holder);
int32_t geSetSurfacePalette(platform::Surface* surface, gePaletteHolder* holder);
int32_t geReleasePaletteHolder(gePaletteHolder* holder);
int32_t geLockSurface(platform::Surface* surface, uint8_t** pixels, int32_t* pitch);
int32_t geUnlockSurface(platform::Surface* surface);
