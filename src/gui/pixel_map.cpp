/*
 * Keeps pictures as surfaces whose real size follows a scale factor while their nominal size stays
 * fixed. WriteRows converts rows between the pixel kinds and stores them between AcquireLock and
 * ReleaseLock. NewPixelMap and NewImagePixelMap make maps in the format of the map they are called
 * on; registered maps stand in a list that RescaleAll walks, and Rescale replaces a map's surface,
 * using Resample where pixels must be scaled or converted. Replacing a surface ends its lock and
 * takes a new one while the lock count is above 0, so pixel pointers do not outlive it. Global
 * tallies follow the surfaces that maps own.
 */
#include "gui/pixel_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ge_directx_errors.h"
#include "engine/ge_display.h"
#include "engine/ge_errors.h"
#include "engine/ut_debug.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "platform/video_device.h"

namespace {

// The list is built on first use, so a map registered during static initialisation finds it ready.
ILIST& RescaleList() {
  static ILIST list;
  return list;
}
int32_t g_registered = 0;
int64_t g_surface_count = 0;
int64_t g_surface_bytes = 0;
platform::VideoDevice* g_device = nullptr;

// The largest surface side and size made here: far beyond any screen, small enough that no size
// computed from them overflows.
constexpr int32_t kMaxSide = 16384;
// The limit is 268435456 bytes: a 32-bit surface of 8192 by 8192 just meets it, while 16384 by
// 16384 passes the side test and fails here.
constexpr int64_t kMaxBytes = int64_t{1} << 28;

// The size is worked out from the description, without the pitch, so that adding and removing the
// same surface change the tally by equal amounts.
int64_t SurfaceBytesOf(const PIXEL_MAP_DESC& d) {
  return static_cast<int64_t>(d.format.bits_per_pixel / 8) * d.width * d.height;
}

bool SizeIsUsable(int32_t width, int32_t height, const platform::PixelFormat& format) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  return static_cast<int64_t>(format.bytes_per_pixel()) * width * height <= kMaxBytes;
}

platform::PixelFormat FormatOfKind(int32_t kind) {
  switch (kind) {
    case 2: return platform::kRgb555;
    case 3: return platform::kRgb565;
    case 4: return platform::kArgb4444;
    case 5: return platform::kRgb888;
    case 6: return platform::kXrgb8888;
    default: return platform::PixelFormat{};
  }
}

// The colour key is not a property of the surface here and stays at its default. Whoever replaces
// a description with this result has to put the key back, as Rescale does.
PIXEL_MAP_DESC DescOf(const platform::Surface& s) {
  PIXEL_MAP_DESC d;
  d.width = s.width();
  d.height = s.height();
  d.format = s.format();
  return d;
}

// A device set through SetVideoDevice takes precedence; setting null returns to the engine's
// current one.
platform::VideoDevice* Device() { return g_device ? g_device : geGetCurrentVideoDevice(); }

// A surface of the size and format: on the device in video memory when `video` and the device
// has room, else in system memory.
platform::SurfaceResult MakeSurface(int32_t width, int32_t height, const platform::PixelFormat& format, bool video,
                                    std::shared_ptr<platform::Surface>& out) {
  out.reset();
  if (!SizeIsUsable(width, height, format) || !platform::format_is_usable(format))
    return platform::SurfaceResult::InvalidParams;
  platform::VideoDevice* device = Device();
  // With no device at all, a plain surface object is made directly, so maps can also be used
  // before a screen exists.
  if (!device) {
    out = std::make_shared<platform::Surface>(width, height, format);
    return platform::SurfaceResult::Ok;
  }
  platform::SurfaceRequest request;
  request.role = platform::SurfaceRole::Offscreen;
  request.width = width;
  request.height = height;
  request.format = format;
  request.placement = video ? platform::SurfaceRequest::Placement::Video : platform::SurfaceRequest::Placement::System;
  platform::SurfaceResult r = device->create_surface(request, out);
  // Video memory is a preference, not a demand: any failure there leads to one more try in system
  // memory.
  if (r != platform::SurfaceResult::Ok && video) {
    request.placement = platform::SurfaceRequest::Placement::System;
    r = device->create_surface(request, out);
  }
  if (r != platform::SurfaceResult::Ok) out.reset();
  return r;
}

// A 0xRRGGBB key as a pixel value of the format: 16-bit keys are packed, others kept.
uint32_t PackKey(uint32_t key, const platform::PixelFormat& format) {
  // The key 0xFF00FF becomes 0xF81F in a 565 format. At 24 and 32 bits 0xRRGGBB already has the
  // layout that Pack gives, so it passes unchanged.
  if (format.bits_per_pixel != 16) return key;
  PIXEL_RGBA c{(key >> 16) & 0xff, (key >> 8) & 0xff, key & 0xff, 0};
  return PackPixel(format.red_mask == 0xF800 ? 3 : 2, c);
}

