/*
 * Builds a textured sphere and a star cylinder around it, finds the sphere cell under a screen
 * point and outlines a cell. CellPoint gives the grid positions for both the sphere mesh and the
 * outlines, so the two agree. Pick turns a pixel into a ray and PickRay meets it with the sphere;
 * the columns it reports run against the grid columns, and DrawCell turns them back. Build hands
 * over both objects or neither.
 */
#include "korvan_scene/globe.h"

#include <numbers>
#include <cmath>
#include <cstdio>

#include "engine/ge_errors.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "korvan_scene/display.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr int32_t kGridRows = GLOBE::kRows + 1;  // grid points per column
constexpr float kBackdropRadius = 10000.0f;
constexpr float kBackdropHalfHeight = 6000.0f;
constexpr int32_t kBackdropSteps = 80;

geMaterialDescriptor Material(float r, float ambient, float diffuse, float third, const char* texture) {
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = r;
  d.ambient = ambient;
  d.diffuse = diffuse;
  d.third = third;
  d.alpha = 1.0f;
  // A name too long for the field is cut and still terminated.
  std::snprintf(d.textureName, sizeof d.textureName, "%s", texture);
  return d;
}

// The built mesh added to a new object; the builder is consumed either way.
bool Finish(geMeshBuilder* builder, geObject* object) {
  geMesh* mesh = nullptr;
  if (geBuildMesh(builder, &mesh) != kGeNoError) return false;
  if (geAddMeshToObject(object, mesh) != kGeNoError) {
    // The object did not take the mesh, so it has to be destroyed here.
    geDestroyMesh(mesh);
    return false;
  }
  return true;
}

bool BuildGlobe(geObject* globe) {
  geMeshBuilder* builder = nullptr;
  if (geCreateMeshBuilder(&builder) != kGeNoError) return false;
  geMaterialDescriptor m = Material(0.0f, 0.001f, 0.001f, 0.5f, "bmp/visitormap.bmp");
  int32_t material = 0;
  bool ok = geAddMeshBuilderMaterial(builder, &m, 0, &material) == kGeNoError;
  // Points go in column by column, so the point at row r of column c gets index c * kGridRows + r,
  // on which the polygons below rely. With 21 points in a column, row 3 of column 2 is 45.
  for (int32_t c = 0; ok && c < GLOBE::kColumns; ++c)
    for (int32_t r = 0; ok && r < kGridRows; ++r) {
      float p[3];
      GLOBE::CellPoint(r, c, p);
      const float uv[2] = {static_cast<float>(c) * 0.025f, static_cast<float>(r) * 0.05f};
      int32_t index = 0;
      ok = geAddMeshBuilderVertex(builder, p, uv, &index) == kGeNoError;
    }
  // Strips between grid columns c - 1 and c; column 40 is column 0 again, with u = 1.
  for (int32_t c = 1; ok && c <= GLOBE::kColumns; ++c)
    for (int32_t k = 0; ok && k < GLOBE::kRows; ++k) {
      struct Corner {
        int32_t row, column;
      };
      Corner corners[4];
      int32_t count = 4;
      // All points of the first grid row fall on one pole and those of the last on the other, so
      // the cells there have only three distinct corners.
      if (k == 0) {
        corners[0] = {0, c - 1}, corners[1] = {1, c - 1}, corners[2] = {1, c};
        count = 3;
      } else if (k == GLOBE::kRows - 1) {
        corners[0] = {k, c - 1}, corners[1] = {k + 1, c - 1}, corners[2] = {k, c};
        count = 3;
      } else {
        corners[0] = {k, c - 1}, corners[1] = {k + 1, c - 1}, corners[2] = {k + 1, c}, corners[3] = {k, c};
      }
      gePolygonDescriptor d{};
      d.cornerCount = count;
      d.material = material;
      for (int32_t i = 0; i < count; ++i) {
        d.indices[i] = (corners[i].column % GLOBE::kColumns) * kGridRows + corners[i].row;
        // The corners need their own coordinates because the shared vertices of column 0 carry u =
        // 0; without them the last strip would run from 0.975 back to 0.
        d.cornerUVs[i] = {static_cast<float>(corners[i].column) * 0.025f, static_cast<float>(corners[i].row) * 0.05f};
      }
      ok = geAddMeshBuilderPolygons(builder, 1, &d) == kGeNoError;
    }
  if (!ok) {
    // Only this path destroys the builder, since Finish consumes it.
    geDestroyMeshBuilder(builder);
    return false;
  }
  return Finish(builder, globe);
}

