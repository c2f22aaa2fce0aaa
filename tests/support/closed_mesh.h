#pragma once
// Closed meshes for the rasterisers' fill rule: a rectangle cut into many small triangles that
// share their edges, with the inner points off the pixel grid, and the pixels it must cover. Every
// pixel whose centre lies inside the rectangle must be drawn by exactly one triangle: a pixel no
// triangle takes shows the clear colour through a seam, a pixel two take is drawn twice (a
// translucent mesh shows it darker).
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ClosedMesh {
  std::string name;
  float left, top, right, bottom;          // the outline: the mesh covers exactly this rectangle
  std::vector<std::array<float, 2>> points;  // screen x and y (rows grow downwards)
  // Corner indices, each triangle clockwise on the screen: (b - a) x (c - a) > 0 with y down.
  std::vector<std::array<int, 3>> triangles;

  // Whether the pixel whose centre is (x + offset, y + offset) lies inside the outline, the
  // outline's left and top sides inside and its right and bottom sides outside.
  bool Inside(int x, int y, float offset) const {
    const float cx = static_cast<float>(x) + offset, cy = static_cast<float>(y) + offset;
    return cx >= left && cx < right && cy >= top && cy < bottom;
  }

  void Add(int a, int b, int c) {
    const auto& p = points;
    const float cross = (p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[b][1] - p[a][1]) * (p[c][0] - p[a][0]);
    if (cross > 0) triangles.push_back({a, b, c});
    else if (cross < 0) triangles.push_back({a, c, b});
  }
};

// The rectangle cut into columns x rows cells, each cut along one diagonal (alternating), with
// every inner point moved by up to `jitter` of a cell each way by a fixed pseudo-random sequence,
// then by `hair` down on odd columns and up on even ones. Border points stay on the rectangle's
// sides.
inline ClosedMesh CutIntoCells(const std::string& name, float left, float top, float right, float bottom, int columns,
                               int rows, float jitter, uint32_t seed, float hair = 0) {
  ClosedMesh mesh{name, left, top, right, bottom, {}, {}};
  const float w = (right - left) / static_cast<float>(columns), h = (bottom - top) / static_cast<float>(rows);
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<float>((state >> 8) & 0xffff) / 65535.0f * 2.0f - 1.0f;  // -1..1
  };
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      float x = c == columns ? right : left + w * static_cast<float>(c);
      float y = r == rows ? bottom : top + h * static_cast<float>(r);
      if (c > 0 && c < columns && r > 0 && r < rows) {
        x += next() * jitter * w;
        y += next() * jitter * h + (c % 2 ? hair : -hair);
      }
      mesh.points.push_back({x, y});
    }
  auto at = [columns](int r, int c) { return r * (columns + 1) + c; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int a = at(r, c), b = at(r, c + 1), d = at(r + 1, c), e = at(r + 1, c + 1);
      if ((r + c) % 2) {
        mesh.Add(a, b, e);
        mesh.Add(a, e, d);
      } else {
        mesh.Add(a, b, d);
        mesh.Add(b, e, d);
      }
    }
  return mesh;
}

// The rectangle cut into a fan of long, thin triangles from one inner point to `perSide` points
// along each side.
inline ClosedMesh CutIntoFan(const std::string& name, float left, float top, float right, float bottom, float cx,
                             float cy, int perSide) {
  ClosedMesh mesh{name, left, top, right, bottom, {{cx, cy}}, {}};
  const float corners[5][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < perSide; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(perSide);
      mesh.points.push_back({corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t,
                             corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t});
    }
  const int n = static_cast<int>(mesh.points.size()) - 1;
  for (int i = 0; i < n; ++i) mesh.Add(0, 1 + i, 1 + (i + 1) % n);
  return mesh;
}

// The closed meshes both rasterisers are checked with, on a screen of 640 x 480 pixels whose pixel
// centres lie `centre` past whole coordinates: small cells and slivers in the screen's top left
// corner, and long slivers across the whole screen, where the rounding of an edge's sums is the
// coarsest.
inline std::vector<ClosedMesh> ClosedMeshes(float centre) {
  const float c = centre, h = 1.0f / 256.0f;
  return {
      CutIntoCells("fine cells, corners off the grid", 2.3f, 1.7f, 61.6f, 45.2f, 23, 17, 0.35f, 7),
      CutIntoCells("cells of about one pixel", 2.3f, 1.7f, 61.6f, 45.2f, 50, 40, 0.3f, 11),
      // Edges through pixel centres: the fill rule alone decides their pixels.
      CutIntoCells("corners on pixel centres", 2 + c, 2 + c, 58 + c, 42 + c, 28, 20, 0.0f, 1),
      CutIntoCells("corners on and between pixel centres", 2 + c, 2 + c, 59.5f + c, 44 + c, 23, 28, 0.0f, 1),
      // Nearly level edges whose ends lie a hair above and below where rows begin: on the rows of
      // centres, and just past them, where the rasteriser's 1/256 steps put the start of a row.
      CutIntoCells("corners a hair off rows of centres", 2.3f, 2 + c, 61.6f, 44 + c, 19, 21, 0.0f, 1, 0.0004f),
      CutIntoCells("corners a hair off the next 1/256", 2.3f, 2 + c + h, 61.6f, 44 + c + h, 19, 21, 0.0f, 1, 0.0004f),
      CutIntoCells("jittered corners a hair off the next 1/256", 2.3f, 2 + c + h, 61.6f, 44 + c + h, 19, 21, 0.25f, 3,
                   0.0004f),
      CutIntoFan("slivers fanning out from one point", 2.3f, 1.7f, 61.6f, 45.2f, 31.37f, 22.81f, 37),
      CutIntoCells("cells across the screen", 3.3f, 2.7f, 631.6f, 471.2f, 61, 47, 0.25f, 5),
      CutIntoFan("slivers across the screen", 3.3f, 2.7f, 631.6f, 471.2f, 303.37f, 222.81f, 102),
      CutIntoFan("slivers across the screen from another point", 3.3f, 2.7f, 631.6f, 471.2f, 312.37f, 222.81f, 111),
  };
}

}  // namespace test_support
