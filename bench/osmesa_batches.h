#pragma once
// The reference side of the renderer benchmarks: triangles with their texture, texture coordinates
// and colours, drawn by OSMesa's software GL through the engine camera's view and projection into
// the bound 565 buffer. An OSMesa context must be current. llvmpipe is held to one thread (it reads
// LP_NUM_THREADS when the first context is made), as the engine's software renderer draws on one.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/ge_camera.h"
#include "side_by_side.h"

namespace osmesa_batches {

inline const bool kOneThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

// One textured triangle batch for GL: three points, uvs and colours per triangle. A point has
// `components` coordinates (4 for homogeneous screen points), and the batch its blending and
// depth state.
struct GlBatch {
  std::vector<float> xyz, uv;
  std::vector<uint8_t> rgba;
  GLuint texture = 0;
  int components = 3;
  bool blend = false;
  bool depth_test = true;
  bool depth_write = true;
};

// The model-view matrix and the state every frame is drawn with.
inline void SetUpState() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glClearColor(0.25f, 0.4f, 0.6f, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
}

// The camera's view and projection, with depth mapped from 0..w to GL's -w..w, and the state the
// engine's drawing corresponds to: depth test, perspective-correct modulated textures.
inline void SetUpView(geCamera* camera, int32_t width, int32_t height) {
  const geMatrix* viewProjection = nullptr;
  geGetCameraViewProjectionMatrix(camera, &viewProjection);
  const geMatrix depth{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1}};
  geMatrix projection;
  geMultiplyMatrices(viewProjection, &depth, &projection);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.m);
  SetUpState();
}

// Points given in pixels (x right, y down) and depth 0..1, as homogeneous coordinates whose w
// makes GL interpolate with perspective; the same state as SetUpView, and blending on demand.
inline void SetUpScreen(int32_t width, int32_t height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, 0, -1);
  SetUpState();
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// One frame: clear, every batch, finish.
inline void DrawFrame(const std::vector<GlBatch>& batches) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const GlBatch& batch : batches) {
    if (batch.blend) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    if (batch.depth_test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(batch.depth_write ? GL_TRUE : GL_FALSE);
    if (batch.texture) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, batch.texture);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    glVertexPointer(batch.components, GL_FLOAT, 0, batch.xyz.data());
    glTexCoordPointer(2, GL_FLOAT, 0, batch.uv.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, batch.rgba.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.xyz.size() / static_cast<size_t>(batch.components)));
  }
  glFinish();
}

// A GL texture of 8-bit RGBA texels, sampled without filtering.
inline GLuint UploadRgba(const uint8_t* rgba, int32_t width, int32_t height) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return name;
}

// A GL texture of 565 texels, sampled without filtering as the engine does.
inline GLuint UploadTexels(const uint16_t* texels, int32_t width, int32_t height) {
  std::vector<uint8_t> rgb;
  for (int32_t i = 0; i < width * height; ++i) {
    const uint16_t t = texels[i];
    rgb.insert(rgb.end(), {static_cast<uint8_t>((t >> 11) << 3), static_cast<uint8_t>(((t >> 5) & 63) << 2),
                           static_cast<uint8_t>((t & 31) << 3)});
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return name;
}

// An OSMesa context current on a 565 frame of the size, the batches it draws each frame and the
// textures they use, deleted with it.
class GlFrame {
 public:
  GlFrame(int32_t width, int32_t height) : frame_(static_cast<size_t>(width) * static_cast<size_t>(height)) {
    gl_ = OSMesaCreateContextExt(OSMESA_RGB_565, 24, 0, 0, nullptr);
    ready_ = gl_ && OSMesaMakeCurrent(gl_, frame_.data(), GL_UNSIGNED_SHORT_5_6_5, width, height);
  }
  ~GlFrame() {
    for (GLuint name : textures) glDeleteTextures(1, &name);
    if (gl_) OSMesaDestroyContext(gl_);
  }
  GlFrame(const GlFrame&) = delete;
  GlFrame& operator=(const GlFrame&) = delete;

  bool Ready() const { return ready_; }
  void Render() {
    DrawFrame(batches);
    benchmark::DoNotOptimize(frame_.data());
  }

  std::vector<GlBatch> batches;
  std::vector<GLuint> textures;

 private:
  std::vector<uint16_t> frame_;
  OSMesaContext gl_ = nullptr;
  bool ready_ = false;
};

// A frame of ours, then a frame of the reference, in turn and timed apart: counters `ours_name`
// (software_ms unless named), osmesa_ms and their ratio (above 1 ours is faster).
template <class Ours, class Reference>
void TimeSideBySide(benchmark::State& state, Ours ours, Reference reference, const char* ours_name = "software_ms") {
  side_by_side::Time(state, ours, reference, ours_name, "osmesa_ms");
}

}  // namespace osmesa_batches
