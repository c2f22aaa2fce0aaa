/*
 * Turns a grid of height samples into cubic Bézier patches, covers them with matching texture
 * tiles and draws them with a detail that falls with distance. Creation builds all patches first,
 * then picks tiles row by row, because a choice depends on the cells below and to the left.
 * Rendering culls each cell by its height bounds, gives its four edges levels, tessellates it into
 * a shared vertex buffer and submits the triangles. Neighbouring cells must reach identical
 * levels, positions and heights along a common edge, or cracks open between them; much of the
 * arithmetic is arranged for that.
 */
#include "engine/ge_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_random.h"
#include "engine/ge_renderer.h"
#include "engine/ut_alloc.h"

// Indexed by orientation, then by cell edge: 0 at the high y side, 1 at high x, 2 at low y, 3 at
// low x. The value is the slot in a tile's edgeCode, and the slot modulo 4 is the tile edge that
// lands there. In orientation 1 the tile's edge 3 lies on cell edge 0 and its edge 0, through slot
// 4, on cell edge 1.
const int32_t kGeTerrainEdgeSlot[8][4] = {{0, 1, 2, 3}, {3, 4, 1, 6}, {6, 7, 4, 5}, {5, 2, 7, 0},
                                          {4, 3, 6, 1}, {7, 6, 5, 4}, {2, 5, 0, 7}, {1, 0, 3, 2}};
// Gives the tile corner that lands on a cell corner, counted from low x, high y through high x,
// high y. Orientations 0 to 3 shift the corners round; 4 to 7 run them backwards, which mirrors
// the tile. This table and the edge slots describe the same eight placements and must change
// together.
const int32_t kGeTerrainTileCorner[8][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0},
                                            {1, 0, 3, 2}, {0, 3, 2, 1}, {3, 2, 1, 0}, {2, 1, 0, 3}};

namespace {

// The terrain's cell counters: cells considered, cells in view, patches drawn.
int32_t g_cell_counters[3] = {0, 0, 0};

constexpr float kThird = 0.33333334f;
constexpr float kNinth = 0.11111111f;
// At this distance the falling level reaches the terrain's minimum.
constexpr float kFarLevelDistance = 30000.0f;
constexpr int32_t kMaxLevel = 12;
constexpr int32_t kMaxVertices = (kMaxLevel + 1) * (kMaxLevel + 1);
static_assert(sizeof(geTerrainMesh::vertex) / sizeof(geTerrainVertex) == kMaxVertices, "a patch's vertices fit");

// The cubic Bézier basis in power form; symmetric.
constexpr float kBasis[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
// The parameters of the 4 × 4 evaluation points.
constexpr float kGridParameter[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};

// The neighbour across an edge sees it as its opposite one: 0 pairs with 2, 1 with 3.
int32_t Opposite(int32_t edge) { return (edge + 2) & 3; }

// K = M · Pᵀ · M for a 4 × 4 control grid P (i along t, j along s).
void PowerCoefficients(const float control[16], float k[16]) {
  float left[4][4];  // M · Pᵀ
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Walking along row j of the control grid is what transposes P, so rows of the result belong
      // to powers of s and columns to powers of t. The constant term k[15] comes out as
      // control[0], the height at s = t = 0.
      float sum = 0.0f;
      for (int n = 0; n < 4; ++n) sum += kBasis[i][n] * control[j * 4 + n];
      left[i][j] = sum;
    }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int n = 0; n < 4; ++n) sum += left[i][n] * kBasis[n][j];
      k[i * 4 + j] = sum;
    }
}

// a · K · bᵀ for row vectors a (along s) and b (along t).
float Bilinear(const float k[16], const float a[4], const float b[4]) {
  float result = 0.0f;
  for (int i = 0; i < 4; ++i) {
    float row = 0.0f;
    for (int j = 0; j < 4; ++j) row += k[i * 4 + j] * b[j];
    result += a[i] * row;
  }
  return result;
}

// Highest power first, to match the order of the rows in kBasis; u = 0.5 gives 0.125, 0.25, 0.5,
// 1.
void Powers(float u, float out[4]) {
  out[0] = u * u * u;
  out[1] = u * u;
  out[2] = u;
  out[3] = 1.0f;
}