// Locks a surface, restoring it once when it is lost.
platform::SurfaceResult LockRestoring(platform::Surface& s, platform::LockedPixels& out) {
  // A surface that is lost again after the one restore is reported to the caller, which keeps this
  // from looping.
  platform::SurfaceResult r = s.lock(nullptr, out);
  if (r == platform::SurfaceResult::Lost) {
    r = s.restore();
    if (r == platform::SurfaceResult::Ok) r = s.lock(nullptr, out);
  }
  return r;
}

struct DirectDrawText {
  uint32_t result;
  const char* description;
};
// The descriptions of the results the surface layer gives, as DirectDraw documents them.
const DirectDrawText kDescriptions[] = {
    {kDdOk, "The request completed successfully."},
    {kDdErrInvalidParams, "One or more of the parameters passed to the method are incorrect."},
    {kDdErrInvalidRect, "The provided rectangle was invalid."},
    {kDdErrSurfaceBusy, "Access to the surface is refused because the surface is locked by another thread."},
    {kDdErrNotLocked, "An attempt was made to unlock a surface that was not locked."},
    {kDdErrSurfaceLost,
     "Access to the surface is refused because the surface memory is gone. Call the Restore method on this surface "
     "to restore the memory associated with it."},
    {kDdErrWasStillDrawing,
     "The previous blit operation that is transferring information to or from this surface is incomplete."},
    {kDdErrOutOfVideoMemory, "DirectDraw does not have enough display memory to perform the operation."},
    {kDdErrOutOfMemory, "DirectDraw does not have enough memory to perform the operation."},
    {kDdErrNotFound, "The requested item was not found."},
    {kDdErrNotFlippable, "An attempt has been made to flip a surface that cannot be flipped."},
    {kDdErrUnsupported, "The operation is not supported."},
    {kDdErrInvalidMode, "DirectDraw does not support the requested mode."},
    {kDdErrNoExclusiveMode,
     "The operation requires the application to have exclusive mode, but the application does not have exclusive "
     "mode."},
    {kDdErrSurfaceAlreadyAttached,
     "An attempt was made to attach a surface to another surface to which it is already attached."},
    {kDdErrPrimarySurfaceAlreadyExists, "This process has already created a primary surface."},
    {kDdErrGeneric, "There is an undefined error condition."},
};

}  // namespace

// The 16-bit kinds are told apart by the green mask alone: 0x3E0 is 555, 0xF0 is 4444, and
// anything else counts as 565. An unknown depth keeps the kind the caller had.
int32_t PixelKindOf(const platform::PixelFormat& format, int32_t previous) {
  switch (format.bits_per_pixel) {
    case 0:
    case 8: return 1;
    case 16:
      if (format.green_mask == 0x3E0) return 2;
      if (format.green_mask == 0xF0) return 4;
      return 3;
    case 24: return 5;
    case 32: return 6;
    default: return previous;
  }
}

// An answer of 0 means that the kind has no pixels to step over; WriteRows stops on it.
int32_t PixelKindBytes(int32_t kind) {
  static constexpr int32_t kBytes[] = {0, 1, 2, 2, 2, 3, 4};
  return kind >= 0 && kind <= 6 ? kBytes[kind] : 0;
}

