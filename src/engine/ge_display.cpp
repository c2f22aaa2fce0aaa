/*
 * Runs the game's display: it opens the video devices, builds the primary and render surfaces for
 * window or full-screen mode, and drives the attached renderers through each frame. A frame goes
 * through geBeginDisplayFrame, drawing, geEndDisplayFrame and then geShowDisplay, which refuses to
 * run while the render surface is still locked. Changing size or mode releases the renderers'
 * surfaces, then the display's, and rebuilds them in the opposite order. The device in use is also
 * kept in a file-wide pointer, which the texture and palette functions need although they take no
 * display. Failures of the surface layer leave through GeDisplayFail, which records the call and
 * the result's name as error text.
 */
#include "engine/ge_display.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <vector>

#include "engine/ge_directx_errors.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_pixel_formats.h"
#include "engine/ge_video_devices.h"
#include "engine/ut_alloc.h"
#include "engine/ut_debug.h"
#include "platform/clock.h"

namespace {

using platform::SurfaceResult;

// Borrowed pointer to the device in use, owned by the display's primaryDevice or secondaryDevice.
// It has to follow every change of the display's current device and be cleared before those owners
// are destroyed, or the texture and palette functions would use a dead device.
platform::VideoDevice* g_current = nullptr;
// The texture surfaces handed out and not yet released.
std::set<std::shared_ptr<platform::Surface>>& texture_surfaces() {
  // The set is created on first use and not deleted, so no surface destructor runs from it during
  // static destruction at exit.
  static auto* surfaces = new std::set<std::shared_ptr<platform::Surface>>;
  return *surfaces;
}

// Sets the error text, appends the result's name and answers kGeDirectXError, so a failing path
// can return this call directly.
int32_t GeDisplayFail(const char* call, SurfaceResult result) { return geReportDirectXError(call, geDirectXResult(result)); }

// Elapsed time since a monotonic_us reading. The subtraction is done in 64-bit integers before the
// conversion to float, so a large clock value costs no precision: 2500 microseconds give 0.0025.
float Seconds(int64_t since_us) { return static_cast<float>(platform::monotonic_us() - since_us) / 1e6f; }

platform::Rect ToRect(const geDisplayRect& r) { return platform::Rect{r.left, r.top, r.right, r.bottom}; }

// The back ends attached to the display, Direct3D first.
template <typename Call>
int32_t ForEachBackEnd(geDisplay* d, Call call) {
  // Empty slots are skipped, and the first failure ends the walk, so a back end after the failing
  // one is not called.
  for (geDisplayBackEnd* b : d->backEnds)
    if (b) {
      int32_t result = call(b);
      if (result != kGeNoError) return result;
    }
  return kGeNoError;
}

// Must run while the display's own surfaces still exist, so callers put it before
// ReleaseDisplaySurfaces. They ignore its result, because the surfaces are going away either way.
int32_t ReleaseBackEndSurfaces(geDisplay* d) {
  return ForEachBackEnd(d, [](geDisplayBackEnd* b) { return b->ReleaseSurfaces(); });
}

// Second half of a rebuild: called once CreateDisplaySurfaces or CreateFullScreenSurfaces has
// succeeded, with the viewport of the mode now in force.
int32_t RecreateBackEndSurfaces(geDisplay* d, const geDisplayRect& viewport) {
  return ForEachBackEnd(d, [&viewport](geDisplayBackEnd* b) { return b->RecreateSurfaces(viewport); });
}

// Each mode keeps its own viewport, so returning from full screen finds the window's rectangle
// unchanged.
const geDisplayRect& CurrentViewport(const geDisplay* d) { return d->fullScreen ? d->fullViewport : d->windowViewport; }

// Can be called with some or all surfaces absent, which is why the creation functions use it to
// clean up after a partial failure. The lock is given back before the pointer is dropped, and
// renderLocked is cleared so that a new render surface does not appear locked. The gamma values
// and the background colour are kept.
void ReleaseDisplaySurfaces(geDisplay* d) {
  if (d->renderLocked && d->render) d->render->unlock();
  d->renderLocked = 0;
  d->render.reset();
  d->surface.palette.reset();
  d->surface.paletteSet = 0;
  d->primary.reset();
}

// The display palette of 8-bit screens: system colours 0-9 and 246-255 kept (flags 0x40), the
// others free for the game (flags 0x01). The layer has no system palette: entries start black.
int32_t MakeDisplayPalette(geDisplay* d) {
  // An existing palette is kept. ReleaseDisplaySurfaces drops it, so rebuilt surfaces get a fresh
  // one.
  if (d->surface.palette) return kGeNoError;
  auto palette = std::make_shared<platform::Palette>(256);
  std::vector<platform::PaletteEntry> entries(256);
  for (int i = 0; i < 256; ++i) {
    entries[static_cast<size_t>(i)].flags = (i < 10 || i >= 246) ? 0x40 : 0x01;
    // The display's own copy keeps the flags in the top byte: entry 5 is stored as 0x40000000 and
    // entry 100 as 0x01000000, with the colour bytes zero in both.
    d->surface.paletteEntries[i] = static_cast<uint32_t>(entries[static_cast<size_t>(i)].flags) << 24;
  }
  palette->set(0, 256, entries.data());
  d->surface.palette = palette;
  return kGeNoError;
}

// Reads (or, with `write`, applies) the gamma ramp; kGeUnimplemented without gamma hardware.
int32_t ReadOrApplyGamma(geDisplay* d, bool write) {
  // kGeUnimplemented here means "no gamma on this device". The mode-setting code lets it pass,
  // while geSetDisplayGamma hands it on to its caller.
  if (!d->current->has_gamma()) return kGeUnimplemented;
  platform::GammaRamp ramp;
  if (write) {
    ramp.red = d->gammaRed;
    ramp.green = d->gammaGreen;
    ramp.blue = d->gammaBlue;
    SurfaceResult r = d->current->set_gamma(ramp);
    // A device may report gamma and still refuse the call; that counts as missing hardware and
    // leaves no error text.
    if (r == SurfaceResult::Unsupported) return kGeUnimplemented;
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWGAMMACONTROL::SetGammaRamp: ", r);
    return kGeNoError;
  }
  // Reads into a local ramp first, so the display's stored ramp is replaced only when the read
  // succeeds.
  SurfaceResult r = d->current->get_gamma(ramp);
  if (r == SurfaceResult::Unsupported) return kGeUnimplemented;
  if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWGAMMACONTROL::GetGammaRamp: ", r);
  d->gammaRed = ramp.red;
  d->gammaGreen = ramp.green;
  d->gammaBlue = ramp.blue;
  return kGeNoError;
}

// What window and full-screen surfaces share after the render surface exists: the palette of an
// 8-bit screen, the gamma ramp and the render surface's pixel format.
int32_t FinishSurfaces(geDisplay* d) {
  // The primary's format decides, since it shows the screen's depth. Both surfaces get the same
  // palette object, so that an index means the same colour in the render surface and on the
  // screen.
  if (d->primary->format().palette_indexed) {
    MakeDisplayPalette(d);
    d->primary->set_palette(d->surface.palette);
    d->render->set_palette(d->surface.palette);
    d->surface.paletteSet = 1;
  }
  int32_t result = ReadOrApplyGamma(d, false);
  if (result != kGeNoError && result != kGeUnimplemented) return result;
  // This code is what geLockDisplaySurface reports to the software renderer and what background
  // colours are packed for, so it is taken from the surface actually created and not from the one
  // requested.
  d->pixelFormat = geGetSurfacePixelFormatCode(d->render->format());
  return kGeNoError;
}

// Declared ahead because CreateDisplaySurfaces hands over to it when the display is in full-screen
// mode.
int32_t CreateFullScreenSurfaces(geDisplay* d);

// The window-mode surfaces: the primary (the screen) and a render surface of the window's size.
int32_t CreateDisplaySurfaces(geDisplay* d) {
  if (d->fullScreen) return CreateFullScreenSurfaces(d);
  platform::SurfaceRequest request;
  request.role = platform::SurfaceRole::Primary;
  SurfaceResult r = d->current->create_surface(request, d->primary);
  if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAW::CreateSurface: ", r);

  platform::SurfaceRequest render;
  render.width = d->windowWidth;
  render.height = d->windowHeight;
  // Hardware rendering asks for video memory whatever the videoMemory flag says.
  render.placement = (d->hardware || d->videoMemory) ? platform::SurfaceRequest::Placement::Video
                                                     : platform::SurfaceRequest::Placement::System;
  r = d->current->create_surface(render, d->render);
  // The second attempt is limited to displays without hardware rendering; with it, a failed video
  // memory request is a failure. Because the flag is cleared, a later rebuild in window mode asks
  // for system memory straight away.
  if (r != SurfaceResult::Ok && d->videoMemory && !d->hardware) {
    // No room in video memory: the device chooses, and the request is dropped.
    render.placement = platform::SurfaceRequest::Placement::Any;
    r = d->current->create_surface(render, d->render);
    d->videoMemory = 0;
  }
  int32_t result = kGeNoError;
  if (r != SurfaceResult::Ok) {
    // Clears the new surface so that no leftover memory is shown before the first frame. The
    // assignment in the condition keeps the failing result for the message.
    result = GeDisplayFail("LPDIRECTDRAW::CreateSurface: ", r);
  } else if ((r = d->render->fill(nullptr, 0)) != SurfaceResult::Ok) {
    result = GeDisplayFail("LPDIRECTDRAW::Blt: ", r);
  } else {
    d->surface.width = d->render->width();
    d->surface.height = d->render->height();
    result = FinishSurfaces(d);
  }
  // Nothing half built survives: when any step after the primary fails, the primary and the render
  // surface are both dropped.
  if (result != kGeNoError) ReleaseDisplaySurfaces(d);
  return result;
}

// The full-screen surfaces: with hardware or video memory a flip chain (two back buffers with
// triple buffering, one when the device refuses two) whose back buffer is the render surface;
// otherwise a plain primary and a system-memory render surface of the mode's size.
int32_t CreateFullScreenSurfaces(geDisplay* d) {
  platform::SurfaceRequest request;
  request.role = platform::SurfaceRole::Primary;
  SurfaceResult r;
  int32_t result = kGeNoError;
  if (d->hardware || d->videoMemory) {
    // With triple buffering the first request is for two back buffers and the second for one.
    // tripleBuffering itself is not cleared, so the next mode change tries two again.
    request.back_buffers = d->tripleBuffering ? 2 : 1;
    r = d->current->create_surface(request, d->primary);
    if (r != SurfaceResult::Ok && d->tripleBuffering) {
      geSetErrorText("LPDIRECTDRAW::CreateSurface: ");
      request.back_buffers = 1;
      r = d->current->create_surface(request, d->primary);
    }
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAW::CreateSurface: ", r);
    // The render surface is the chain's back buffer and not a separate allocation, which is what
    // lets geShowDisplay present with a flip instead of a copy.
    r = d->primary->attached(platform::SurfaceRole::BackBuffer, d->render);
    if (r != SurfaceResult::Ok) result = GeDisplayFail("LPDIRECTDRAWSURFACE::GetAttachedSurface: ", r);
  } else {
    r = d->current->create_surface(request, d->primary);
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAW::CreateSurface: ", r);
    platform::SurfaceRequest render;
    render.width = d->fullWidth;
    render.height = d->fullHeight;
    r = d->current->create_surface(render, d->render);
    if (r != SurfaceResult::Ok) result = GeDisplayFail("LPDIRECTDRAW::CreateSurface: ", r);
  }
  if (result == kGeNoError) {
    // Clears both surfaces, the primary as well because it is the visible screen. The || stops at
    // the first failure, so r holds the result that is reported.
    if ((r = d->render->fill(nullptr, 0)) != SurfaceResult::Ok || (r = d->primary->fill(nullptr, 0)) != SurfaceResult::Ok)
      result = GeDisplayFail("LPDIRECTDRAW::Blit: ", r);
  }
  if (result == kGeNoError) {
    d->surface.width = d->render->width();
    d->surface.height = d->render->height();
    result = FinishSurfaces(d);
  }
  if (result != kGeNoError) ReleaseDisplaySurfaces(d);
  return result;
}

// Restores the display's surfaces when the primary was lost.
int32_t RestoreIfLost(geDisplay* d, const char* call) {
  // Without a primary there is nothing to restore and the answer is success, so the caller has to
  // test for the render surface itself, as geBeginDisplayFrame does.
  if (!d->primary || !d->primary->is_lost()) return kGeNoError;
  SurfaceResult r = d->current->restore_all();
  if (r != SurfaceResult::Ok) return GeDisplayFail(call, r);
  return kGeNoError;
}

}  // namespace