// The derivatives of the entries of Powers in the same order, so Bilinear yields a slope when one
// of its vectors comes from here; u = 0.5 gives 0.75, 1, 1, 0.
void PowerSlopes(float u, float out[4]) {
  out[0] = 3.0f * u * u;
  out[1] = 2.0f * u;
  out[2] = 1.0f;
  out[3] = 0.0f;
}

// A cubic Bézier curve through four control values at u, in power form with Horner's rule. Edges
// shared by two patches are evaluated this way from the control values both patches hold, so the
// two patches give the very same heights along them.
float EdgeCurve(float p0, float p1, float p2, float p3, float u) {
  // The ends are the corner heights themselves, which the patches of both edges meeting there hold.
  if (u == 0.0f) return p0;
  // Summing the four coefficients at u = 1 could round away from p3, and the cell across the
  // corner would then differ.
  if (u == 1.0f) return p3;
  const float p[4] = {p0, p1, p2, p3};
  float c[4];
  for (int j = 0; j < 4; ++j) {
    float sum = 0.0f;
    for (int n = 0; n < 4; ++n) sum += p[n] * kBasis[n][j];
    c[j] = sum;
  }
  return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

// The control heights of cell (r, c) from its four corner samples.
void ControlHeights(const geTerrainDesc& d, int32_t r, int32_t c, float p[16]) {
  // Samples sit on cell corners, so a row holds one more than there are columns and the array has
  // rows + 1 rows.
  const int32_t stride = d.columns + 1;
  auto P = [p](int i, int j) -> float& { return p[i * 4 + j]; };
  const geTerrainSample& a = d.samples[r * stride + c];
  P(0, 0) = a.h;
  // A cubic Bézier curve leaves its end with three times the step to the next control value, so a
  // third of the slope gives that value: h = 10 and hx = 6 give 12. Slopes are therefore per cell,
  // not per world unit. At the far end of an axis the step is subtracted.
  P(0, 1) = a.h + a.hx * kThird;
  P(1, 0) = a.h + a.hy * kThird;
  // The twist term takes the product of the two step directions as its sign: plus at this corner
  // and the diagonal one, minus at the other two.
  P(1, 1) = a.h + (a.hx + a.hy) * kThird + a.hxy * kNinth;
  const geTerrainSample& b = d.samples[r * stride + c + 1];
  P(0, 3) = b.h;
  P(0, 2) = b.h - b.hx * kThird;
  P(1, 3) = b.h + b.hy * kThird;
  P(1, 2) = b.h + (b.hy - b.hx) * kThird - b.hxy * kNinth;
  const geTerrainSample& e = d.samples[(r + 1) * stride + c];
  P(3, 0) = e.h;
  P(3, 1) = e.h + e.hx * kThird;
  P(2, 0) = e.h - e.hy * kThird;
  P(2, 1) = e.h + (e.hx - e.hy) * kThird - e.hxy * kNinth;
  const geTerrainSample& f = d.samples[(r + 1) * stride + c + 1];
  P(3, 3) = f.h;
  P(3, 2) = f.h - f.hx * kThird;
  P(2, 3) = f.h - f.hy * kThird;
  P(2, 2) = f.h - (f.hx + f.hy) * kThird + f.hxy * kNinth;
}

void BuildPatch(const geTerrainDesc& d, int32_t r, int32_t c, geTerrainPatch* patch) {
  ControlHeights(d, r, c, patch->control);
  // A Bézier surface stays between its lowest and highest control value, so these two bound the
  // whole patch without evaluating it. Culling relies on that.
  patch->low = *std::min_element(patch->control, patch->control + 16);
  patch->high = *std::max_element(patch->control, patch->control + 16);
  PowerCoefficients(patch->control, patch->k);
  for (int i = 0; i < 4; ++i) {
    float t[4], dt[4];
    Powers(kGridParameter[i], t);
    PowerSlopes(kGridParameter[i], dt);
    for (int j = 0; j < 4; ++j) {
      float s[4], ds[4];
      Powers(kGridParameter[j], s);
      PowerSlopes(kGridParameter[j], ds);
      const int n = i * 4 + j;
      patch->height[n] = Bilinear(patch->k, s, t);
      // The cross product of the tangents (cellSize, 0, ds slope) and (0, cellSize, dt slope),
      // divided by cellSize. The slopes are per cell, which is why z is the cell size and not 1.
      const float nx = -Bilinear(patch->k, ds, t), ny = -Bilinear(patch->k, s, dt), nz = d.cellSize;
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      const float scale = length > 0.0f ? 1.0f / length : 0.0f;
      patch->normal[n][0] = nx * scale;
      patch->normal[n][1] = ny * scale;
      patch->normal[n][2] = nz * scale;
    }
  }
}

struct Candidate {
  int32_t tile;
  int32_t orientation;
  float score;
  float probability;
};

// Whether the candidate's code meets the neighbour's: equal, or negated when even.
bool CodesFit(int32_t cell, int32_t neighbour) {
  // Widened, so that the negation of the most negative code is a number too.
  return cell == neighbour || (int64_t{cell} == -int64_t{neighbour} && cell % 2 == 0);
}

// Without a neighbour, at the border of the grid, everything fits. Otherwise the neighbour's tile
// and orientation must already have been chosen, as they are read here to find its code on the
// shared edge.
bool FitsNeighbour(const geTerrain* terrain, const geTerrainTile& candidate, int32_t orientation,
                   const geTerrainPatch* neighbour, int32_t edge) {
  if (!neighbour) return true;
  const geTerrainTile& other = terrain->tiles[neighbour->tile];
  const int32_t theirs = other.edgeCode[kGeTerrainEdgeSlot[neighbour->orientation][Opposite(edge)]];
  const int32_t ours = candidate.edgeCode[kGeTerrainEdgeSlot[orientation][edge]];
  // Codes 4 and -4 fit each other, while 3 fits nothing but 3.
  return CodesFit(ours, theirs);
}

// The colour of one of the 16 lighting points: the ambient colour and what each light adds.
void LightPoint(const geTerrain* terrain, const geLight* const* lights, int32_t count, const float point[3],
                const float normal[3], float out[3]) {
  // Sums are left unclamped, so strong lights may exceed 1; PackChannel limits them after
  // interpolation.
  for (int i = 0; i < 3; ++i) out[i] = terrain->ambient[i];
  for (int32_t n = 0; n < count; ++n) {
    const geLight& light = *lights[n];
    float amount = 0.0f;
    if (light.kind == 2) {
      // The direction is the way the light travels, so a surface facing it has a negative product
      // and the brightness is its negation.
      const float d = normal[0] * light.direction[0] + normal[1] * light.direction[1] + normal[2] * light.direction[2];
      if (d < 0.0f) amount = -d;
    } else if (light.kind == 1) {
      const float v[3] = {light.position[0] - point[0], light.position[1] - point[1], light.position[2] - point[2]};
      const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      if (light.hasRange && squared >= light.range * light.range) continue;
      const float facing = v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2];
      // Besides surfaces turned away, this drops a light lying exactly on the point, where v is
      // zero and the division by length below would fail.
      if (facing <= 0.0f) continue;
      const float length = std::sqrt(squared);
      float attenuation = light.attenuation[0];
      // The second factor counts in full at the light and fades linearly to nothing at the range:
      // with range 100, distance 25 and factors 0 and 1 the attenuation is 0.75.
      if (light.hasRange && light.range > 0.0f)
        attenuation += (light.range - length) * light.attenuation[1] / light.range;
      amount = attenuation * facing / length;
    }
    for (int i = 0; i < 3; ++i) out[i] += amount * light.color[i];
  }
}