namespace {

// Channels are widened by shifting, so the low bits stay 0 and a full 5-bit channel of 31 becomes
// 248, not 255. Pack drops those same bits, which makes unpacking and repacking a 16-bit pixel in
// its own kind exact.
inline PIXEL_RGBA Unpack(int32_t kind, const uint8_t* p) {
  PIXEL_RGBA c;
  const uint32_t v16 = static_cast<uint32_t>(p[0] | (p[1] << 8));
  switch (kind) {
    case 1: c.red = c.green = c.blue = p[0]; break;
    case 2:
      c.red = ((v16 >> 10) & 31) << 3;
      c.green = ((v16 >> 5) & 31) << 3;
      c.blue = (v16 & 31) << 3;
      break;
    case 3:
      c.red = ((v16 >> 11) & 31) << 3;
      c.green = ((v16 >> 5) & 63) << 2;
      c.blue = (v16 & 31) << 3;
      break;
    case 4:
      c.alpha = ((v16 >> 12) & 15) << 4;
      c.red = ((v16 >> 8) & 15) << 4;
      c.green = ((v16 >> 4) & 15) << 4;
      c.blue = (v16 & 15) << 4;
      break;
    case 5:
    case 6:
      c.blue = p[0];
      c.green = p[1];
      c.red = p[2];
      c.alpha = kind == 6 ? p[3] : 0;
      break;
    default: break;
  }
  return c;
}

// Each channel is cut down, not rounded: in kind 3, red 255 gives 31 and so does red 248. Kind 1
// has no packed form and gives 0, which is why the converter tables start at 2.
inline uint32_t Pack(int32_t kind, const PIXEL_RGBA& c) {
  switch (kind) {
    case 2: return ((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3);
    case 3: return ((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3);
    case 4: return ((c.alpha >> 4) << 12) | ((c.red >> 4) << 8) | ((c.green >> 4) << 4) | (c.blue >> 4);
    case 5: return (c.red << 16) | (c.green << 8) | c.blue;
    case 6: return (c.alpha << 24) | (c.red << 16) | (c.green << 8) | c.blue;
    default: return 0;
  }
}

// The lowest byte goes first, the order Unpack reads: 0xF81F is stored as 1F, then F8. Writing
// byte by byte also puts no alignment demand on the 3-byte kind.
inline void Store(int32_t kind, uint8_t* p, uint32_t value) {
  const int32_t bytes = kind == 1 ? 1 : kind <= 4 ? 2 : kind == 5 ? 3 : kind == 6 ? 4 : 0;
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One row of `width` pixels from source kind S to destination kind D, the kinds fixed so that
// the unpacking and packing fold into a few shifts per pixel.
template <int32_t S, int32_t D>
void ConvertRow(const uint8_t* from, uint8_t* to, int32_t width) {
  constexpr int32_t kFrom = S == 1 ? 1 : S <= 4 ? 2 : S == 5 ? 3 : 4;
  constexpr int32_t kTo = D == 1 ? 1 : D <= 4 ? 2 : D == 5 ? 3 : 4;
  for (int32_t x = 0; x < width; ++x, from += kFrom, to += kTo) Store(D, to, Pack(D, Unpack(S, from)));
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int32_t);

// One row of palette indices to destination kind D.
template <int32_t D>
void ConvertIndexedRow(const uint8_t* from, uint8_t* to, int32_t width, const uint8_t* palette, bool four) {
  constexpr int32_t kTo = D == 1 ? 1 : D <= 4 ? 2 : D == 5 ? 3 : 4;
  const size_t stride = four ? 4 : 3;
  for (int32_t x = 0; x < width; ++x, to += kTo) {
    // Palette entries are red, green, blue and perhaps a fourth byte for alpha. Index 5 starts at
    // byte 15 of a three-byte palette and at byte 20 of a four-byte one.
    const uint8_t* e = palette + static_cast<size_t>(from[x]) * stride;
    Store(D, to, Pack(D, PIXEL_RGBA{e[0], e[1], e[2], four ? e[3] : 0u}));
  }
}

using IndexedConverter = void (*)(const uint8_t*, uint8_t*, int32_t, const uint8_t*, bool);

IndexedConverter IndexedConverterTo(int32_t d) {
  switch (d) {
    case 2: return ConvertIndexedRow<2>;
    case 3: return ConvertIndexedRow<3>;
    case 4: return ConvertIndexedRow<4>;
    case 5: return ConvertIndexedRow<5>;
    case 6: return ConvertIndexedRow<6>;
    default: return nullptr;
  }
}

template <int32_t S>
RowConverter ConverterTo(int32_t d) {
  switch (d) {
    case 2: return ConvertRow<S, 2>;
    case 3: return ConvertRow<S, 3>;
    case 4: return ConvertRow<S, 4>;
    case 5: return ConvertRow<S, 5>;
    case 6: return ConvertRow<S, 6>;
    default: return nullptr;
  }
}

// The row converter of a direct-colour source kind (2 to 6) to a destination kind (2 to 6).
RowConverter Converter(int32_t s, int32_t d) {
  switch (s) {
    case 2: return ConverterTo<2>(d);
    case 3: return ConverterTo<3>(d);
    case 4: return ConverterTo<4>(d);
    case 5: return ConverterTo<5>(d);
    case 6: return ConverterTo<6>(d);
    default: return nullptr;
  }
}

}  // namespace

PIXEL_RGBA UnpackPixel(int32_t kind, const uint8_t* p) { return Unpack(kind, p); }
uint32_t PackPixel(int32_t kind, const PIXEL_RGBA& c) { return Pack(kind, c); }
void StorePixel(int32_t kind, uint8_t* p, uint32_t value) { Store(kind, p, value); }

// ---- PIXEL_MAP ----

void PIXEL_MAP::AcquireLock() {
  // Locks nest by count, and the surface is really locked once. When an earlier Lock failed,
  // locked_ is still 0 and the next call tries again, so callers must test pixels_ and not rely on
  // the count.
  ++lock_count_;
  if (lock_count_ > 0 && !locked_) Lock();
}

void PIXEL_MAP::ReleaseLock() {
  --lock_count_;
  if (lock_count_ <= 0 && locked_) Unlock();
}

void PIXEL_MAP::WriteRows(const uint8_t* rows, int32_t first_row, int32_t row_count, int32_t row_stride,
                          int32_t source_kind, const uint8_t* palette, bool four_byte_palette) {
  if (!rows || row_count <= 0 || first_row > nominal_height_) return;
  int64_t source_offset = 0;
  int64_t count = row_count;
  // Rows above the top are skipped in the source too: with first row -3 and 10 rows, 7 are written
  // from row 0 on, starting 3 strides into the source.
  if (first_row < 0) {
    count += first_row;
    source_offset = -static_cast<int64_t>(first_row) * row_stride;
    first_row = 0;
  }
  AcquireLock();
  // The real surface may be smaller than the nominal size (a failed rescale, a foreign surface).
  const int64_t height = std::min(nominal_height_, locked_height_);
  const int32_t width = std::min(nominal_width_, locked_width_);
  // This may fall to 0 or below, for instance when the first row equals the height; the test below
  // then writes nothing, and the lock is still given back.
  count = std::min<int64_t>(count, height - first_row);
  if (pixels_ && count > 0 && width > 0) {
    const int32_t bytes = PixelKindBytes(kind_);
    const int32_t source_bytes = PixelKindBytes(source_kind);
    // A picture of kind 1 has no packed form to convert into, so its bytes are taken over as they
    // come.
    const bool copy = source_kind == kind_ || kind_ == 1;
    // Rows convert with the source and destination kinds fixed.
    const RowConverter convert = copy ? nullptr : Converter(source_kind, kind_);
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* from = rows + source_offset + i * row_stride;
      uint8_t* to = pixels_ + (first_row + i) * static_cast<int64_t>(pitch_);
      if (copy) {
        std::memcpy(to, from, static_cast<size_t>(width) * static_cast<size_t>(bytes));
        continue;
      }
      if (source_bytes == 0) break;
      // A stride of 0 makes all rows read the same source row. The first one written is already
      // converted, so later rows copy it from the destination.
      if (row_stride == 0 && i > 0) {
        // One source row repeated (a whole picture cleared to one colour): converted once.
        std::memcpy(to, pixels_ + first_row * static_cast<int64_t>(pitch_),
                    static_cast<size_t>(width) * static_cast<size_t>(bytes));
        continue;
      }
      if (source_kind == 1) {
        // Indices without a palette have no colours to look up, and the row is filled with the
        // packed form of an all-zero pixel.
        if (!palette) {
          for (int32_t x = 0; x < width; ++x) Store(kind_, to + static_cast<int64_t>(x) * bytes, Pack(kind_, {}));
        } else if (const IndexedConverter indexed = IndexedConverterTo(kind_)) {
          indexed(from, to, width, palette, four_byte_palette);
        }
      } else if (convert) {
        convert(from, to, width);
      } else {
        for (int32_t x = 0; x < width; ++x)
          Store(kind_, to + static_cast<int64_t>(x) * bytes,
                Pack(kind_, Unpack(source_kind, from + static_cast<int64_t>(x) * source_bytes)));
      }
    }
  }
  ReleaseLock();
}

// ---- CRendererPixelMap ----

CRendererPixelMap::CRendererPixelMap() { link_.map = this; }

CRendererPixelMap::CRendererPixelMap(std::shared_ptr<platform::Surface> surface, bool owned) {
  link_.map = this;
  // The plain pointer is kept because the shared one is moved away on the next line; comparing it
  // afterwards tells whether the surface was taken.
  platform::Surface* s = surface.get();
  SetDDSurface(std::move(surface), owned);
  if (!s || surface_ != s) return;
  nominal_width_ = desc_.width;
  nominal_height_ = desc_.height;
  scaled_width_ = static_cast<float>(desc_.width);
  scaled_height_ = static_cast<float>(desc_.height);
  scale_x_ = scale_y_ = 1.0;
  double sx = 1.0, sy = 1.0;
  GuiGetScreenScale(&sx, &sy);
  Rescale(sx, sy, false);
}

CRendererPixelMap::~CRendererPixelMap() {
  // The lock is given back while the surface still exists; the release below may destroy it.
  if (locked_ && GetSurface()) surface_->unlock();
  ReleaseSurface();
  // The list node is a member of this object, so it has to leave the list before the memory goes,
  // or RescaleAll would follow it.
  if (registered_) {
    link_.Unlink();
    --g_registered;
  }
}

void CRendererPixelMap::Count(const PIXEL_MAP_DESC& desc, int sign) {
  g_surface_count += sign;
  g_surface_bytes += sign * SurfaceBytesOf(desc);
}

void CRendererPixelMap::ReleaseSurface() {
  // Borrowed surfaces are not counted. The matching addition is made where a surface is created,
  // in CreateOffscreenSurface, Resample or Rescale, and not when SetDDSurface takes it over.
  if (owned_ && surface_) Count(DescOf(*surface_), -1);
  holder_.reset();
  surface_ = nullptr;
}

void CRendererPixelMap::SetDDSurface(platform::Surface* surface) {
  // This form of shared pointer carries the address but owns nothing, so the map does not keep the
  // surface alive.
  SetDDSurface(std::shared_ptr<platform::Surface>(std::shared_ptr<platform::Surface>{}, surface), false);
  if (surface && surface_ == surface) {
    // The watch is set after the call above, which clears any earlier one. A surface that no
    // shared pointer manages gives an expired watch at once; watching_ then stays false, and
    // DropExpired leaves the surface alone.
    watch_ = surface->weak_from_this();
    watching_ = !watch_.expired();
  }
}

void CRendererPixelMap::DropExpired() {
  // This concerns borrowed surfaces alone, as a held one cannot expire. The lock state is just
  // cleared, because there is no longer a surface to unlock.
  if (surface_ && !holder_ && watching_ && watch_.expired()) {
    surface_ = nullptr;
    pixels_ = nullptr;
    locked_ = 0;
  }
}

platform::Surface* CRendererPixelMap::GetSurface() {
  DropExpired();
  return surface_;
}

void CRendererPixelMap::SetDDSurface(std::shared_ptr<platform::Surface> surface, bool owned) {
  if (!surface) {
    utDebugPrintf("SetDDSurface: %s\n", DDErrorText(platform::SurfaceResult::InvalidParams).c_str());
    return;
  }
  // Done before the addresses are compared: a new surface can be allocated where a dead one lay
  // and would otherwise pass for the one already set.
  DropExpired();
  if (surface.get() == surface_) {
    owned_ = owned;
    return;
  }
  // The old surface is unlocked while it is still set. A lock that callers hold by count moves to
  // the new surface at the end, with new values for pixels_ and pitch_.
  if (locked_) Unlock();
  watch_.reset();
  watching_ = false;
  ReleaseSurface();
  desc_ = DescOf(*surface);
  surface_ = surface.get();
  holder_ = owned ? std::move(surface) : nullptr;
  owned_ = owned;
  kind_ = PixelKindOf(desc_.format, kind_);
  if (lock_count_ > 0) Lock();
}

void CRendererPixelMap::Lock() {
  // On failure locked_ stays 0 and the lock count is left as it is, so the next AcquireLock tries
  // again.
  if (!GetSurface()) return;
  platform::LockedPixels out;
  if (surface_->lock(nullptr, out) != platform::SurfaceResult::Ok) return;
  locked_ = 1;
  pixels_ = out.bits;
  pitch_ = out.pitch;
  locked_width_ = desc_.width = out.width;
  locked_height_ = desc_.height = out.height;
}

void CRendererPixelMap::Unlock() {
  if (GetSurface() && locked_) {
    surface_->unlock();
    locked_ = 0;
  }
  pixels_ = nullptr;
}

DRAW_PORT* CRendererPixelMap::NewDrawPort(const RECT& bounds) { return new CRendererDrawPort(this, bounds); }

std::shared_ptr<platform::Surface> CRendererPixelMap::CreateOffscreenSurface(const PIXEL_MAP_DESC& desc) {
  std::shared_ptr<platform::Surface> surface;
  // Non-local video memory would come first, where the device has it; the devices have the
  // screen's own video memory alone, which a new screen (the display-mode key's full screen or
  // window) takes back with every picture held there. Off-screen pictures lie in system memory,
  // which keeps them through a change of the screen.
  if (MakeSurface(desc.width, desc.height, desc.format, false, surface) != platform::SurfaceResult::Ok) return nullptr;
  Count(DescOf(*surface), +1);
  const platform::SurfaceResult fill = surface->fill(nullptr, 0);
  // A failed clear is only logged. The surface is returned all the same, and its contents are then
  // not known to be zero.
  if (fill != platform::SurfaceResult::Ok) utDebugPrintf("Initial blit to surface: %s\n", DDErrorText(fill).c_str());
  return surface;
}

PIXEL_MAP* CRendererPixelMap::NewPixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) {
  CRendererPixelMap* map = NewImagePixelMap(width, height, has_key, key);
  if (!map) return nullptr;
  double sx = 1.0, sy = 1.0;
  GuiGetScreenScale(&sx, &sy);
  // The map has no picture yet, so its pixels need not be kept. The factors bring a map made at
  // scale 1 to the present screen scale, and once registered it follows later changes through
  // RescaleAll.
  map->Rescale(sx, sy, false);
  map->Register();
  return map;
}

// The map comes back unregistered and at its nominal size, so that a picture can be written pixel
// for pixel. InitFromImage then brings it to the screen scale.
CRendererPixelMap* CRendererPixelMap::NewImagePixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) {
  if (!GetSurface()) return nullptr;
  PIXEL_MAP_DESC desc = desc_;
  desc.width = width;
  desc.height = height;
  auto surface = CreateOffscreenSurface(desc);
  if (!surface) return nullptr;
  // The key travels with the new map's description, packed for its format.
  auto* map = new CRendererPixelMap();
  map->SetDDSurface(surface, true);
  // The key is set after SetDDSurface, which replaces the whole description and would wipe it.
  map->desc_.has_key = has_key;
  map->desc_.key = has_key ? PackKey(key, desc.format) : 0;
  map->nominal_width_ = width;
  map->nominal_height_ = height;
  map->scaled_width_ = static_cast<float>(width);
  map->scaled_height_ = static_cast<float>(height);
  map->scale_x_ = map->scale_y_ = 1.0;
  return map;
}