// Null when no display exists. The pointer is borrowed and changes when a mode switch moves to the
// other device.
platform::VideoDevice* geGetCurrentVideoDevice() { return g_current; }

// Builds the display in window mode and writes the output pointer only after every step has
// succeeded. The order is memory, devices, cooperation level, then surfaces, and each failure
// after the allocation leaves through discard.
int32_t geCreateDisplay(platform::WindowHandle window, geCamera* camera, int32_t deviceKind, int32_t fullScreen,
                        int32_t videoMemory, int32_t width, int32_t height, const geDisplayRect* viewport,
                        int32_t option, geDisplay** out) {
  (void)fullScreen;  // a display always starts in window mode
  if (!out || !viewport) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geDisplay), &block);
  if (result != kGeNoError) return result;
  auto* d = new (block) geDisplay;
  // Undoes everything so far and passes the code through. The object was built with placement new
  // in memory from utAlloc, so it needs an explicit destructor call and then utFree. g_current is
  // cleared first when it points at a device this destructor is about to close.
  auto discard = [d](int32_t code) {
    if (d->current && g_current == d->current) g_current = nullptr;
    d->~geDisplay();
    utFree(d);
    return code;
  };
  d->window = window;
  d->camera = camera;

  // The second device: the last one with an id of its own that opens.
  std::vector<platform::VideoDeviceInfo> devices;
  SurfaceResult r = platform::enumerate_video_devices(devices);
  if (r != SurfaceResult::Ok) return discard(GeDisplayFail("DirectDrawEnumerate: ", r));
  // Each probe closes its device again at the end of the pass, so what is kept is the index. Later
  // hits overwrite earlier ones: if entries 1 and 2 both have an id and open, secondaryIndex ends
  // as 2.
  for (size_t i = 0; i < devices.size(); ++i) {
    std::unique_ptr<platform::VideoDevice> probe;
    if (devices[i].has_id && platform::VideoDevice::open(static_cast<int>(i), probe) == SurfaceResult::Ok)
      d->secondaryIndex = static_cast<int32_t>(i);
  }
  r = platform::VideoDevice::open(-1, d->primaryDevice);
  if (r != SurfaceResult::Ok) {
    // The return value is dropped because the message box comes first; the error text is already
    // set, and kGeDirectXError is returned explicitly below.
    GeDisplayFail("DirectDrawCreate: ", r);
    utMessageBox("Could not access DirectDraw.  You need to have at least DirectX 5 installed.");
    return discard(kGeDirectXError);
  }
  // Opened once here and held until the display is destroyed. Without it, geSetDisplayFullScreen
  // refuses device index 1.
  if (geGetNumDisplayDevices() >= 2 && d->secondaryIndex >= 0) {
    r = platform::VideoDevice::open(d->secondaryIndex, d->secondaryDevice);
    if (r != SurfaceResult::Ok) return discard(GeDisplayFail("DirectDrawCreate: ", r));
  }
  d->fullWidth = 640;
  d->fullHeight = 480;
  d->fullDepth = 16;
  d->fullViewport = geDisplayRect{0, 0, 640, 480};
  d->fullScreenDevice = 0;
  // Set before the cooperation call so that the surface creation below has a device, and so that
  // discard knows which global pointer to clear.
  d->current = d->primaryDevice.get();
  g_current = d->current;
  d->deviceKind = deviceKind;
  // Starts at 0 whatever deviceKind was passed; the flag is derived from the kind later, in
  // geSetDisplayWindowed and geSetDisplayFullScreen.
  d->hardware = 0;
  d->videoMemory = videoMemory;
  r = d->current->set_cooperation(window, false);
  if (r != SurfaceResult::Ok) return discard(GeDisplayFail("LPDIRECTDRAW::SetCooperativeLevel: ", r));
  d->fullScreen = 0;
  d->windowWidth = width;
  d->windowHeight = height;
  d->windowViewport = *viewport;
  d->option = option;
  result = CreateDisplaySurfaces(d);
  if (result != kGeNoError) return discard(result);
  *out = d;
  return kGeNoError;
}

