// Links: URLs resolved against the page's base URL, and the areas of client-side image maps.
#include <cstdint>
#include <cstring>
#include <string>

#include "htmlengine/html_node.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"

namespace {

// Numbers after the 36th are not read, so a polygon keeps at most its first 18 points.
constexpr int kMaxCoords = 36;

// Only A to Z are folded; other characters must match exactly. The loop stops when either text
// ends, so the last comparison is true only if both ended together.
bool SameTextAnyCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
    const int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Whether the area's shape holds the point.
bool AreaHolds(const HTML_NODE* area, int x, int y) {
  const char* text = area->GetStringAttr(ATTR_COORDS, nullptr);
  if (!text) return false;
  int64_t c[kMaxCoords];
  int count = 0;
  // Each comma starts another entry: "1,2,3" gives three, and a comma at the end adds one more.
  for (const char* p = text; count < kMaxCoords;) {
    c[count++] = ParseSignedInt(p);
    p = std::strchr(p, ',');
    if (!p) break;
    ++p;
  }
  const int shape = area->GetIntAttr(ATTR_SHAPE, KW_SHAPE_RECT);
  if (shape == KW_SHAPE_CIRCLE) {
    if (count != 3) return false;
    const __int128 dx = x - c[0], dy = y - c[1];
    // Squares are compared, so no root is needed and the rim counts as inside: centre 10,10 with
    // radius 5 holds 13,14, since 9 + 16 = 25.
    return dx * dx + dy * dy <= static_cast<__int128>(c[2]) * c[2];
  }
  if (shape == KW_SHAPE_POLY) {
    if (count % 2 != 0 || count < 2) return false;
    bool inside = false;
    const int points = count / 2;
    // j trails i and starts at the last point, so the edge that closes the polygon is tested too.
    for (int i = 0, j = points - 1; i < points; j = i++) {
      const int64_t xi = c[2 * i], yi = c[2 * i + 1], xj = c[2 * j], yj = c[2 * j + 1];
      // One end counts as below the row and the other does not, so a corner shared by two edges is
      // not counted twice and a level edge is skipped.
      if ((yi > y) != (yj > y)) {
        // The edge crosses the point's row: is the crossing right of the point?
        // Differences of 32-bit coordinates reach 33 bits, so their products take 128.
        const __int128 lhs = static_cast<__int128>(int64_t{x} - xi) * (yj - yi);
        const __int128 rhs = static_cast<__int128>(xj - xi) * (int64_t{y} - yi);
        // Both sides were multiplied by yj - yi, so the comparison turns round when that is
        // negative. Point 1,5 against an edge from 4,0 to 4,10 gives -30 < 0, a crossing to its
        // right.
        if (yj > yi ? lhs < rhs : lhs > rhs) inside = !inside;
      }
    }
    return inside;
  }
  if (shape != KW_SHAPE_RECT || count < 4) return false;
  return c[0] <= x && x <= c[2] && c[1] <= y && y <= c[3];
}

const HTML_NODE* FindMap(const HTML_NODE* node, const char* name) {
  for (; node; node = node->NextSibling()) {
    if (node->tag_id == TAG_MAP) {
      const char* own = node->GetStringAttr(ATTR_NAME, nullptr);
      if (own && SameTextAnyCase(own, name)) return node;
    }
    if (const HTML_NODE* found = FindMap(node->FirstChild(), name)) return found;  // at most kMaxTreeDepth deep
  }
  return nullptr;
}

}  // namespace

// Null means no such map or a NOHREF area; "" means the map exists but none of its usable areas
// holds the point. HitBlock treats the two differently. The first matching area wins.
const char* HTML_VIEW::FindMapArea(const HTML_NODE* first, const char* map_name, int x, int y) const {
  if (!map_name) return nullptr;
  if (map_name[0] == '#') ++map_name;  // USEMAP="#name" names the MAP whose NAME is name
  const HTML_NODE* map = FindMap(first, map_name);
  if (!map) return nullptr;
  for (const HTML_NODE* area = map->FirstChild(); area; area = area->NextSibling()) {
    if (area->tag_id != TAG_AREA || !area->HasAttr(ATTR_COORDS, 0)) continue;
    const char* href = area->GetStringAttr(ATTR_HREF, nullptr);
    const bool nohref = area->HasAttr(ATTR_NOHREF, 0);
    if (!href && !nohref) continue;
    if (AreaHolds(area, x, y)) return nohref ? nullptr : href;
  }
  return "";
}

// The buffer is written only at the very end, so a null result leaves it as it was.
const char* HTML_VIEW::ResolveURL(const char* url, char* buffer, size_t size) {
  if (!url || !buffer || size == 0) return nullptr;
  const std::string base = base_url_.Text() ? base_url_.Text() : "";
  std::string out;
  if (url[0] == '#') {
    // Without a '#' in the base, find gives npos and substr keeps the whole base.
    out = base.substr(0, base.find('#')) + url;
  } else if (std::strchr(url, ':') || base.find('/') == std::string::npos || base.find(':') == std::string::npos) {
    out = url;
  } else if (url[0] == '/') {
    const size_t colon = base.find(':');
    size_t p = colon + 1;
    for (int i = 0; i < 2 && p < base.size() && base[p] == '/'; ++i) ++p;
    if (base.rfind('/') < p) {
      out = base + url;  // a scheme and a host, no path
    } else {
      const size_t slash = base.find('/', p);
      out = base.substr(0, slash) + url;
    }
  } else {
    // The directory of the base: everything up to its last slash, and the part up to a "//"
    // that ".." never removes.
    size_t dir_end = base.rfind('/') + 1;
    const size_t double_slash = base.find("//");
    const size_t floor = double_slash == std::string::npos ? 0 : double_slash + 2;
    if (dir_end < floor) dir_end = floor;
    const char* rest = url;
    for (;;) {
      if (rest[0] == '.' && IsSlash(rest[1])) {
        rest += 2;
      } else if (rest[0] == '.' && rest[1] == '.' && (IsSlash(rest[2]) || rest[2] == '\0')) {
        rest += rest[2] ? 3 : 2;
        const size_t search_end = dir_end >= 2 ? dir_end - 2 : 0;
        size_t k = dir_end >= 2 ? base.rfind('/', search_end) : std::string::npos;
        dir_end = (k == std::string::npos || k + 1 < floor) ? floor : k + 1;
        if (dir_end < floor) dir_end = floor;
      } else if (rest[0] == '.' && rest[1] == '.') {
        return nullptr;  // ".." followed by anything but a slash
      } else {
        break;
      }
    }
    out = base.substr(0, dir_end) + rest;
  }
  if (out.size() + 1 > size) return nullptr;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return buffer;
}
