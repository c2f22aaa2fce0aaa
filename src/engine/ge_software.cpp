// The software back end's context and frame: settings, binding to the display, activation, the
// frame (begin, clear, end, present by copy) and statistics.
#include "engine/ge_software.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_software_parts.h"
#include "engine/ge_span_buffer.h"
#include "engine/ge_visibility.h"
#include "engine/ut_list.h"

namespace {

// Returns 0 for every format but 2, 3, 4, 7 and 8. Clear and CopyPixels take 0 to mean that
// nothing can be written and leave the surfaces alone.
int32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case 2:
    case 3:
    case 4:
      return 2;
    case 7:
    case 8:
      return 4;
    default:
      return 0;
  }
}

// Fills `count` pixels of one row with the packed value.
void FillRow(uint8_t* row, int32_t count, int32_t bytes, uint32_t value) {
  if (bytes == 2) {
    const auto v = static_cast<uint16_t>(value);
    // Copied with memcpy, so the row address needs no alignment to the pixel size.
    for (int32_t i = 0; i < count; ++i) std::memcpy(row + 2 * i, &v, 2);
  } else {
    for (int32_t i = 0; i < count; ++i) std::memcpy(row + 4 * i, &value, 4);
  }
}

}  // namespace

geSoftwareContext::geSoftwareContext() : geRendererBackEnd(kGeSoftwareRenderer) {}

geSoftwareContext::~geSoftwareContext() {
  // Comes before the lists go: detaching walks them and releases parts that reach back into this
  // context and its texture chain.
  geSoftwareDetachEverything(this);
  if (spanBuffer) geDestroySpanBuffer(spanBuffer);
  utDestroyList(lights);
  utDestroyList(objects);
  utDestroyList(materials);
  utDestroyList(particleSystems);
}

// Must agree with the number of entries GetGraphicsDevices writes into the caller's array.
int32_t geSoftwareContext::GetNumGraphicsDevices(int32_t* count) {
  *count = 1;
  return kGeNoError;
}

// The rasteriser is the one graphics device of this back end, device kind 0.
int32_t geSoftwareContext::GetGraphicsDevices(int32_t* kinds) {
  kinds[0] = 0;
  return kGeNoError;
}

// On success the caller owns the context. On failure *out stays null and whatever was made is
// deleted here.
int32_t geSoftwareCreateContext(geRendererBackEnd** out) {
  if (!out) return kGeNullPtrParam;
  *out = nullptr;
  auto* context = new (std::nothrow) geSoftwareContext;
  if (!context) return kGeOutOfMemory;
  if (utCreateList(&context->lights) != kGeNoError || utCreateList(&context->objects) != kGeNoError ||
      utCreateList(&context->materials) != kGeNoError || utCreateList(&context->particleSystems) != kGeNoError) {
    delete context;
    return kGeOutOfMemory;
  }
  // The block is zeroed, so apart from words 0 and 1 whatever the flags below select is copied as
  // zero. Flag 0x40 is left out, since packing a fog colour needs a display format and none is
  // bound yet.
  geRenderingContext initial{};
  initial.word[0].i = 1;
  initial.word[1].i = 8;
  context->SetRenderingContext(0x1 | 0x2000 | 0x8000 | 0x10000 | 0x80000 | 0x100000 | 0x200000 | 0x400000, &initial);
  context->scratch.assign(65536, 0);
  context->sortPointers.assign(1000, nullptr);
  geGetCpuInfo(&context->cpu);
  // ApplyViewport replaces this with 1 when it makes the depth buffer. Until then Clear finds the
  // buffer empty and ignores the tag.
  context->depthTag = 255;
  context->polygonRoutine = geSoftwareWalkPolygonEdges;
  context->textureDetail = 1;
  geBuildSpanTables();
  *out = context;
  return kGeNoError;
}