// Tears down from the users to the owner: renderer surfaces, display surfaces, screen mode, then
// the object with its devices. The renderers themselves are not deleted, and surfaces from
// geCreateTextureSurface stay in their set until geReleaseSurface is called.
int32_t geDestroyDisplay(geDisplay* display) {
  if (!display) return kGeNullPtrParam;
  ReleaseBackEndSurfaces(display);
  ReleaseDisplaySurfaces(display);
  if (display->current) display->current->restore_mode();
  g_current = nullptr;
  display->~geDisplay();
  utFree(display);
  return kGeNoError;
}

// The renderer's type is its slot number, 0 or 1, so there is room for one of each. The slot is
// filled after Attach has succeeded, so a failing renderer leaves it empty. Attaching does not
// select: geSelectDisplayRenderer must follow before frames can be drawn.
int32_t geAttachDisplayRenderer(geDisplayBackEnd* renderer, geDisplay* display) {
  if (!renderer || !display) return kGeNullPtrParam;
  const int32_t type = renderer->Type();
  if (type < 0 || type > 1) return kGeIndexOutOfRange;
  if (display->backEnds[type]) return kGeAlreadyInitialized;
  int32_t result = renderer->Attach(display);
  if (result != kGeNoError) return result;
  display->backEnds[type] = renderer;
  return kGeNoError;
}

