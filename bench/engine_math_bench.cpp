// The math routines the renderers call per vertex and per object: point and clip transforms
// (one at a time and in strided batches), matrix products, normalisation and the table lookups,
// beside the library calls the tables replace.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_math.h"

namespace {

// The engine's tables live between geInitialize and geTerminate.
struct Engine {
  Engine() { geInitialize(nullptr); }
  ~Engine() { geTerminate(); }
};

// Built on the first call and kept for the program's life. The callers here make their Engine
// first, so the engine is initialised while the matrix is being built.
const geMatrix& ViewMatrix() {
  static geMatrix m = [] {
    geMatrix r;
    geVector axis = {0.3f, 1.0f, 0.2f};
    geRotationMatrixAxisAngle(0.7, &axis, &r);
    geVector t = {10, -20, 300};
    geTranslateMatrix(&r, &t, 0);
    // The last column feeds w, so 1 here and 0 in m[15] make w depend on the point's z instead of
    // staying 1.
    r.m[11] = 1.0f;  // a projective last column, as a view-projection has
    r.m[15] = 0.0f;
    return r;
  }();
  return m;
}

// The position comes first because the batch transform is given the array's start as its first
// point and steps by sizeof(Vertex), 32 bytes.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

// Points on a spiral of radius 100 that rises 0.5 a step, with i taken as radians: i = 2 gives
// about (90.9, -41.6, 1).
std::vector<Vertex> Vertices(int n) {
  std::vector<Vertex> vertices(n);
  for (int i = 0; i < n; ++i) {
    float f = static_cast<float>(i);
    vertices[i] = {std::sin(f) * 100, std::cos(f) * 100, f * 0.5f, 0, 0, 1, 0, 0};
  }
  return vertices;
}

void BM_TransformPoint(benchmark::State& state) {
  Engine engine;
  std::vector<Vertex> vertices = Vertices(1024);
  for (auto _ : state) {
    for (const Vertex& v : vertices) {
      geVector p = {v.x, v.y, v.z}, out;
      geTransformPoint(&ViewMatrix(), &p, &out);
      benchmark::DoNotOptimize(out);
    }
  }
  // Counting points rather than passes lets this rate be compared with the batch benchmark's.
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_TransformPoint);

void BM_TransformPointToClip(benchmark::State& state) {
  Engine engine;
  std::vector<Vertex> vertices = Vertices(1024);
  for (auto _ : state) {
    for (const Vertex& v : vertices) {
      geVector p = {v.x, v.y, v.z};
      geVector4 out;
      geTransformPointToClip(&ViewMatrix(), &p, &out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_TransformPointToClip);

void BM_TransformPoints4Strided(benchmark::State& state) {
  Engine engine;
  const int n = static_cast<int>(state.range(0));
  std::vector<Vertex> vertices = Vertices(n);
  std::vector<geVector4> clip(n);
  for (auto _ : state) {
    // The input stride skips normals and texture coordinates, while the output is packed. Both
    // vectors must hold n elements.
    geTransformPoints4(&ViewMatrix(), n, sizeof(Vertex), sizeof(geVector4), vertices.data(), clip.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The largest size reads 16384 x 32 bytes = 512 KiB of vertices a pass, so memory access weighs
// more than at 64.
BENCHMARK(BM_TransformPoints4Strided)->Arg(64)->Arg(1024)->Arg(16384);

void BM_MultiplyMatrices(benchmark::State& state) {
  Engine engine;
  geMatrix world = ViewMatrix(), out;
  for (auto _ : state) {
    geMultiplyMatrices(&world, &ViewMatrix(), &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MultiplyMatrices);

void BM_Normalize(benchmark::State& state) {
  Engine engine;
  geSetMinDistance(0.001f);
  std::vector<Vertex> vertices = Vertices(1024);
  for (auto _ : state) {
    for (const Vertex& v : vertices) {
      // A fresh copy for each vertex, since the call below overwrites its input; otherwise later
      // passes would normalise unit vectors. The spiral's radius keeps the length at 100 or more.
      geVector n = {v.x, v.y, v.z + 1};
      geNormalize(&n, &n);
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_Normalize);

void BM_DotAndCross(benchmark::State& state) {
  Engine engine;
  std::vector<Vertex> vertices = Vertices(1024);
  geVector light = {0.3f, 0.4f, 0.866f};
  for (auto _ : state) {
    for (const Vertex& v : vertices) {
      geVector p = {v.x, v.y, v.z}, c;
      float d;
      geDotProduct(&p, &light, &d);
      geCrossProduct(&p, &light, &c);
      // Each result is kept separately, so neither product can be discarded as unused.
      benchmark::DoNotOptimize(d);
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_DotAndCross);

void BM_FastSqrt(benchmark::State& state) {
  Engine engine;
  float x = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(geFastSqrt(x));
    // The argument changes on each iteration until x reaches 8388608, where 0.37 is less than half
    // the spacing between floats and x stays put.
    x += 0.37f;
  }
}
BENCHMARK(BM_FastSqrt);

void BM_LibrarySqrt(benchmark::State& state) {
  float x = 1.0f;
  // Same start and step as BM_FastSqrt, so both see the same arguments. No Engine is needed, as
  // only the standard library is called.
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sqrt(x));
    x += 0.37f;
  }
}
BENCHMARK(BM_LibrarySqrt);

void BM_SinDegTable(benchmark::State& state) {
  Engine engine;
  float angle = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(geSinDeg(angle));
    // The angle is never wrapped, so the lookup also has to handle values beyond a full turn: step
    // 52 passes 364. As 7 and 360 share no factor, 360 steps visit every whole degree.
    angle += 7.0f;
  }
}
BENCHMARK(BM_SinDegTable);

void BM_LibrarySin(benchmark::State& state) {
  float angle = 0.0f;
  for (auto _ : state) {
    // The factor turns degrees into radians (90 becomes about 1.5708), and this multiplication is
    // part of the measured time.
    benchmark::DoNotOptimize(std::sin(angle * 0.0174533f));
    angle += 7.0f;
  }
}
BENCHMARK(BM_LibrarySin);

}  // namespace