void CRendererPixelMap::Register() {
  // A node already in the list must not be linked a second time, and the count must match the
  // list.
  if (registered_) return;
  registered_ = true;
  RescaleList().PushBack(&link_);
  ++g_registered;
}

void CRendererPixelMap::InitFromImage() {
  // Set before Rescale, which looks at this flag when it decides whether to put the unscaled
  // pixels aside.
  from_image_ = true;
  Register();
  double sx = 1.0, sy = 1.0;
  GuiGetScreenScale(&sx, &sy);
  Rescale(sx, sy, true);
}

// Averages the old pixels into a fresh surface and makes it the map's own at the very end. On
// failure it returns false with the map's surface, description and kind untouched, so the old
// picture remains.
bool CRendererPixelMap::Resample(platform::Surface& from_surface, const PIXEL_MAP_DESC& old, int32_t old_kind,
                                 int32_t width, int32_t height, int32_t target_kind, double factor_x, double factor_y) {
  PIXEL_MAP_DESC made;
  made.width = width;
  made.height = height;
  made.format = FormatOfKind(target_kind);
  const int32_t old_bytes = PixelKindBytes(old_kind);
  PIXEL_RGBA key{};
  if (old.has_key) {
    // The key goes through the old format's bytes so that it is cut down like the pixels it is
    // compared with.
    uint8_t raw[4];
    StorePixel(old_kind, raw, old.key);
    key = UnpackPixel(old_kind, raw);
    made.has_key = true;
    made.key = PackPixel(target_kind, PIXEL_RGBA{key.red, key.green, key.blue, 0});
  }
  std::shared_ptr<platform::Surface> fresh;
  platform::SurfaceResult r = MakeSurface(width, height, made.format, false, fresh);
  if (r != platform::SurfaceResult::Ok) {
    utDebugPrintf("CRendererPixelMap::Rescale: %s\n", DDErrorText(r).c_str());
    return false;
  }
  Count(DescOf(*fresh), +1);
  auto discard = [&] {
    Count(DescOf(*fresh), -1);
    fresh.reset();
  };
  platform::LockedPixels from, to;
  r = LockRestoring(from_surface, from);
  if (r != platform::SurfaceResult::Ok) {
    utDebugPrintf("Attempting to restore %d by %d\n", old.width, old.height);
    utDebugPrintf("CRendererPixelMap::Rescale: %s\n", DDErrorText(r).c_str());
    discard();
    return false;
  }
  r = LockRestoring(*fresh, to);
  if (r != platform::SurfaceResult::Ok) {
    from_surface.unlock();
    discard();
    utDebugPrintf("CRendererPixelMap::Rescale: %s\n", DDErrorText(r).c_str());
    return false;
  }
  // Each destination pixel gathers a box of the old pixels: its left edge x / factor, its width
  // the ratio of the old size to the new.
  const double box_w = static_cast<double>(old.width) / width;
  const double box_h = static_cast<double>(old.height) / height;
  const int32_t target_bytes = PixelKindBytes(target_kind);
  const uint32_t key_pixel = made.key;
  const double threshold = RescaleThreshold(factor_x, factor_y);
  for (int32_t y = 0; y < height; ++y) {
    const double top = y / factor_y;
    const double bottom = top + box_h;
    const int64_t first_row = static_cast<int64_t>(top), last_row = static_cast<int64_t>(bottom);
    uint8_t* out_row = to.bits + static_cast<int64_t>(y) * to.pitch;
    for (int32_t x = 0; x < width; ++x) {
      const double left = x / factor_x;
      const double right = left + box_w;
      const int64_t first_col = static_cast<int64_t>(left), last_col = static_cast<int64_t>(right);
      double W = 0, A = 0, K = 0, R = 0, G = 0, B = 0;
      for (int64_t row = first_row; row <= last_row && row < old.height; ++row) {
        if (row < 0) continue;
        const double wy = row == first_row ? 1.0 - (top - static_cast<double>(first_row))
                          : row == last_row ? bottom - static_cast<double>(last_row)
                                            : 1.0;
        const uint8_t* in_row = from.bits + row * from.pitch;
        for (int64_t col = first_col; col <= last_col && col < old.width; ++col) {
          if (col < 0) continue;
          // Edge columns count by the part that the box covers. A box inside a single column takes
          // the first case and may get more than its true share, which does no harm because the
          // sums are divided by weights of the same scale.
          const double wx = col == first_col ? 1.0 - (left - static_cast<double>(first_col))
                            : col == last_col ? right - static_cast<double>(last_col)
                                              : 1.0;
          const PIXEL_RGBA c = UnpackPixel(old_kind, in_row + col * old_bytes);
          const bool keyed = old.has_key && c.red == key.red && c.green == key.green && c.blue == key.blue;
          const double opacity = keyed ? 0.0 : 255.0;
          const double w = wx * wy;
          // Keyed pixels add to W but not to K. The colours are later divided by K, so the key
          // colour does not bleed into the edges of a picture.
          const double k = w * opacity / 255.0;
          W += w;
          A += w * opacity;
          K += k;
          R += k * c.red;
          G += k * c.green;
          B += k * c.blue;
        }
      }
      uint32_t value = key_pixel;
      // At half size, one opaque pixel among four gives 255 / 4, cut to 63. The threshold there is
      // 31, so the pixel is drawn and thin lines survive. The test on K avoids dividing by nearly
      // nothing when all pixels were keyed.
      if (W > 0 && std::trunc(A / W) >= threshold && K >= 0.0001) {
        auto channel = [K](double sum) { return static_cast<uint32_t>(std::min(255.0, std::trunc(sum / K))); };
        value = PackPixel(target_kind, PIXEL_RGBA{channel(R), channel(G), channel(B), 255});
      }
      StorePixel(target_kind, out_row + static_cast<int64_t>(x) * target_bytes, value);
    }
  }
  // Both locks end before ReleaseSurface, because from_surface can be the map's own surface, which
  // that call may destroy.
  from_surface.unlock();
  fresh->unlock();
  ReleaseSurface();
  holder_ = std::move(fresh);
  surface_ = holder_.get();
  owned_ = true;
  desc_ = made;
  kind_ = PixelKindOf(desc_.format, kind_);
  return true;
}