// The slot is found by the renderer's type. If that type was selected, the selection is dropped,
// and geBeginDisplayFrame answers kGeNotInitialized until another renderer is selected.
int32_t geDetachDisplayRenderer(geDisplayBackEnd* renderer, geDisplay* display) {
  if (!renderer || !display) return kGeNullPtrParam;
  const int32_t type = renderer->Type();
  if (type < 0 || type > 1 || !display->backEnds[type]) return kGeNotInitialized;
  display->backEnds[type]->ReleaseSurfaces();
  display->backEnds[type] = nullptr;
  if (display->backEndSelected && display->selectedType == type) display->backEndSelected = 0;
  return kGeNoError;
}

// Keeps at most one renderer current: the old one is told to stop before the new one starts.
// Selecting the type that is already current does nothing, so neither side sees a repeated
// SetCurrent.
int32_t geSelectDisplayRenderer(geDisplay* display, geDisplayBackEnd* renderer) {
  if (!renderer || !display) return kGeNullPtrParam;
  const int32_t type = renderer->Type();
  if (type < 0 || type > 1 || !display->backEnds[type]) return kGeNotInitialized;
  if (display->backEndSelected && display->selectedType == type) return kGeNoError;
  if (display->backEndSelected) display->backEnds[display->selectedType]->SetCurrent(false);
  display->backEnds[type]->SetCurrent(true);
  display->backEndSelected = 1;
  display->selectedType = type;
  return kGeNoError;
}

// In full screen the surfaces keep the mode's size and only the viewport moves inside it. In
// window mode a changed size rebuilds the surfaces, while an unchanged one just passes the new
// viewport on.
int32_t geResizeDisplay(geDisplay* display, const geDisplayRect* viewport, int32_t width, int32_t height) {
  if (!display || !viewport) return kGeNullPtrParam;
  if (!display->backEndSelected) return kGeNotInitialized;
  const geDisplayRect& v = *viewport;
  if (display->fullScreen) {
    // The viewport must lie inside the mode, and the given size may not be smaller than it. In 640
    // by 480, a viewport with right at 641 or a width of 639 is refused before anything changes.
    if (v.left < 0 || v.top < 0 || v.right > display->fullWidth || v.bottom > display->fullHeight ||
        width < display->fullWidth || height < display->fullHeight)
      return kGeSizeOutOfRange;
    display->fullViewport = v;
    return ForEachBackEnd(display, [&v](geDisplayBackEnd* b) { return b->SetViewport(v); });
  }
  if (v.right > width || v.bottom > height) return kGeSizeOutOfRange;
  if (width != display->windowWidth || height != display->windowHeight) {
    ReleaseBackEndSurfaces(display);
    ReleaseDisplaySurfaces(display);
    display->windowWidth = width;
    display->windowHeight = height;
    display->windowViewport = v;
    // The new size must be stored before this call, which reads it for the render surface. If
    // creation fails the display is left without surfaces, and geBeginDisplayFrame and
    // geLockDisplaySurface answer kGeNotInitialized.
    int32_t result = CreateDisplaySurfaces(display);
    if (result != kGeNoError) return result;
    return RecreateBackEndSurfaces(display, v);
  }
  display->windowViewport = v;
  return ForEachBackEnd(display, [&v](geDisplayBackEnd* b) { return b->SetViewport(v); });
}

// Repeated calls are allowed: while renderLocked is set, the stored lock is described again and no
// second lock is taken. The matching unlock is in geEndDisplayFrame, or in ReleaseDisplaySurfaces
// when the surfaces go first.
int32_t geLockDisplaySurface(geDisplay* display, geDisplayFrame* out) {
  if (!display || !out) return kGeNullPtrParam;
  if (!display->render) return kGeNotInitialized;
  if (!display->renderLocked) {
    SurfaceResult r;
    // Repeats at once while the device is still drawing, so the call blocks the thread until the
    // surface is free or fails in another way.
    while ((r = display->render->lock(nullptr, display->renderLock, false)) == SurfaceResult::StillDrawing) {
    }
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Lock: ", r);
    display->renderLocked = 1;
  }
  const geDisplayRect& v = CurrentViewport(display);
  // The frame's size is that of the viewport, not of the surface: left 10 and right 330 give a
  // width of 320. Rows must be stepped by pitch, which belongs to the whole surface.
  out->width = v.right - v.left;
  out->height = v.bottom - v.top;
  out->pitch = display->renderLock.pitch;
  out->pixels = display->renderLock.bits;
  out->pixelFormat = display->pixelFormat;
  out->kind = 2;
  out->reserved = 0;
  // Kept because geBeginDisplayFrame hands the renderer a pointer to this copy, which outlives the
  // local frame of that call.
  display->frame = *out;
  return kGeNoError;
}

