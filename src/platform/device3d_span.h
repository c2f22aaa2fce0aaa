// What the 3D device's pixel pipeline (device3d_pixels.h) is handed: how a draw call's pixels are
// shaded, decided once for the call, and one covered run of a row of a triangle.
#ifndef KORVAN_PLATFORM_DEVICE3D_SPAN_H
#define KORVAN_PLATFORM_DEVICE3D_SPAN_H

#include <cstdint>

namespace platform {

// The values a triangle interpolates across a row, each from its value at the run's first pixel
// centre and its step per pixel.
enum SpanValue { kSpanDepth, kSpanRhw, kSpanU, kSpanV, kSpanBlue, kSpanGreen, kSpanRed, kSpanAlpha, kSpanFog, kSpanValues };

struct SpanSetup {
  int bytes = 2;        // of a target pixel
  bool rgb565 = false;  // the target is RGB565 (the display's format)
  // A target of another format: its pixels decoded to ARGB8888 and encoded back.
  const void* codec = nullptr;
  uint32_t (*decode)(const void* codec, uint32_t pixel) = nullptr;
  uint32_t (*encode)(const void* codec, uint32_t argb) = nullptr;
  // Stage 0's texture in ARGB8888, each row followed by its first texel again; or null.
  const uint32_t* texels = nullptr;
  int texture_width = 0;
  int texture_height = 0;
  bool wrap_by_mask = false;  // both sides of the texture are powers of two
  int width_shift = 0;        // log2 of the width when they are
  bool bilinear = false;
  // Fog: none, from the depth between the table's start and end, or from the vertices' fog.
  enum Fog { kNoFog, kTableFog, kVertexFog } fog = kNoFog;
  float fog_start = 0;
  float fog_end = 0;
  uint32_t fog_colour = 0;
  bool blend = false;        // source alpha over the target
  bool flat = false;         // flat shading: the first corner's colour over the whole triangle
  uint32_t compare = 8;      // the depth test's comparison (1 never, 2-7 less ... greater or equal, else always)
  bool depth_write = false;  // passing pixels' depths are written
};

// What a triangle's rows share: the values' steps per pixel across, and the triangle's own flags.
struct SpanTriangle {
  float step[kSpanValues];
  uint32_t flat_colour;  // the first corner's colour, for flat shading
  bool fogged;           // vertex fog is mixed in (not for a triangle clear at every corner)
  bool perspective;      // the texture coordinates are divided by depth (times 1/w)
};

// One covered run of a row of a triangle.
struct SpanRun {
  float start[kSpanValues];  // the values at the run's first pixel centre
  uint8_t* pixels;           // the target's pixel at the run's first column
  float* depths;             // the depth there, or null without a depth test
  int count;                 // pixels in the run
};

// Shades `count` runs of one triangle.
using SpanShader = void (*)(const SpanSetup&, const SpanTriangle&, const SpanRun* runs, int count);

// The pipelines shading sixteen pixels at a time, where this build has them and the processor can
// run them: on AVX2 (two registers side by side) and on AVX-512; null otherwise.
SpanShader WideSpanShader();
SpanShader WidestSpanShader();

}  // namespace platform

#endif
