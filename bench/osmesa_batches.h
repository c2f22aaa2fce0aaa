#pragma once
// The reference side of the renderer benchmarks: triangles with their texture, texture coordinates
// and colours, drawn by OSMesa's software GL through the engine camera's view and projection into
// the bound 565 buffer. An OSMesa context must be current. llvmpipe is held to one thread (it reads
// LP_NUM_THREADS when the first context is made), as the engine's software renderer draws on one.
#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "engine/ge_camera.h"

namespace osmesa_batches {

inline const bool kOneThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

// One textured triangle batch for GL: three points, uvs and colours per triangle.
struct GlBatch {
  std::vector<float> xyz, uv;
  std::vector<uint8_t> rgba;
  GLuint texture = 0;
};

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

// One frame: clear, every batch, finish.
inline void DrawFrame(const std::vector<GlBatch>& batches) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const GlBatch& batch : batches) {
    if (batch.texture) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, batch.texture);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    glVertexPointer(3, GL_FLOAT, 0, batch.xyz.data());
    glTexCoordPointer(2, GL_FLOAT, 0, batch.uv.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, batch.rgba.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.xyz.size() / 3));
  }
  glFinish();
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

}  // namespace osmesa_batches