uint32_t PackChannel(float value) {
  const float scaled = value * 255.0f;
  // Written as a negation so that NaN also gives 0 and never reaches the conversion. Fractions are
  // cut off: 0.5 becomes 127.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

// The level depends on nothing but the terrain and the distance, so two cells that measure the
// same edge get the same level. A fixed level is returned as it is, and geTessellateTerrainPatch
// refuses it outside 1 to 12.
int32_t geTerrainEdgeLevel(const geTerrain* terrain, float distance) {
  if (terrain->fixedLevel != 0) return terrain->fixedLevel;
  // Falls linearly from maxLevel at a distance of one cell to minLevel at the far distance, with
  // 0.5 added for rounding. With cell size 2000, levels 1 to 9 and distance 16000 this is 4 + 1 +
  // 0.5, so level 5. Nearer than one cell it can rise above maxLevel.
  const float value = (kFarLevelDistance - distance) * static_cast<float>(terrain->maxLevel - terrain->minLevel) /
                          (kFarLevelDistance - terrain->cellSize) +
                      static_cast<float>(terrain->minLevel) + 0.5f;
  // Truncation toward zero, then the minimum below and 12 above; decided on the float so that no
  // out-of-range value is ever converted.
  if (!(value >= static_cast<float>(terrain->minLevel))) return terrain->minLevel;
  if (value >= static_cast<float>(kMaxLevel + 1)) return kMaxLevel;
  return static_cast<int32_t>(value);
}

// s and t run from 0 to 1 over the cell. Along the borders tessellation uses EdgeCurve instead, as
// this sum may round differently in the two patches.
float geTerrainPatchHeight(const geTerrainPatch* patch, float s, float t) {
  float a[4], b[4];
  Powers(s, a);
  Powers(t, b);
  return Bilinear(patch->k, a, b);
}

// Weighs every tile in every orientation that fits the neighbours below and to the left, favouring
// those whose corner heights are close to the cell's, and lets x pick among them. A small x
// selects the most probable candidate.
int32_t geChooseTerrainTile(const geTerrain* terrain, const float* corner, const geTerrainPatch* below,
                            const geTerrainPatch* left, float x, int32_t* tile, int32_t* orientation) {
  if (!terrain || !corner || !tile || !orientation) return kGeNullPtrParam;
  std::vector<Candidate> candidates;
  for (int32_t n = 0; n < terrain->tileCount; ++n) {
    const geTerrainTile& candidate = terrain->tiles[n];
    for (int32_t o = 0; o < 8; ++o) {
      if (!FitsNeighbour(terrain, candidate, o, below, 2) || !FitsNeighbour(terrain, candidate, o, left, 3)) continue;
      float score = 1.0f;
      // The score starts at 1, so a perfect match cannot cause a division by zero below.
      for (int k = 0; k < 4; ++k) score += std::fabs(corner[k] - candidate.cornerHeight[kGeTerrainTileCorner[o][k]]);
      candidates.push_back({n, o, score, 0.0f});
    }
  }
  *tile = 0;
  *orientation = 0;
  // When nothing fits, tile 0 in orientation 0 stands and no error is reported, so edges there may
  // not match.
  if (candidates.empty()) return kGeNoError;
  float total = 0.0f;
  for (const Candidate& c : candidates) total += c.score;
  float weights = 0.0f;
  for (Candidate& c : candidates) {
    // Probabilities go with the inverse of the score. Scores 1 and 3 give 4 and 1.333, which
    // normalise to 0.75 and 0.25.
    c.probability = total / c.score;
    weights += c.probability;
  }
  for (Candidate& c : candidates) c.probability /= weights;
  // Highest probability first; a stable order keeps equal ones as they were listed, so that every
  // client picks alike.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.probability > b.probability; });
  // The head start takes the last sum to about 1.01, so rounding cannot leave an x below 1 without
  // a candidate. With probabilities 0.75 and 0.25, x = 0.7 takes the first and x = 0.9 the second.
  float sum = 0.01f;
  for (const Candidate& c : candidates) {
    sum += c.probability;
    if (sum >= x) {
      *tile = c.tile;
      *orientation = c.orientation;
      return kGeNoError;
    }
  }
  return kGeNoError;
}

// The sample array must hold (rows + 1) × (columns + 1) entries. Samples and tiles are read during
// the call and copied or converted, so the terrain keeps no pointer to either array.
int32_t geCreateTerrain(const geTerrainDesc* d, geTerrain** out) {
  if (!out) return kGeNullPtrParam;
  *out = nullptr;
  if (!d || !d->samples || (d->tileCount > 0 && !d->tiles)) return kGeNullPtrParam;
  // The grid must be one the sample array can hold and every patch buffer can be counted.
  if (d->rows <= 0 || d->columns <= 0 || d->rows > 4096 || d->columns > 4096 || d->tileCount < 0 ||
      d->tileCount > 65536 || !(d->cellSize > 0.0f))
    return kGeIndexOutOfRange;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geTerrain), &block);
  if (result != kGeNoError) return result;
  auto* terrain = static_cast<geTerrain*>(block);
  *out = terrain;
  // From here on the caller holds the terrain through *out even if a later step returns an error;
  // those returns free nothing.
  terrain->rows = d->rows;
  terrain->columns = d->columns;
  terrain->cellSize = d->cellSize;
  terrain->fixedLevel = 0;
  terrain->tileCount = d->tileCount;
  terrain->minLevel = d->minLevel;
  terrain->maxLevel = d->maxLevel;
  terrain->seed = d->seed;
  terrain->lighting = 1;
  if (d->tileCount > 0) {
    if ((result = utAlloc(static_cast<uint32_t>(sizeof(geTerrainTile) * static_cast<size_t>(d->tileCount)),
                          &block)) != kGeNoError)
      return result;
    terrain->tiles = static_cast<geTerrainTile*>(block);
    std::memcpy(terrain->tiles, d->tiles, sizeof(geTerrainTile) * static_cast<size_t>(d->tileCount));
  }
  const size_t cells = static_cast<size_t>(d->rows) * static_cast<size_t>(d->columns);
  if ((result = utAlloc(static_cast<uint32_t>(sizeof(geTerrainPatch) * cells), &block)) != kGeNoError) return result;
  terrain->patches = static_cast<geTerrainPatch*>(block);
  for (int32_t r = 0; r < d->rows; ++r)
    for (int32_t c = 0; c < d->columns; ++c) BuildPatch(*d, r, c, &terrain->patches[r * d->columns + c]);

  RANDOM16* random = geCreateRandom();
  if (!random) return kGeOutOfMemory;
  // The same seed, samples and tiles lead to the same choices, because the cells are visited in a
  // fixed order and one number is drawn for each.
  geSeedRandom(random, d->seed);
  const int32_t stride = d->columns + 1;
  for (int32_t r = 0; r < d->rows; ++r) {
    for (int32_t c = 0; c < d->columns; ++c) {
      // The low 16 bits give a value from 0 up to, but not including, 1.
      const float draw = static_cast<float>(geNextRandom(random) & 0xffff) / 65536.0f;
      // Same corner order as kGeTerrainTileCorner: low x, high y first, then round by high x.
      const float corner[4] = {d->samples[(r + 1) * stride + c].h, d->samples[(r + 1) * stride + c + 1].h,
                               d->samples[r * stride + c + 1].h, d->samples[r * stride + c].h};
      geTerrainPatch* patch = &terrain->patches[r * d->columns + c];
      const geTerrainPatch* below = r > 0 ? &terrain->patches[(r - 1) * d->columns + c] : nullptr;
      const geTerrainPatch* left = c > 0 ? &terrain->patches[r * d->columns + c - 1] : nullptr;
      // Squaring the draw pulls it toward 0 and so toward the better matches: 0.5 becomes 0.25.
      // With no tiles at all this stores tile 0, which rendering does not look up.
      geChooseTerrainTile(terrain, corner, below, left, draw * draw, &patch->tile, &patch->orientation);
    }
  }
  geDestroyRandom(random);

  // Every tile is drawn inset by half a texel, so that filtering never reaches the opposite edge.
  const float a = d->textureSize > 0 ? 0.5f / static_cast<float>(d->textureSize) : 0.0f, b = 1.0f - a;
  // In the order of the tile corners, with the first repeated at the end. A texture size of 64
  // gives a = 0.0078125 and b = 0.9921875.
  const float corners[5][2] = {{a, b}, {b, b}, {b, a}, {a, a}, {a, b}};
  std::memcpy(terrain->textureCorner, corners, sizeof corners);
  return kGeNoError;
}