int32_t CRendererPixelMap::RescaleThreshold(double factor_x, double factor_y) {
  // Shrinking lowers the opacity a pixel needs and enlarging raises it, up to 128: scale 1 by 1
  // gives 127, half size 31, and double size 510, cut to 128.
  return static_cast<int32_t>(std::clamp(std::trunc(factor_x * factor_y * 127.5), 0.0, 128.0));
}

// Multiplies the map's present scale by the factors and gives it a surface of the resulting size.
// The picture comes along when keep is set or when the format must change too; otherwise the new
// surface is cleared.
void CRendererPixelMap::Rescale(double factor_x, double factor_y, bool keep) {
  if (!GetSurface()) {
    utDebugPrintf("Rescale: %s\n", DDErrorText(platform::SurfaceResult::InvalidParams).c_str());
    return;
  }
  // Surfaces are locked again below while the lock count asks for it.
  if (locked_) Unlock();
  PIXEL_MAP_DESC old = desc_;
  old.width = surface_->width();
  old.height = surface_->height();
  old.format = surface_->format();
  // The exact size is carried on, not the rounded one. A width of 101 halved is 50.5 and makes a
  // surface of 51; doubled again it is 101, where 51 doubled would give 102.
  scaled_width_ = static_cast<float>(scaled_width_ * factor_x);
  scaled_height_ = static_cast<float>(scaled_height_ * factor_y);
  scale_x_ *= factor_x;
  scale_y_ *= factor_y;
  // Adding 0.5 rounds to the nearest. The clamp keeps the conversion to an integer in range and
  // leaves an oversized side at 16385, which SizeIsUsable then refuses.
  const double w = std::clamp(static_cast<double>(scaled_width_) + 0.5, 0.0, static_cast<double>(kMaxSide) + 1);
  const double h = std::clamp(static_cast<double>(scaled_height_) + 0.5, 0.0, static_cast<double>(kMaxSide) + 1);
  const int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
  const bool size_changed = width != old.width || height != old.height;
  // Off-screen maps take the screen's format when it is one the resampler writes.
  const int32_t screen_kind = GuiScreenPixelMap().GetKind();
  const bool screen_usable = screen_kind >= 2 && screen_kind <= 6;
  const int32_t target_kind = screen_usable ? screen_kind : kind_;
  const bool format_differs = kind_ != target_kind;
  const bool can_resample = target_kind >= 2 && target_kind <= 6 && kind_ >= 1 && kind_ <= 6;
  // A picture read from a file is scaled from the pixels it was read with, however often the
  // screen changes size: scaling the last scaled copy again blurred the interface's art a little
  // more with each change (the display-mode key between a full screen of another size and the
  // window, back and forth).
  if (keep && from_image_ && can_resample && !source_ && holder_ && (size_changed || format_differs) &&
      old.width == nominal_width_ && old.height == nominal_height_) {
    // The original is set aside at the first change, while the surface still has its nominal size.
    // Both pointers share it for now, and it survives when the map releases its own.
    source_ = holder_;
    source_desc_ = old;
    source_kind_ = kind_;
  }
  if (keep && source_) {
    if (width == source_desc_.width && height == source_desc_.height && source_kind_ == target_kind) {
      // Back at the size it was read at: its own pixels again.
      ReleaseSurface();
      // Moving empties source_, so the next change of size sets the original aside again.
      holder_ = std::move(source_);
      surface_ = holder_.get();
      owned_ = true;
      desc_ = source_desc_;
      kind_ = source_kind_;
      // The original left the tally when the map released it in favour of a scaled copy, so it is
      // added back here.
      Count(DescOf(*surface_), +1);
    } else {
      std::shared_ptr<platform::Surface> from = source_;
      // The factors are the map's whole scale since nominal size, not this call's change, because
      // the pixels come from the original.
      Resample(*from, source_desc_, source_kind_, width, height, target_kind,
               scale_x_, scale_y_);
    }
  } else if ((keep || format_differs) && (size_changed || format_differs) && can_resample) {
    Resample(*surface_, old, kind_, width, height, target_kind, factor_x, factor_y);
  } else {
    std::shared_ptr<platform::Surface> fresh;
    // The new surface asks for the same kind of memory as the one it replaces.
    platform::SurfaceResult r =
        MakeSurface(width, height, old.format, surface_->memory() == platform::SurfaceMemory::Video, fresh);
    if (r != platform::SurfaceResult::Ok) {
      utDebugPrintf("CRendererPixelMap::Rescale: %s\n", DDErrorText(r).c_str());
    } else {
      Count(DescOf(*fresh), +1);
      r = keep ? fresh->blit(nullptr, *surface_, nullptr) : fresh->fill(nullptr, 0);
      if (r != platform::SurfaceResult::Ok) {
        utDebugPrintf("CRendererPixelMap::Rescale: %s\n", DDErrorText(r).c_str());
        Count(DescOf(*fresh), -1);
      } else {
        ReleaseSurface();
        holder_ = std::move(fresh);
        surface_ = holder_.get();
        owned_ = true;
        desc_ = DescOf(*surface_);
        // The description read from the surface has no key, so the old one is put back; the format
        // is unchanged here, and the packed value still fits.
        desc_.has_key = old.has_key;
        desc_.key = old.key;
        kind_ = PixelKindOf(desc_.format, kind_);
      }
    }
  }
  // This also runs after a failure, so a caller that holds the lock count gets a lock on whichever
  // surface remains.
  if (lock_count_ > 0) Lock();
}