bool BuildBackdrop(geObject* backdrop) {
  geMeshBuilder* builder = nullptr;
  if (geCreateMeshBuilder(&builder) != kGeNoError) return false;
  geMaterialDescriptor m = Material(1.0f, 1.0f, 0.0f, 0.0f, "bmp/stars.bmp");
  int32_t material = 0;
  bool ok = geAddMeshBuilderMaterial(builder, &m, 0, &material) == kGeNoError;
  for (int32_t k = 0; ok && k <= kBackdropSteps; ++k) {
    // 80 steps of 4.5 degrees close the circle. The last step gets vertices of its own at the
    // place of the first, because u has reached 5 there: the picture repeats five times around.
    const double theta = static_cast<double>(k) * 4.5 * kDegree;
    const float x = kBackdropRadius * static_cast<float>(std::sin(theta));
    const float y = kBackdropRadius * static_cast<float>(std::cos(theta));
    const float u = static_cast<float>(theta * 5.0 / (2.0 * std::numbers::pi));
    const float top[3] = {x, y, kBackdropHalfHeight}, bottom[3] = {x, y, -kBackdropHalfHeight};
    const float topUV[2] = {u, 0.0f}, bottomUV[2] = {u, 0.8f};
    int32_t index = 0;
    ok = geAddMeshBuilderVertex(builder, top, topUV, &index) == kGeNoError &&
         geAddMeshBuilderVertex(builder, bottom, bottomUV, &index) == kGeNoError;
    if (ok && k > 0) {
      // Step k adds its top as vertex 2k and its bottom as 2k + 1, so the first quad, at k = 1, is
      // 0, 1, 3, 2.
      const int32_t quad[4] = {2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k};
      ok = geAddMeshBuilderPolygon(builder, material, 4, quad, &index) == kGeNoError;
    }
  }
  if (!ok) {
    geDestroyMeshBuilder(builder);
    return false;
  }
  return Finish(builder, backdrop);
}

}  // namespace

void GLOBE::CellPoint(int32_t row, int32_t column, float out[3], float radius) {
  // Row 10 is the equator and row 0 the pole at z = -radius. Column 0 lies towards +y and column
  // 10 towards +x. Columns past a full turn simply wrap.
  const double phi = static_cast<double>(row - 10) * 9.0 * kDegree;
  const double lambda = static_cast<double>(column) * 9.0 * kDegree;
  out[0] = static_cast<float>(std::cos(phi) * std::sin(lambda) * radius);
  out[1] = static_cast<float>(std::cos(phi) * std::cos(lambda) * radius);
  out[2] = static_cast<float>(std::sin(phi) * radius);
}

bool GLOBE::Build(geObject** globe, geObject** backdrop) {
  if (!globe || !backdrop) return false;
  geObject* g = nullptr;
  geObject* b = nullptr;
  const bool ok = geCreateObject(&g) == kGeNoError && BuildGlobe(g) && geCreateObject(&b) == kGeNoError &&
                  BuildBackdrop(b);
  // The outputs are written only once both objects are complete, so on failure the caller's
  // pointers keep their values.
  if (!ok) {
    if (g) geDestroyObject(g);
    if (b) geDestroyObject(b);
    return false;
  }
  *globe = g;
  *backdrop = b;
  return true;
}