// Copies the words the flags select, then rederives what depends on them. Anything cached from a
// word must be recomputed here, because SetCurrent relies on a call with all flags to bring it up
// to date.
int32_t geSoftwareContext::SetRenderingContext(uint32_t flags, geRenderingContext* from) {
  if (!from) return kGeNullPtrParam;
  // The change is made in the caller's block, so the caller finds 1 there afterwards.
  if ((flags & 0x20) && from->word[7].i == 2) from->word[7].i = 1;  // table fog is drawn per vertex
  geCopyRenderingContextWords(flags, from, &context);
  if (flags & 0x40) {
    uint32_t packed = 0;
    int32_t result = gePackColorForPixelFormat(context.word[8].f, context.word[9].f, context.word[10].f,
                                               displayFormat, &packed);
    // Formats without a packing (8 and 24 bits) have no fog colour; only a missing display fails.
    if (result == kGeNotInitialized) return result;
    fogPacked = result == kGeNoError ? packed : 0;
    geSetSpanFogColour(packed, displayFormat);
  }
  // A word 2 of 4.0 gives 0.25; zero or a negative value gives 0 instead of a division.
  if (flags & 0x1) inversePerspectiveDistance = context.word[2].f > 0 ? 1.0f / context.word[2].f : 0.0f;
  // Worked out on each call, whatever the flags. With words 17 and 19 both zero the direction is
  // 0, which geSortDepthKeys takes as farthest first.
  meshSortDirection = (context.word[17].i || context.word[19].i) ? context.word[26].i : 0;
  if (flags & (0x80 | 0x100)) {
    const float span = context.word[12].f - context.word[11].f;
    // Ends of 10 and 60 give a span of 50 and a scale of 0.02.
    fogScale = span != 0.0f ? 1.0f / span : 0.0f;  // the set-up treats equal ends as a step
  }
  return kGeNoError;
}

// Keeps the floats and also the packed colour, which RenderObject hands to the lighting.
int32_t geSoftwareContext::SetAmbientColor(const float* rgb) {
  for (int i = 0; i < 3; ++i) ambient[i] = ambientColour[i] = rgb[i];
  return gePackColor(rgb[0], rgb[1], rgb[2], &ambientPacked);
}

// Read when a texture's images are next prepared; a material already prepared keeps the format it
// has.
int32_t geSoftwareContext::SetAlpha(int32_t on) {
  alpha = on;
  return kGeNoError;
}

// Acts like the alpha setting, at the next preparation of a texture, where it becomes the detail
// divisor.
int32_t geSoftwareContext::SetTextureDetail(int32_t detail) {
  textureDetail = detail;
  return kGeNoError;
}

// The pass flag only acts with fog off and both lighting switches off; as created, the first
// switch is on, so it does nothing.
int32_t geSoftwareContext::SetPassFlag(int32_t flag) {
  // Stored even when the lines below leave the modes alone. What they do change lasts until the
  // next Begin, which resets both modes.
  passFlag = flag;
  if (context.word[7].i != 0 || lightingSwitch[0] || lightingSwitch[1]) return kGeNoError;
  if (flag) {
    spanBufferActive = context.word[19].i;
    // Mode 3 stays 3 and any other value becomes 1, so a word 17 of 0 still ends as mode 1.
    depthMode = context.word[17].i == 3 ? 3 : 1;
  } else {
    spanBufferActive = 0;
    depthMode = context.word[17].i;
  }
  return kGeNoError;
}

int32_t geSoftwareContext::ResetStatistics() {
  statistics = geRenderStats{};
  statistics.word[13].i = 1;
  return kGeNoError;
}

int32_t geSoftwareContext::GetStatistics(geRenderStats* out) {
  *out = statistics;
  return kGeNoError;
}

// A null display only clears the two pointers; viewport, format and buffers stay as they were.
int32_t geSoftwareContext::Attach(geDisplay* d) {
  display = d;
  camera = d ? d->camera : nullptr;
  if (!d) return kGeNoError;
  handedness = camera ? camera->handedness : 0;
  if (camera) SetAmbientColor(camera->ambient);
  return Bind(d->fullScreen ? d->fullViewport : d->windowViewport, d->pixelFormat, d->videoMemory);
}