// The parts go first, since their pointers live in the terrain block. The result is that of
// freeing the block itself.
int32_t geDestroyTerrain(geTerrain* terrain) {
  if (!terrain) return kGeNullPtrParam;
  if (terrain->tiles) utFree(terrain->tiles);
  if (terrain->patches) utFree(terrain->patches);
  geFreeTerrainLights(terrain);
  return utFree(terrain);
}

int32_t geGetTerrainNumTiles(geTerrain* terrain, int32_t* count) {
  if (!terrain || !count) return kGeNullPtrParam;
  *count = terrain->tileCount;
  return kGeNoError;
}

// The array must have room for the count from geGetTerrainNumTiles. The copies are shallow, so
// their material pointers are the terrain's own.
int32_t geGetTerrainTiles(geTerrain* terrain, geTerrainTile* tiles) {
  if (!terrain || !tiles) return kGeNullPtrParam;
  if (terrain->tileCount > 0)
    std::memcpy(tiles, terrain->tiles, sizeof(geTerrainTile) * static_cast<size_t>(terrain->tileCount));
  return kGeNoError;
}

// Levels follow the edge order: high y, high x, low y, low x. The result is a full rectangular
// grid sized by the larger level of each opposite pair; an edge with fewer steps repeats its end
// point, which leaves triangles of no area instead of cracks.
int32_t geTessellateTerrainPatch(const geTerrain* terrain, int32_t row, int32_t column, const int32_t* levels,
                                 const geLight* const* lights, int32_t lightCount, geTerrainMesh* mesh) {
  if (!terrain || !levels || !mesh) return kGeNullPtrParam;
  if (row < 0 || row >= terrain->rows || column < 0 || column >= terrain->columns) return kGeIndexOutOfRange;
  int32_t L[4];
  for (int i = 0; i < 4; ++i) {
    if (levels[i] < 1 || levels[i] > kMaxLevel) return kGeIndexOutOfRange;
    L[i] = levels[i];
  }
  const geTerrainPatch& patch = terrain->patches[row * terrain->columns + column];
  const float size = terrain->cellSize;
  // The terrain is centred on the origin in x and y.
  const float originX = -static_cast<float>(terrain->columns) * size / 2.0f;
  const float originY = -static_cast<float>(terrain->rows) * size / 2.0f;
  // Both neighbours of a grid line compute it from the same expression.
  const float x0 = originX + static_cast<float>(column) * size, x1 = originX + static_cast<float>(column + 1) * size;
  const float y0 = originY + static_cast<float>(row) * size, y1 = originY + static_cast<float>(row + 1) * size;
  const int32_t n = std::max(L[0], L[2]), m = std::max(L[1], L[3]);
  mesh->columns = n + 1;
  mesh->rows = m + 1;

  // The cell's texture corners.
  const int32_t* tileCorner = kGeTerrainTileCorner[patch.orientation & 7];
  // Three corners suffice because the mapping is affine: corner 3 is the origin, corner 0 minus
  // corner 3 the t direction, and corner 1 minus corner 0 the s direction. At s = t = 1 the terms
  // leave corner 1.
  const float* c0 = terrain->textureCorner[tileCorner[0]];
  const float* c1 = terrain->textureCorner[tileCorner[1]];
  const float* c3 = terrain->textureCorner[tileCorner[3]];

  // Colour: the ambient word, or three bicubic colour patches over the lit 4 × 4 points.
  const bool lit = lightCount > 0 && lights;
  const uint32_t ambientWord = 0xff000000u | (terrain->ambientPacked & 0x00ffffffu);
  float colourK[3][16];
  if (lit) {
    float grid[3][16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const int p = i * 4 + j;
        const float point[3] = {x0 + kGridParameter[j] * size, y0 + kGridParameter[i] * size, patch.height[p]};
        float colour[3];
        LightPoint(terrain, lights, lightCount, point, patch.normal[p], colour);
        for (int ch = 0; ch < 3; ++ch) grid[ch][p] = colour[ch];
      }
    // The lit values serve as control values, so the surface meets the four corner colours and
    // only approaches the others.
    for (int ch = 0; ch < 3; ++ch) PowerCoefficients(grid[ch], colourK[ch]);
  }

  // Row parameters as whole steps along the left (L3) and right (L1) edges, so that each edge
  // shows exactly its own level's steps and the rule compares exact fractions.
  int32_t left = 0, right = 0;
  const float* P = patch.control;
  for (int32_t i = 0; i <= m; ++i) {
    // The edge with more steps advances on every row and the other follows when it is not ahead;
    // multiplying crosswise compares the fractions in integers. With L3 = 4 and L1 = 2, left goes
    // 1, 2, 3, 4 and right goes 1, 1, 2, 2.
    if (i > 0) {
      if (i == 1) {
        left = std::min(left + 1, L[3]);
        right = std::min(right + 1, L[1]);
      } else if (L[3] > L[1]) {
        const bool follow = left * L[1] >= right * L[3];  // tl >= tr
        left = std::min(left + 1, L[3]);
        if (follow) right = std::min(right + 1, L[1]);
      } else {
        const bool follow = left * L[1] <= right * L[3];  // tl <= tr
        right = std::min(right + 1, L[1]);
        if (follow) left = std::min(left + 1, L[3]);
      }
      // Whatever the stepping reached, the last row lies on the high y edge.
      if (i == m) left = L[3], right = L[1];
    }
    const float tl = left >= L[3] ? 1.0f : static_cast<float>(left) / static_cast<float>(L[3]);
    const float tr = right >= L[1] ? 1.0f : static_cast<float>(right) / static_cast<float>(L[1]);
    const bool bottom = i == 0, top = i == m;
    // The column step: 1/L2 on the first row, growing linearly to exactly 1/L0 on the last.
    const float w2 = 1.0f / static_cast<float>(L[2]), w0 = 1.0f / static_cast<float>(L[0]);
    // With level 4 on top, 2 at the bottom and four row steps, the middle row has w = 0.375, so s
    // runs 0, 0.375, 0.75, 1, 1.
    const float w = bottom ? w2 : (top ? w0 : w2 + (w0 - w2) * static_cast<float>(i) / static_cast<float>(m));
    const int32_t edgeLevel = bottom ? L[2] : L[0];
    for (int32_t j = 0; j <= n; ++j) {
      float s;
      if (j == n) {
        s = 1.0f;
      } else if (bottom || top) {
        // A direct division, not j * w, so that the cell across this edge computes the same s from
        // the same level.
        s = j >= edgeLevel ? 1.0f : static_cast<float>(j) / static_cast<float>(edgeLevel);
      } else {
        s = std::min(static_cast<float>(j) * w, 1.0f);
      }
      const float t = s == 0.0f ? tl : (s == 1.0f ? tr : tl + s * (tr - tl));
      geTerrainVertex& v = mesh->vertex[i * (n + 1) + j];
      v.x = s == 1.0f ? x1 : x0 + s * size;
      v.y = t == 1.0f ? y1 : y0 + t * size;
      // The exact comparisons hold because the edge parameters were set to exactly 0 or 1 above.
      // An edge uses its own four control heights, which the neighbour derives from the same two
      // samples.
      if (t == 0.0f)
        v.z = EdgeCurve(P[0], P[1], P[2], P[3], s);
      else if (t == 1.0f)
        v.z = EdgeCurve(P[12], P[13], P[14], P[15], s);
      else if (s == 0.0f)
        v.z = EdgeCurve(P[0], P[4], P[8], P[12], t);
      else if (s == 1.0f)
        v.z = EdgeCurve(P[3], P[7], P[11], P[15], t);
      else
        v.z = geTerrainPatchHeight(&patch, s, t);
      v.u = c3[0] + s * (c1[0] - c0[0]) + t * (c0[0] - c3[0]);
      v.v = c3[1] + s * (c1[1] - c0[1]) + t * (c0[1] - c3[1]);
      if (lit) {
        float a[4], b[4];
        Powers(s, a);
        Powers(t, b);
        v.colour = 0xff000000u | PackChannel(Bilinear(colourK[0], a, b)) << 16 |
                   PackChannel(Bilinear(colourK[1], a, b)) << 8 | PackChannel(Bilinear(colourK[2], a, b));
      } else {
        v.colour = ambientWord;
      }
    }
  }
  return kGeNoError;
}