// Prepares one frame in a fixed order: restore lost surfaces, fill the background, lock if the
// renderer needs pixels, start the renderer, clear. The time is added when all of it succeeds, so
// failed frames do not count.
int32_t geBeginDisplayFrame(geDisplay* display, const geDisplayRect* rect, int32_t fill, int32_t clear) {
  if (!display) return kGeNullPtrParam;
  const int64_t start = platform::monotonic_us();
  if (!display->backEndSelected) return kGeNotInitialized;
  int32_t result = RestoreIfLost(display, "LPDIRECTDRAWSURFACE::RestoreAllSurfaces: ");
  if (result != kGeNoError) return result;
  if (!display->render) return kGeNotInitialized;
  // Done through the surface before the lock below, since DirectDraw refuses to blit to a locked
  // surface. Without a rectangle the whole render surface is filled.
  if (fill) {
    platform::Rect area = rect ? ToRect(*rect) : display->render->bounds();
    SurfaceResult r = display->render->fill(&area, display->surface.backgroundPacked);
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Blt: ", r);
  }
  geDisplayBackEnd* backEnd = display->backEnds[display->selectedType];
  // Type 0 draws through the device and gets no frame. Type 1 writes pixels itself, so the surface
  // is locked for it and stays locked until geEndDisplayFrame.
  if (display->selectedType == 0) {
    if ((result = backEnd->BeginFrame(nullptr)) != kGeNoError) return result;
  } else {
    geDisplayFrame frame{};
    if ((result = geLockDisplaySurface(display, &frame)) != kGeNoError) return result;
    if ((result = backEnd->BeginFrame(&display->frame)) != kGeNoError) return result;
  }
  if (clear && (result = backEnd->Clear(rect, 1, 1)) != kGeNoError) return result;
  display->beginClearTime += Seconds(start);
  return kGeNoError;
}

// The renderer finishes first, because a software renderer may still write to the locked pixels in
// EndFrame. renderLocked is cleared before the unlock result is tested, so a failed unlock is not
// tried again.
int32_t geEndDisplayFrame(geDisplay* display) {
  if (!display) return kGeNullPtrParam;
  if (!display->backEndSelected) return kGeNotInitialized;
  int32_t result = display->backEnds[display->selectedType]->EndFrame();
  if (result != kGeNoError) return result;
  if (display->renderLocked) {
    SurfaceResult r = display->render->unlock();
    display->renderLocked = 0;
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Unlock: ", r);
  }
  return kGeNoError;
}

int32_t geClearDisplay(geDisplay* display, const geDisplayRect* rect, int32_t first, int32_t second) {
  if (!display) return kGeNullPtrParam;
  const int64_t start = platform::monotonic_us();
  if (!display->backEndSelected) return kGeNotInitialized;
  if (!display->current) return kGeNullPtrParam;
  // A type 1 renderer clears memory directly, so it can do so only between geBeginDisplayFrame and
  // geEndDisplayFrame, while the pixels are mapped.
  if (display->selectedType == 1 && !display->renderLocked) return kGeNotInitialized;
  int32_t result = display->backEnds[display->selectedType]->Clear(rect, first, second);
  // Added to the same counter as geBeginDisplayFrame's time, also when the clear fails.
  display->beginClearTime += Seconds(start);
  return result;
}