bool GLOBE::PickRay(const VECTOR4D& o, const float far[3], int32_t* row, int32_t* column) {
  // The direction is not normalized: s runs from 0 at the origin to 1 at the far point, and
  // putting o + s * d into the sphere's equation gives the quadratic a, b, c.
  const double dx = far[0] - o.x, dy = far[1] - o.y, dz = far[2] - o.z;
  const double a = dx * dx + dy * dy + dz * dz;
  const double b = 2.0 * (o.x * dx + o.y * dy + o.z * dz);
  const double c = o.x * o.x + o.y * o.y + o.z * o.z - static_cast<double>(kRadius) * kRadius;
  const double discriminant = b * b - 4.0 * a * c;
  // With a = 0 the two points coincide and there is no direction; a negative discriminant is a
  // miss. Both must be caught before the division and root below, and row and column stay
  // unwritten.
  if (a == 0.0 || discriminant < 0.0) return false;
  // The smaller root is where the ray enters. From (0, 3R, 0) towards the centre s is 2/3, which
  // puts the hit at y = R.
  const double s = (-b - std::sqrt(discriminant)) / (2.0 * a);
  const double hx = o.x + s * dx, hy = o.y + s * dy, hz = o.z + s * dz;
  // Rounding can carry the ratio just past 1 near a pole, where asin would give NaN.
  const double sine = std::fmax(-1.0, std::fmin(1.0, hz / kRadius));
  const int32_t r = static_cast<int32_t>(std::floor(std::asin(sine) * kRows / std::numbers::pi + 10.0));
  // The longitude of the hit, in the quadrant of (x, y).
  const double lambda = std::atan2(hx, hy);
  // The count runs against the longitude: with 40 columns, 13.5 degrees gives 40 - 1 = 39, and 4.5
  // degrees gives 40, which wraps to 0.
  int32_t col = kColumns - static_cast<int32_t>(std::floor(lambda * kColumns / (2.0 * std::numbers::pi)));
  while (col >= kColumns) col -= kColumns;
  while (col < 0) col += kColumns;
  if (row) *row = r;
  if (column) *column = col;
  return true;
}

bool GLOBE::Pick(double x, double y, int32_t* row, int32_t* column) {
  double origin[4];
  float far[3];
  DISPLAY::ScreenToWorldRay(static_cast<int32_t>(x), static_cast<int32_t>(y), origin, far);
  return PickRay(VECTOR4D(origin[0], origin[1], origin[2], origin[3]), far, row, column);
}

bool GLOBE::FacesCamera(const int32_t p0[2], const int32_t p1[2], const int32_t p2[2]) {
  // In doubles: points far off the view project to coordinates whose products pass 64 bits.
  const double x0 = p0[0], y0 = p0[1];
  const double cross = (p2[1] - y0) * (p1[0] - x0) - (p1[1] - y0) * (p2[0] - x0);
  // The sign is the winding of the points on the screen: (0, 0), (0, 1), (1, 1) gives -1 and faces
  // the camera. Points in one line give 0 and do not.
  return cross < 0;
}

void GLOBE::DrawCell(int32_t column, int32_t row, uint32_t colour) {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
  // Turns the reversed column back into grid columns: 39 lies between 1 and 2, matching the 9 to
  // 18 degrees that PickRay maps to it.
  const int32_t grid[4][2] = {{row, 40 - column}, {row + 1, 40 - column}, {row + 1, 41 - column}, {row, 41 - column}};
  float corners[12], lifted[12];
  for (int i = 0; i < 4; ++i) {
    CellPoint(grid[i][0], grid[i][1], corners + 3 * i);
    // The facing test uses the points on the surface, while the lines are drawn 10 units above it
    // to stay clear of the sphere.
    CellPoint(grid[i][0], grid[i][1], lifted + 3 * i, kRadius + 10.0f);
  }
  int32_t screen[8];
  DISPLAY::ProjectToScreen(corners, screen, 4, nullptr);
  if (!FacesCamera(screen, screen + 2, screen + 4)) return;
  static const int32_t kFirst[4] = {0, 1, 2, 3}, kSecond[4] = {1, 2, 3, 0};
  geLineList lines{};
  // Red, green and blue come from the low three bytes and the top byte is ignored: 0xFF8000
  // becomes 1, about 0.5 and 0.
  lines.colour[0] = static_cast<float>((colour >> 16) & 0xff) / 255.0f;
  lines.colour[1] = static_cast<float>((colour >> 8) & 0xff) / 255.0f;
  lines.colour[2] = static_cast<float>(colour & 0xff) / 255.0f;
  lines.vertexCount = 4;
  lines.lineCount = 4;
  lines.vertices = lifted;
  lines.first = kFirst;
  lines.second = kSecond;
  if (geCamera* camera = DISPLAY::GetCamera()) geRenderLineList(camera, &lines);
}