// Cells are culled and measured directly in world coordinates, hence the reset of the world
// transform first.
int32_t geRenderTerrain(geCamera* camera, geTerrain* terrain) {
  if (!terrain) return kGeNullPtrParam;
  if (!camera) return kGeNullPtrParam;
  int32_t result = geResetWorldTransform(camera);
  if (result != kGeNoError) return result;
  std::vector<geLight> copies;
  if (terrain->lighting && terrain->lights)
    for (utListNode* node = terrain->lights->first; node; node = node->next)
      copies.push_back(*static_cast<const geLight*>(node->item));
  // Pointers are taken once the copies are complete, because growing that vector would move its
  // elements.
  std::vector<const geLight*> lights;
  for (const geLight& light : copies) lights.push_back(&light);

  geRenderingContext context{};
  if ((result = geGetRenderingContext(camera, &context)) != kGeNoError) return result;
  // Word 16 is changed for this pass when it is 0 and put back after the last cell; another value
  // stays in force.
  const bool restoreCull = context.word[16].i == 0;
  if (restoreCull) {
    context.word[16].i = 2;
    if ((result = geSetRenderingContext(camera, 0x1000, &context)) != kGeNoError) return result;
  }
  // The statistics therefore describe the latest pass and do not add up over several.
  for (int32_t& counter : g_cell_counters) counter = 0;
  float planes[24];
  geVector eye{};
  if ((result = geGetCameraFrustumPlanes(camera, planes)) != kGeNoError) return result;
  if ((result = geGetCameraPosition(camera, &eye)) != kGeNoError) return result;

  // Static storage is shared by all calls, so two terrains must not be rendered at the same time.
  // The index array holds the largest grid: 12 × 12 squares of six indices.
  static geTerrainMesh mesh;
  static int32_t indices[kMaxLevel * kMaxLevel * 6];
  const float size = terrain->cellSize;
  const float originX = -static_cast<float>(terrain->columns) * size / 2.0f;
  const float originY = -static_cast<float>(terrain->rows) * size / 2.0f;
  for (int32_t r = 0; r < terrain->rows; ++r) {
    for (int32_t c = 0; c < terrain->columns; ++c) {
      ++g_cell_counters[0];
      const geTerrainPatch& patch = terrain->patches[r * terrain->columns + c];
      const float x0 = originX + static_cast<float>(c) * size, x1 = originX + static_cast<float>(c + 1) * size;
      const float y0 = originY + static_cast<float>(r) * size, y1 = originY + static_cast<float>(r + 1) * size;
      bool culled = false;
      // A cell is dropped when all eight corners of its box are outside one plane, where outside
      // means a product of at least plane[3]. A box beyond a corner of the view may fail this test
      // and still be drawn, which costs time but loses nothing.
      for (int p = 0; p < 6 && !culled; ++p) {
        const float* plane = planes + 4 * p;
        bool allOutside = true;
        for (int corner = 0; corner < 8 && allOutside; ++corner) {
          const float x = corner & 1 ? x1 : x0, y = corner & 2 ? y1 : y0, z = corner & 4 ? patch.high : patch.low;
          allOutside = plane[0] * x + plane[1] * y + plane[2] * z >= plane[3];
        }
        culled = allOutside;
      }
      if (culled) continue;
      ++g_cell_counters[1];
      ++g_cell_counters[2];
      const float midX = (x0 + x1) / 2.0f, midY = (y0 + y1) / 2.0f;
      // Same edge order as the levels. Both cells at an edge compute the same midpoint, and the
      // distance ignores height, so they agree on the level.
      const float midpoints[4][2] = {{midX, y1}, {x1, midY}, {midX, y0}, {x0, midY}};
      int32_t levels[4];
      for (int e = 0; e < 4; ++e) {
        const float dx = midpoints[e][0] - eye.x, dy = midpoints[e][1] - eye.y;
        levels[e] = geTerrainEdgeLevel(terrain, std::sqrt(dx * dx + dy * dy));
      }
      if ((result = geTessellateTerrainPatch(terrain, r, c, levels, lights.data(), static_cast<int32_t>(lights.size()),
                                             &mesh)) != kGeNoError)
        return result;
      int32_t count = 0;
      for (int32_t i = 0; i + 1 < mesh.rows; ++i)
        for (int32_t j = 0; j + 1 < mesh.columns; ++j) {
          const int32_t a = i * mesh.columns + j, b = (i + 1) * mesh.columns + j;
          // Both triangles run counter-clockwise seen from above, and share the diagonal from a to
          // b + 1.
          const int32_t triangle[6] = {a, a + 1, b + 1, a, b + 1, b};
          std::copy(triangle, triangle + 6, indices + count);
          count += 6;
        }
      // Without tiles the stored tile number is meaningless, so the list is drawn with a null
      // texture.
      const geTerrainTile* tile = terrain->tileCount > 0 ? &terrain->tiles[patch.tile] : nullptr;
      geTriangleList list{};
      list.flags = kGeTriangleListPrelit;
      list.lightingMode = 2;
      list.alpha = 1.0f;
      list.texture = tile && tile->material ? tile->material->texture : nullptr;
      list.vertexCount = mesh.rows * mesh.columns;
      list.vertices = mesh.vertex;
      list.indexKind = 0;
      list.indexCount = count;
      list.indices = indices;
      if ((result = geRenderTriangleList(camera, &list)) != kGeNoError) return result;
    }
  }
  if (restoreCull) {
    context.word[16].i = 0;
    if ((result = geSetRenderingContext(camera, 0x1000, &context)) != kGeNoError) return result;
  }
  return kGeNoError;
}

int32_t geGetTerrainStatistics(geRenderStats* statistics) {
  if (!statistics) return kGeNullPtrParam;
  // Writes words 4 to 6 and leaves the other words as the caller passed them.
  for (int i = 0; i < 3; ++i) statistics->word[4 + i].i = g_cell_counters[i];
  return kGeNoError;
}