// The settings are stored first because SetCurrent and ApplyViewport read them. A context that is
// not current only gets its view scale here, and its buffers once it becomes current.
int32_t geSoftwareContext::Bind(const geDisplayRect& v, int32_t format, int32_t video) {
  viewport = v;
  displayFormat = format;
  videoMemory = video;
  // Each bind returns the background to black, so a colour set earlier has to be set again.
  background[0] = background[1] = background[2] = 0;
  backgroundPacked = 0;
  geSpan.display = geGetPixelFormatShading(format);
  depthBitsPerPixel = 32;
  if (current) return SetCurrent(true);
  return ApplyViewport();
}

int32_t geSoftwareContext::ApplyViewport() {
  viewWidth = static_cast<float>(viewport.right - viewport.left);
  viewHeight = static_cast<float>(viewport.bottom - viewport.top);
  viewLeft = static_cast<float>(viewport.left);
  viewTop = static_cast<float>(viewport.top);
  if (!current) return kGeNoError;
  // Held at 0 so that an inverted rectangle gives an empty buffer and not a huge unsigned size.
  const int32_t width = std::max(viewport.right - viewport.left, 0);
  const int32_t height = std::max(viewport.bottom - viewport.top, 0);
  try {
    // One zeroed 32-bit entry for each viewport pixel: 640 by 480 gives 307200 entries and a pitch
    // of 2560 bytes.
    depthBuffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return kGeOutOfMemory;
  }
  depthBytesPerPixel = 4;
  depthPitch = width * 4;
  depthTag = 0;
  // The clear rule applied once: the tag rises to 1.
  ++depthTag;
  if (spanBuffer) return geResizeSpanBuffer(viewport, spanBuffer);
  return kGeNoError;
}

int32_t geSoftwareContext::SetViewport(const geDisplayRect& v) {
  viewport = v;
  return ApplyViewport();
}

// Frees images and buffers but keeps the parts of materials and objects, so SetCurrent(true) can
// load everything again.
int32_t geSoftwareContext::ReleaseSurfaces() {
  geReleaseSoftwareTextureImages(this);
  if (spanBuffer) {
    geDestroySpanBuffer(spanBuffer);
    spanBuffer = nullptr;
  }
  depthBuffer.clear();
  // clear alone keeps the capacity; this asks for the memory back.
  depthBuffer.shrink_to_fit();
  return kGeNoError;
}

// While current, Bind goes through SetCurrent(true), which rebuilds what was just released.
int32_t geSoftwareContext::RecreateSurfaces(const geDisplayRect& v) {
  ReleaseSurfaces();
  return Bind(v, display ? display->pixelFormat : displayFormat, display ? display->videoMemory : videoMemory);
}

int32_t geSoftwareContext::SetCurrent(bool on) {
  if (!on) {
    current = 0;
    return ReleaseSurfaces();
  }
  // Set before ApplyViewport, which makes the depth buffer only while this is on.
  current = 1;
  // Made before ApplyViewport, which fits an existing span buffer to the viewport.
  if (!spanBuffer) {
    int32_t result = geCreateSpanBuffer(this, 30000, &spanBuffer);
    if (result != kGeNoError) return result;
  }
  int32_t result = ApplyViewport();
  if (result != kGeNoError) return result;
  if ((result = gePrepareSoftwareParts(this)) != kGeNoError) return result;
  // The setter writes into `context`, so it reads from a copy. All flags together repack the fog
  // colour for the format now bound.
  geRenderingContext copy = context;
  return SetRenderingContext(0xffffffffu, &copy);
}

int32_t geSoftwareContext::BeginFrame(const geDisplayFrame* frame) {
  if (!frame) return kGeNullPtrParam;
  return Begin(frame->pixels, frame->pitch);
}