// Presents the render surface in one of three ways: a pixel copy by the software renderer, a flip
// of the full-screen chain, or a blit to the primary. It must follow geEndDisplayFrame, since a
// locked render surface is refused.
int32_t geShowDisplay(geDisplay* display, const geDisplayRect* source, int32_t softwareCopy,
                      const geDisplayRect* second) {
  if (!display || !source) return kGeNullPtrParam;
  const int64_t start = platform::monotonic_us();
  if (display->renderLocked) return kGeNotInitialized;
  if (!display->primary || !display->render) return kGeNotInitialized;
  // The window's client area is the screen's origin: frames are shown in the window itself.
  const geDisplayRect destination = *source;
  SurfaceResult r;
  const char* failing = "LPDIRECTDRAWSURFACE::Flip/Blit/BltFast: ";
  // Needs a renderer in slot 1, but not a selected one; when the slot is empty the request falls
  // through to a flip or blit.
  if (softwareCopy && display->backEnds[1]) {
    platform::LockedPixels render, primary;
    if ((r = display->render->lock(nullptr, render, true)) != SurfaceResult::Ok)
      return GeDisplayFail("LPDIRECTDRAWSURFACE::Lock: ", r);
    if ((r = display->primary->lock(nullptr, primary, true)) != SurfaceResult::Ok) {
      // The render surface is already locked at this point and would stay locked if this path
      // returned without giving it back.
      display->render->unlock();
      return GeDisplayFail("LPDIRECTDRAWSURFACE::Lock: ", r);
    }
    int32_t result = display->backEnds[1]->CopyPixels(render.bits, render.pitch, *source, primary.bits, primary.pitch,
                                                      destination, second);
    // Both surfaces are unlocked before any result is looked at, so a failed copy or a failed
    // first unlock does not leave the other one locked.
    SurfaceResult first_unlock = display->render->unlock();
    SurfaceResult second_unlock = display->primary->unlock();
    if (first_unlock != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Unlock: ", first_unlock);
    if (second_unlock != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Unlock: ", second_unlock);
    if (result != kGeNoError) return result;
    r = SurfaceResult::Ok;
  } else if (display->fullScreen && (display->hardware || display->videoMemory)) {
    // This condition matches the one under which CreateFullScreenSurfaces builds a chain; without
    // back buffers there would be nothing to flip. A flip shows the whole buffer, so the source
    // rectangle is not used here.
    while ((r = display->primary->flip(false)) == SurfaceResult::StillDrawing) {
    }
  } else {
    platform::Rect from = ToRect(*source), to = ToRect(destination);
    platform::BlitOptions options;
    // With waiting off, a busy device answers StillDrawing and the loop repeats the blit until it
    // is accepted or fails.
    options.wait = false;
    while ((r = display->primary->blit(&to, *display->render, &from, options)) == SurfaceResult::StillDrawing) {
    }
  }
  if (r == SurfaceResult::Lost) {
    // The frame is lost with the surfaces; restoring them counts as shown.
    r = display->current->restore_all();
    if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::RestoreAllSurfaces: ", r);
  } else if (r != SurfaceResult::Ok) {
    return GeDisplayFail(failing, r);
  }
  display->presentTime += Seconds(start);
  return kGeNoError;
}

// Also used from window mode, to change the device kind or memory placement, and by
// geSetDisplayFullScreen as its way back after a failure. The surfaces are rebuilt in each case.
int32_t geSetDisplayWindowed(geDisplay* display, int32_t deviceKind, int32_t videoMemory) {
  if (!display) return kGeNullPtrParam;
  ReleaseBackEndSurfaces(display);
  // Leaving a flip chain needs nothing more: the layer's screen returns to the desktop below.
  ReleaseDisplaySurfaces(display);
  if (display->fullScreen) {
    display->fullScreen = 0;
    SurfaceResult r = display->current->set_cooperation(display->window, false);
    if (r != SurfaceResult::Ok) {
      // The device has not left full screen, so the flag goes back to match it and a later call
      // tries the switch again.
      display->fullScreen = 1;
      return GeDisplayFail("LPDIRECTDRAW::SetCooperativeLevel: ", r);
    }
    display->fullScreenDevice = 0;
    display->current = display->primaryDevice.get();
    g_current = display->current;
  }
  // Both flags are set before the surfaces are created, because CreateDisplaySurfaces chooses the
  // memory placement from them.
  display->hardware = deviceKind == 1;
  display->videoMemory = videoMemory;
  int32_t result = CreateDisplaySurfaces(display);
  if (result != kGeNoError) return result;
  if ((result = RecreateBackEndSurfaces(display, display->windowViewport)) != kGeNoError) return result;
  // Recorded last, so after a failure it still names the kind that last worked.
  display->deviceKind = deviceKind;
  return kGeNoError;
}

// Switches device if needed, enters full screen, sets the mode, then rebuilds the surfaces and the
// renderers. Bad device indexes are refused before anything is released; later failures go through
// back_to_window.
int32_t geSetDisplayFullScreen(geDisplay* display, int32_t deviceIndex, int32_t deviceKind, int32_t width,
                               int32_t height, int32_t depth, int32_t videoMemory, int32_t tripleBuffering) {
  if (!display) return kGeNullPtrParam;
  if (deviceIndex < 0 || deviceIndex >= geGetNumDisplayDevices() || (deviceIndex == 1 && !display->secondaryDevice))
    return kGeVideoDeviceOutOfRange;
  int32_t result = kGeNoError;
  // Returns to a plain window without hardware or video memory. The code of the original failure
  // is returned, and the outcome of the fallback itself is ignored.
  auto back_to_window = [display](int32_t code) {
    geSetDisplayWindowed(display, 0, 0);
    return code;
  };
  ReleaseBackEndSurfaces(display);
  ReleaseDisplaySurfaces(display);
  platform::VideoDevice* target = deviceIndex == 1 ? display->secondaryDevice.get() : display->primaryDevice.get();
  if (display->fullScreen && target != display->current) {
    // Leaving one device's full screen for the other's: the first goes back to the desktop.
    display->current->set_cooperation(display->window, false);
    display->fullScreen = 0;
  }
  display->current = target;
  g_current = target;
  // Skipped when the same device is already in full screen: a change of resolution then needs just
  // the new mode and new surfaces.
  if (!display->fullScreen) {
    SurfaceResult r = display->current->set_cooperation(display->window, true);
    if (r != SurfaceResult::Ok) {
      const char* call = "LPDIRECTDRAW::SetCooperativeLevel: ";
      result = GeDisplayFail(call, r);
      const char* text = nullptr;
      geGetErrorText(&text);
      utDebugPrintf("%s", text ? text : call);
      // Must be done here: fullScreen is still 0, so geSetDisplayWindowed skips its own return to
      // the primary device and would build the window's surfaces on the device that has just
      // refused.
      display->current = display->primaryDevice.get();
      g_current = display->current;
      return back_to_window(result);
    }
    display->fullScreen = 1;
  }
  utDebugPrintf("Setting display mode to %d by %d by %d\n", width, height, depth);
  SurfaceResult r = display->current->set_mode(platform::DisplayMode{width, height, depth});
  if (r != SurfaceResult::Ok) return back_to_window(GeDisplayFail("LPDIRECTDRAW::SetDisplayMode: ", r));
  // Stored once the mode is in force and before the surfaces are made, since
  // CreateFullScreenSurfaces reads the size and the flags from the display.
  display->fullWidth = width;
  display->fullHeight = height;
  display->fullDepth = depth;
  display->fullViewport = geDisplayRect{0, 0, width, height};
  display->fullScreenDevice = deviceIndex;
  display->hardware = deviceKind == 1;
  display->tripleBuffering = tripleBuffering;
  display->videoMemory = videoMemory;
  if ((result = CreateFullScreenSurfaces(display)) != kGeNoError) return back_to_window(result);
  if ((result = RecreateBackEndSurfaces(display, display->fullViewport)) != kGeNoError)
    return back_to_window(result);
  display->deviceKind = deviceKind;
  result = ReadOrApplyGamma(display, true);
  // A device without gamma hardware still gets its mode; a real gamma failure sends the display
  // back to the window.
  if (result != kGeNoError && result != kGeUnimplemented) return back_to_window(result);
  return kGeNoError;
}

// Keeps the colour in two forms: the floats as given, and a value packed for the render surface's
// pixel format, which the fill in geBeginDisplayFrame uses. With no renderer selected the answer
// is kGeNotInitialized, although the colour has been stored by then.
int32_t geSetDisplayBackgroundColor(geDisplay* display, float r, float g, float b) {
  if (!display) return kGeNullPtrParam;
  display->surface.backgroundRed = r;
  display->surface.backgroundGreen = g;
  display->surface.backgroundBlue = b;
  uint32_t packed = 0;
  int32_t result = gePackColorForPixelFormat(r, g, b, display->pixelFormat, &packed);
  if (result != kGeNoError) return result;
  display->surface.backgroundPacked = packed;
  if (!display->backEndSelected) return kGeNotInitialized;
  return ForEachBackEnd(display, [=](geDisplayBackEnd* e) { return e->SetBackgroundColor(r, g, b, packed); });
}

// Changes part of the ramp and sends the whole ramp to the device. Entries are triples of red,
// green and blue, so the array must hold three floats for each of the count entries.
int32_t geSetDisplayGamma(geDisplay* display, int32_t first, int32_t count, const float* entries, int32_t reserved) {
  if (!display || !entries) return kGeNullPtrParam;
  if (reserved) return kGeUnimplemented;
  if (!display->primary) return kGeNotInitialized;
  // The ramp has 256 entries: a range past them is refused, never written.
  if (first < 0 || count < 0 || first > 256 - count) return kGeIndexOutOfRange;
  // Reduces a level to 8 bits and puts it in the high byte of the 16-bit ramp value: 0.5 scales to
  // 127.5, is cut to 127 and becomes 32512. Values outside 0 to 1 are clamped, so the largest
  // result is 255 * 256 = 65280, which fits.
  auto level = [](float c) {
    const float scaled = std::trunc(c * 255.0f);
    return static_cast<uint16_t>(static_cast<int>(std::clamp(scaled, 0.0f, 255.0f)) * 256);
  };
  for (int32_t i = 0; i < count; ++i) {
    display->gammaRed[static_cast<size_t>(first + i)] = level(entries[3 * i]);
    display->gammaGreen[static_cast<size_t>(first + i)] = level(entries[3 * i + 1]);
    display->gammaBlue[static_cast<size_t>(first + i)] = level(entries[3 * i + 2]);
  }
  return ReadOrApplyGamma(display, true);
}

// The display keeps ownership. The pointer goes stale when the surfaces are rebuilt by a resize or
// a mode change, so it has to be fetched again after those.
int32_t geGetDisplaySurface(geDisplay* display, platform::Surface** out) {
  if (!display || !out) return kGeNullPtrParam;
  if (!display->primary) return kGeNotInitialized;
  *out = display->render.get();
  return kGeNoError;
}

int32_t geGetDisplayPixelFormat(geDisplay* display, int32_t* out) {
  if (!display || !out) return kGeNullPtrParam;
  *out = display->pixelFormat;
  return kGeNoError;
}

int32_t geGetDisplayVideoMemory(geDisplay* display, uint32_t* video, uint32_t* texture, uint32_t* localTexture) {
  if (!display || !video || !texture || !localTexture) return kGeNullPtrParam;
  if (!display->current) return kGeDirectXError;
  size_t free_bytes = 0;
  SurfaceResult r = display->current->free_video_memory(free_bytes);
  if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAW::GetAvailableVidMem: ", r);
  // The outputs are 32 bits wide, so a larger amount is capped: 6 GiB free is reported as
  // 4294967295 instead of wrapping round to 2 GiB. All three outputs get this one number.
  const auto bytes = static_cast<uint32_t>(std::min<size_t>(free_bytes, UINT32_MAX));
  *video = *texture = *localTexture = bytes;
  return kGeNoError;
}

int32_t geResetDisplayCounters(geDisplay* display) {
  if (!display) return kGeNullPtrParam;
  display->beginClearTime = 0;
  return kGeNoError;
}

// Writes elements 23 and 24, so the array needs at least 25 floats. Reading restarts the present
// time, while the begin and clear time keeps adding up until geResetDisplayCounters.
int32_t geGetDisplayCounters(geDisplay* display, float* statistics) {
  if (!display || !statistics) return kGeNullPtrParam;
  statistics[23] = display->presentTime;
  statistics[24] = display->beginClearTime;
  display->presentTime = 0;
  return kGeNoError;
}

// Creates the surface on the current device and hands out a bare pointer. The set holds the owning
// reference, so the pointer stays valid until it is given to geReleaseSurface.
int32_t geCreateTextureSurface(const geTextureSurfaceDesc* desc, platform::Surface** out) {
  if (!g_current) return kGeNotInitialized;
  if (!desc || !out) return kGeNullPtrParam;
  platform::SurfaceRequest request;
  request.role = desc->texture ? platform::SurfaceRole::Texture : platform::SurfaceRole::Offscreen;
  request.width = desc->width;
  request.height = desc->height;
  if (!geGetPixelFormatOfCode(desc->pixelFormat, &request.format)) return kGeUnimplemented;
  // Kind 3 asks for video memory and kind 2 for managed memory; any other value falls back to
  // system memory.
  request.placement = desc->memoryKind == 3   ? platform::SurfaceRequest::Placement::Video
                      : desc->memoryKind == 2 ? platform::SurfaceRequest::Placement::Managed
                                              : platform::SurfaceRequest::Placement::System;
  // A negative level count becomes 0, and surfaces that are not textures get 0 whatever the
  // description says.
  request.mip_levels = desc->texture ? std::max(desc->levelCount, 0) : 0;
  std::shared_ptr<platform::Surface> surface;
  SurfaceResult r = g_current->create_surface(request, surface);
  if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAW::CreateSurface: ", r);
  *out = surface.get();
  // The bare pointer has to be taken before this move, which leaves the local reference empty.
  texture_surfaces().insert(std::move(surface));
  return kGeNoError;
}

int32_t geReleaseSurface(platform::Surface* surface) {
  if (!surface) return kGeNullPtrParam;
  auto& all = texture_surfaces();
  // The set is ordered by shared pointer and the caller has a bare one, so this is a linear
  // search. A surface not in the set, such as the display's render surface, is left alone and the
  // answer is still kGeNoError. No current device is needed, so textures can be released after the
  // display is gone.
  auto it = std::find_if(all.begin(), all.end(), [surface](const auto& s) { return s.get() == surface; });
  if (it != all.end()) all.erase(it);
  return kGeNoError;
}

// The accepted sizes are those of 1, 2, 4 and 8 bit indexes. The caller owns the holder and must
// return it to geReleasePaletteHolder.
int32_t geCreateDirectDrawPalette(int32_t entries, gePaletteHolder** out) {
  if (!g_current) return kGeNotInitialized;
  if (!out) return kGeNullPtrParam;
  if (entries != 2 && entries != 4 && entries != 16 && entries != 256) return kGeUnimplemented;
  auto palette = std::make_shared<platform::Palette>(entries);
  std::vector<platform::PaletteEntry> black(static_cast<size_t>(entries));
  for (auto& e : black) e.flags = 0x40;
  palette->set(0, entries, black.data());
  void* block = nullptr;
  // If this allocation fails, the palette made above is freed by its local shared pointer on
  // return.
  int32_t result = utAlloc(sizeof(gePaletteHolder), &block);
  if (result != kGeNoError) return result;
  *out = new (block) gePaletteHolder{std::move(palette)};
  return kGeNoError;
}

int32_t geSetDirectDrawPaletteEntries(int32_t first, int32_t count, const float* entries, gePaletteHolder* holder) {
  if (!g_current) return kGeNotInitialized;
  if (!entries || !holder || !holder->palette) return kGeNullPtrParam;
  // Subtracting the count instead of adding it to first avoids integer overflow. For 16 entries,
  // first 10 with count 6 is accepted and with count 7 refused.
  if (first < 0 || count < 0 || first > holder->palette->size() - count) return kGeIndexOutOfRange;
  auto channel = [](float c) { return static_cast<uint8_t>(geColorByte(c)); };
  // All entries are converted into a temporary list and set in one call. Colours are float
  // triples, so entry 2 comes from elements 6, 7 and 8.
  std::vector<platform::PaletteEntry> converted(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    converted[static_cast<size_t>(i)] =
        platform::PaletteEntry{channel(entries[3 * i]), channel(entries[3 * i + 1]), channel(entries[3 * i + 2]), 0};
  holder->palette->set(first, count, converted.data());
  return kGeNoError;
}

int32_t geSetSurfacePalette(platform::Surface* surface, gePaletteHolder* holder) {
  if (!g_current) return kGeNotInitialized;
  if (!surface || !holder) return kGeNullPtrParam;
  // Passes the holder's own palette object and not a copy of its colours.
  surface->set_palette(holder->palette);
  return kGeNoError;
}

// Counterpart of the placement new in geCreateDirectDrawPalette: destructor first, then the
// memory. This drops the holder's share of the palette, which lives on if something else still
// shares it.
int32_t geReleasePaletteHolder(gePaletteHolder* holder) {
  if (!holder) return kGeNullPtrParam;
  holder->~gePaletteHolder();
  utFree(holder);
  return kGeNoError;
}

// Unlike geLockDisplaySurface this does not repeat while the device is drawing: StillDrawing comes
// back as kGeDirectXError with "DDERR_WASSTILLDRAWING" in the text, and the caller decides whether
// to try again. The outputs are written on success only.
int32_t geLockSurface(platform::Surface* surface, uint8_t** pixels, int32_t* pitch) {
  if (!g_current) return kGeNotInitialized;
  if (!surface || !pixels || !pitch) return kGeNullPtrParam;
  platform::LockedPixels locked;
  SurfaceResult r = surface->lock(nullptr, locked, false);
  if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Lock: ", r);
  *pixels = locked.bits;
  *pitch = locked.pitch;
  return kGeNoError;
}

// Ends a lock taken by geLockSurface; the pixel pointer from that call must not be used
// afterwards. It does not touch renderLocked, so the display's own frame lock has to be ended by
// geEndDisplayFrame instead.
int32_t geUnlockSurface(platform::Surface* surface) {
  if (!g_current) return kGeNotInitialized;
  if (!surface) return kGeNullPtrParam;
  SurfaceResult r = surface->unlock();
  if (r != SurfaceResult::Ok) return GeDisplayFail("LPDIRECTDRAWSURFACE::Unlock: ", r);
  return kGeNoError;
}