void CRendererPixelMap::RescaleAll(double factor_x, double factor_y) {
  // The factors are relative to the scale the maps have now: going from 1.5 to 3 takes a factor of
  // 2. Rescale does not touch the list, so the walk stays valid.
  for (ILIST_NODE* n = RescaleList().First(); !ILIST::IsEnd(n); n = n->next)
    static_cast<LINK*>(n)->map->Rescale(factor_x, factor_y, true);
}

std::string CRendererPixelMap::DDErrorText(platform::SurfaceResult result) {
  return DDErrorText(geDirectXResult(result));
}

std::string CRendererPixelMap::DDErrorText(uint32_t result) {
  const char* name = nullptr;
  // The name comes from the engine's table. A result that has a name but no description here is
  // answered with the name and a full stop.
  if (geGetDirectDrawErrorName(result, &name) != kGeNoError || !name) return "Unknown error received.";
  for (const DirectDrawText& d : kDescriptions)
    if (d.result == result) return std::string(name) + ": " + d.description;
  return std::string(name) + ".";
}

void CRendererPixelMap::SetVideoDevice(platform::VideoDevice* device) { g_device = device; }
int64_t CRendererPixelMap::SurfaceCount() { return g_surface_count; }
int64_t CRendererPixelMap::SurfaceBytes() { return g_surface_bytes; }
int32_t CRendererPixelMap::RegisteredCount() { return g_registered; }

// The one map that stands for the screen. Rescale takes its kind as the target for other maps, and
// while that kind is outside 2 to 6 they keep their own.
CRendererPixelMap& GuiScreenPixelMap() {
  static CRendererPixelMap screen;
  return screen;
}