int32_t geSoftwareContext::Begin(uint8_t* frame, int32_t framePitch) {
  // Undoes what SetPassFlag may have changed during the last frame.
  depthMode = context.word[17].i;
  pixels = frame;
  pitch = framePitch;
  spanBufferActive = 0;
  if (camera) {
    geGetCameraPosition(camera, &cameraPosition);
    geGetCameraFrustum(camera, &halfSize, &nearDistance, &farDistance);
    // Equal distances would divide by zero, so the earlier coefficients stay. With near 1 and far
    // 101, depthA is -0.01 and depthB 1.01, so depthA + depthB / z is 1 at the near distance and 0
    // at the far one.
    if (nearDistance != farDistance) {
      depthA = nearDistance / (nearDistance - farDistance);
      depthB = -depthA * farDistance;
    }
  }
  // Polygons stamped in an earlier frame no longer match, and geSoftwareDrawMesh passes over them.
  geNextFrameStamp();
  // Modes 1 and 0 force the answer. Any other, such as the initial 2, decides by where the surface
  // lies and by processor class.
  if (pretouchMode == 1)
    pretouch = 1;
  else if (pretouchMode == 0)
    pretouch = 0;
  else
    pretouch = !videoMemory && (cpu.processorClass == 0 || cpu.processorClass == 1);
  tagCountdown = 255;
  if (spanBuffer) geResetSpanBuffer(spanBuffer);
  return kGeNoError;
}

int32_t geSoftwareContext::Clear(const geDisplayRect* rect, int32_t colour, int32_t depth) {
  if (colour && pixels) {
    const int32_t bytes = BytesPerPixel(displayFormat);
    // The rectangle is not cut to the viewport, so the caller must keep it inside the surface.
    const geDisplayRect r = rect ? *rect : viewport;
    if (bytes && r.right > r.left)
      for (int32_t y = r.top; y < r.bottom; ++y)
        FillRow(pixels + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(r.left) * bytes, r.right - r.left,
                bytes, backgroundPacked);
  }
  if (depth && !depthBuffer.empty()) {
    // A depth clear covers the whole buffer, whatever the rectangle. It normally just raises the
    // tag; at 255 the entries are really zeroed and the tag restarts at 0, so one clear in 256
    // pays for the fill.
    if (depthTag < 255) {
      ++depthTag;
    } else {
      std::fill(depthBuffer.begin(), depthBuffer.end(), 0u);
      depthTag = 0;
    }
  }
  return kGeNoError;
}

int32_t geSoftwareContext::EndFrame() {
  if (spanBuffer) geFlushSpanBuffer(spanBuffer);
  if (context.word[20].i == 0) geClearSpanBufferTextures(this);
  return kGeNoError;
}

// The packed value is written to pixels as it stands, so the caller must have packed it for the
// bound format.
int32_t geSoftwareContext::SetBackgroundColor(float r, float g, float b, uint32_t packed) {
  background[0] = r;
  background[1] = g;
  background[2] = b;
  backgroundPacked = packed;
  return kGeNoError;
}

// Only the left and top of the destination are read; its size follows from the source, and the
// caller must provide the room.
int32_t geSoftwareContext::CopyPixels(const uint8_t* render, int32_t renderPitch, const geDisplayRect& source,
                                      uint8_t* primary, int32_t primaryPitch, const geDisplayRect& destination,
                                      const geDisplayRect* second) {
  const int32_t bytes = BytesPerPixel(displayFormat);
  if (!bytes || !render || !primary) return kGeNoError;
  const int32_t width = source.right - source.left;
  if (width <= 0) return kGeNoError;
  // The second rectangle is cleared only when it lies wholly inside the source.
  const bool clear = second && second->left >= source.left && second->right <= source.right &&
                     second->top >= source.top && second->bottom <= source.bottom && second->right > second->left;
  for (int32_t y = source.top; y < source.bottom; ++y) {
    // With source top 10 and destination top 50, row 12 lands on row 52.
    const uint8_t* from = render + static_cast<intptr_t>(y) * renderPitch + static_cast<intptr_t>(source.left) * bytes;
    uint8_t* to = primary + static_cast<intptr_t>(destination.top + (y - source.top)) * primaryPitch +
                  static_cast<intptr_t>(destination.left) * bytes;
    std::memcpy(to, from, static_cast<size_t>(width) * bytes);
    // Done after the row is copied, so the primary gets the image before the render surface is
    // wiped.
    if (clear && y >= second->top && y < second->bottom)
      FillRow(const_cast<uint8_t*>(render) + static_cast<intptr_t>(y) * renderPitch +
                  static_cast<intptr_t>(second->left) * bytes,
              second->right - second->left, bytes, backgroundPacked);
  }
  return kGeNoError;
}
