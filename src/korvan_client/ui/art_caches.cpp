/*
 * Keeps the interface's shared images in groups with a use count each: the first load of a group
 * reads its files, later loads only count, and the last release frees the images. The panel art
 * sits in a struct of raw pointers, the icon groups in maps that own their images, and the
 * corporation marks in five such maps plus two colour maps under one count. The getters load
 * nothing and lend pointers that end with the group's last release, so each load needs one
 * matching release. Beside the caches stand bitmap tiling, icon loaders that bypass them, a mouse
 * test and the list button layout.
 */
#include "korvan_client/ui/art_caches.h"

#include <map>
#include <memory>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/user_interface.h"

namespace {

PdaArt g_pda_art;
int g_pda_count = 0;

// The pointer to member names the field a row fills, so loading and freeing walk the same table. A
// new PdaArt image needs a row here, or these loops neither load nor free it.
struct PDA_IMAGE {
  CRendererPixelMap* PdaArt::*slot;
  const char* file;
  bool keyed;
  int key;
};

constexpr PDA_IMAGE kPdaImages[] = {
    {&PdaArt::record, "art\\pda_record.bmp", true, 0x17251C},
    {&PdaArt::recordSelected, "art\\pda_record_sel.bmp", true, 0x17251C},
    {&PdaArt::recordHighlight, "art\\pda_record_hi.bmp", true, 0x17251C},
    {&PdaArt::slider, "art\\sliderart.bmp", false, 0},
    {&PdaArt::horizontalSlider, "art\\hsliderart.bmp", false, 0},
    {&PdaArt::smallJitter, "art\\icons\\small_jitter.bmp", false, 0},
    {&PdaArt::numberBox, "art\\icons\\number_box.bmp", false, 0},
    {&PdaArt::corpBackground, "art\\icons\\corp_bg.bmp", true, 0x17251C},
    {&PdaArt::optionButtons, "art\\option_buttons.bmp", false, 0},
    {&PdaArt::sound, "art\\icons\\sound.bmp", false, 0},
    {&PdaArt::item, "art\\pda_item.bmp", true, 0x17251C},
    {&PdaArt::transium, "art\\icons\\s_transium.bmp", true, 0},
};

// The images of a keyed cache, owned by it while it is loaded.
using ICON_MAP = std::map<int, std::unique_ptr<CRendererPixelMap>>;

// A keyed cache's lookup: an exact key, with an empty entry made for an unknown key in range.
CRendererPixelMap* Lookup(ICON_MAP& map, int key, int lowest, int highest) {
  // The index operator adds a null entry for a missing key. GetStatIcon(22) is in range but has no
  // file, so it returns null, and HasStatIconEntry(22) answers true from then on.
  if (key < lowest || key > highest) return nullptr;
  return map[key].get();
}

struct KEYED_FILE {
  int key;
  const char* file;
};

// Statistic icons, colour key 0x121B17; 13 and 15 are two loads of one file.
constexpr KEYED_FILE kStatIcons[] = {
    {0, "art\\icons\\s_accuracy.bmp"},        {1, "art\\icons\\s_buildcost.bmp"},
    {2, "art\\icons\\s_bulk.bmp"},            {3, "art\\icons\\s_capacity.bmp"},
    {4, "art\\icons\\s_damage.bmp"},          {5, "art\\icons\\s_firmpoints.bmp"},
    {6, "art\\icons\\s_hitpoints.bmp"},       {7, "art\\icons\\s_knockback.bmp"},
    {8, "art\\icons\\s_rateoffire.bmp"},      {9, "art\\icons\\s_move.bmp"},
    {10, "art\\icons\\s_range.bmp"},          {11, "art\\icons\\s_trans_use.bmp"},
    {12, "art\\icons\\s_trans_drag.bmp"},     {13, "art\\icons\\s_veteran_gold.bmp"},
    {14, "art\\icons\\s_attack_class.bmp"},   {15, "art\\icons\\s_veteran_gold.bmp"},
    {16, "art\\icons\\s_veteran_silver.bmp"}, {17, "art\\icons\\s_veteran_bronze.bmp"},
    {18, "art\\icons\\s_balist.bmp"},         {19, "art\\icons\\s_beam.bmp"},
    {20, "art\\icons\\s_flame.bmp"},          {21, "art\\icons\\s_vs.bmp"},
};

// Item icons by object class, black transparent.
constexpr KEYED_FILE kItemIcons[] = {
    {4, "art\\icons\\small_wpn.bmp"}, {5, "art\\icons\\small_mod.bmp"}, {6, "art\\icons\\small_arm.bmp"}};

// Category icons, no colour key; 3 and 5 are two loads of one file.
constexpr KEYED_FILE kCategoryIcons[] = {
    {0, "art\\icons\\catarmor.bmp"}, {1, "art\\icons\\catbuild.bmp"}, {2, "art\\icons\\catgear.bmp"},
    {3, "art\\icons\\catrover.bmp"}, {4, "art\\icons\\catmodif.bmp"}, {5, "art\\icons\\catrover.bmp"},
    {6, "art\\icons\\catweapn.bmp"}, {7, "art\\icons\\cathover.bmp"},
};

// The corporation marks of codes 0 to 7: the rest of each file name after "art\icons\", by column.
struct CORP_ROW {
  const char* small;
  const char* small_c;
  const char* small_g;
  const char* large;
  const char* large_c;
  uint32_t colour;
  uint32_t dark;
};
// The row index is the code. A mark without a separate _c or _g file repeats its plain one, so
// every column is filled. Codes 0 and 6 share their files and differ only in colour.
constexpr CORP_ROW kCorpRows[] = {
    {"small_v_icon.bmp", "small_v_icon.bmp", "small_v_icon.bmp", "large_v_icon.bmp", "large_v_icon.bmp", 0x7D00FA,
     0x7D00FA},
    {"small_ex_icon.bmp", "small_ex_icon_c.bmp", "small_ex_icon_g.bmp", "large_ex_icon.bmp", "large_ex_icon_c.bmp",
     0x9D0F0F, 0x770B0B},
    {"small_tc_icon.bmp", "small_tc_icon_c.bmp", "small_tc_icon_g.bmp", "large_tc_icon.bmp", "large_tc_icon_c.bmp",
     0xE6B711, 0x817624},
    {"small_bf_icon.bmp", "small_bf_icon_c.bmp", "small_bf_icon_g.bmp", "large_bf_icon.bmp", "large_bf_icon_c.bmp",
     0x2E9C00, 0x247A00},
    {"small_if_icon.bmp", "small_if_icon_c.bmp", "small_if_icon_g.bmp", "large_if_icon.bmp", "large_if_icon_c.bmp",
     0x2D6B85, 0x214E61},
    {"small_ca_icon.bmp", "small_ca_icon.bmp", "small_ca_icon_g.bmp", "large_ca_icon.bmp", "large_ca_icon.bmp",
     0x7D00FA, 0x7D00FA},
    {"small_v_icon.bmp", "small_v_icon.bmp", "small_v_icon.bmp", "large_v_icon.bmp", "large_v_icon.bmp", 0x010101,
     0x010101},
    {"small_unr_icon.bmp", "small_unr_icon.bmp", "small_unr_icon.bmp", "large_unr_icon.bmp", "large_unr_icon.bmp",
     0xC800C8, 0xC800C8},
};
// Must equal the number of rows in kCorpRows, because the load loops index the table up to it.
constexpr int kCorpCodes = 8;

struct KEYED_CACHE {
  ICON_MAP map;
  int count = 0;
};
KEYED_CACHE g_stat_icons;
KEYED_CACHE g_item_icons;
KEYED_CACHE g_category_icons;

struct CORP_CACHE {
  // small _c, small, small _g, large, large _c: the order they are loaded in.
  ICON_MAP small_c, small, small_g, large, large_c;
  // The colours are loaded and cleared with the images, so a colour getter gives 0 while nothing
  // is loaded.
  std::map<int, uint32_t> colour, dark;
  int count = 0;
};
CORP_CACHE g_corp;

template <size_t N>
void LoadKeyed(KEYED_CACHE& cache, const KEYED_FILE (&files)[N], bool keyed, int key) {
  // The test sees the count before it is raised, so only the step from 0 to 1 loads. The count
  // goes up whether or not the files load, and an image that came back null is not tried again
  // until the group has been released fully.
  if (cache.count++ != 0) return;
  // Assigning through the index also fills an entry that an earlier lookup left null.
  for (const KEYED_FILE& f : files) cache.map[f.key].reset(LoadInterfaceArt(f.file, keyed, key));
}

void ReleaseKeyed(KEYED_CACHE& cache) {
  // The test sees the count before it is lowered: going from 2 to 1 keeps the images, going from 1
  // to 0 destroys them and makes borrowed pointers invalid.
  if (cache.count-- != 1) return;
  cache.map.clear();
}

// The pointer to member picks which file name of each row is read, so one loop serves all five
// maps. The joined path is a temporary that lives until LoadInterfaceArt returns.
void LoadCorpColumn(ICON_MAP& map, const char* CORP_ROW::*column) {
  for (int code = 0; code < kCorpCodes; ++code)
    map[code].reset(LoadInterfaceArt((std::string("art\\icons\\") + kCorpRows[code].*column).c_str(), true, 0));
}

uint32_t CorpColour(std::map<int, uint32_t>& map, int code) {
  // Codes outside the table give 0 and leave the map unchanged.
  if (code < 0 || code >= kCorpCodes) return 0;
  return map[code];
}

// The seven item-list buttons: frame, and offset in the button art.
constexpr RECT kListButtonRects[7] = {{16, 2, 18, 28},  {35, 2, 20, 28},  {56, 2, 20, 28}, {77, 2, 21, 28},
                                      {99, 2, 21, 28},  {121, 2, 24, 28}, {146, 2, 21, 28}};
// Each offset is the button's frame position less that of the first button, (16, 2): the second
// frame starts at x 35, and 35 - 16 = 19. Moving a frame means changing its offset too if the art
// is to stay aligned.
constexpr POINT kListButtonArt[7] = {{0, 0}, {19, 0}, {40, 0}, {61, 0}, {83, 0}, {105, 0}, {130, 0}};

}  // namespace

void AcquirePdaArt() {
  // Only the first user loads. The draw port and varnel_art_flag are read at that moment, so a
  // later change of the flag has no effect on images already loaded.
  if (g_pda_count++ != 0) return;
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  for (const PDA_IMAGE& image : kPdaImages)
    g_pda_art.*image.slot = LoadAssetBitmap(port, image.file, varnel_art_flag != 0, image.keyed, image.key);
}

void ReleasePdaArt() {
  if (g_pda_count-- != 1) return;
  for (const PDA_IMAGE& image : kPdaImages) {
    delete (g_pda_art.*image.slot);
    // The struct outlives its images, so the slots are set to null; GetPdaArt would otherwise hand
    // out pointers to freed images.
    g_pda_art.*image.slot = nullptr;
  }
}

// The reference itself stays valid for the whole run, but the pointers in it are null before the
// first acquire and after the last release.
const PdaArt& GetPdaArt() { return g_pda_art; }
int PdaArtCount() { return g_pda_count; }

// Fills the area with whole copies of the image, placed so that the tile grid passes through the
// anchor. Areas drawn separately with the same anchor therefore join without a visible shift.
void TileBitmap(PIXEL_MAP* image, POINT anchor, DRAW_PORT* port, const RECT& area) {
  if (!image || !port) return;
  const int32_t w = image->NominalWidth();
  const int32_t h = image->NominalHeight();
  // A size of 0 would divide by zero below and keep the drawing loops from advancing.
  if (w <= 0 || h <= 0) return;
  const RECT saved = port->GetClip();
  int32_t x0 = anchor.x;
  // An anchor right of the area moves left by whole tiles, rounded up. With area.x 10, width 32
  // and anchor 50, (40 + 31) / 32 is 2, so the start is 50 - 64 = -14, and that tile covers the
  // left edge.
  if (x0 > area.x) x0 -= ((x0 - area.x + w - 1) / w) * w;
  // An anchor a full tile or more to the left moves right, rounded down, to skip tiles that would
  // lie wholly outside. With area.x 100, width 32 and anchor 0 the start becomes 96.
  if (x0 <= area.x - w) x0 += ((area.x - x0) / w) * w;
  int32_t y0 = anchor.y;
  if (y0 > area.y) y0 -= ((y0 - area.y + h - 1) / h) * h;
  if (y0 <= area.y - h) y0 += ((area.y - y0) / h) * h;
  // Tiles at the edges stick out of the area, and the clip cuts them off. The caller's clip is put
  // back after the loops.
  port->SetClip(area);
  for (int32_t y = y0; y < area.y + area.height; y += h)
    for (int32_t x = x0; x < area.x + area.width; x += w) port->CopyBits(image, 0, 0, x, y, w, h);
  port->SetClip(saved);
}

void LoadStatIcons() { LoadKeyed(g_stat_icons, kStatIcons, true, 0x121B17); }
void ReleaseStatIcons() { ReleaseKeyed(g_stat_icons); }
void LoadSmallItemIcons() { LoadKeyed(g_item_icons, kItemIcons, true, 0); }
void ReleaseSmallItemIcons() { ReleaseKeyed(g_item_icons); }
void LoadCategoryIcons() { LoadKeyed(g_category_icons, kCategoryIcons, false, 0); }
void ReleaseCategoryIcons() { ReleaseKeyed(g_category_icons); }
int StatIconCount() { return g_stat_icons.count; }
int SmallItemIconCount() { return g_item_icons.count; }
int CategoryIconCount() { return g_category_icons.count; }

void LoadCorpIcons() {
  // One count covers all five image maps and both colour maps, so they are filled together and
  // cleared together.
  if (g_corp.count++ != 0) return;
  LoadCorpColumn(g_corp.small_c, &CORP_ROW::small_c);
  LoadCorpColumn(g_corp.small, &CORP_ROW::small);
  LoadCorpColumn(g_corp.small_g, &CORP_ROW::small_g);
  LoadCorpColumn(g_corp.large, &CORP_ROW::large);
  LoadCorpColumn(g_corp.large_c, &CORP_ROW::large_c);
  for (int code = 0; code < kCorpCodes; ++code) {
    g_corp.colour[code] = kCorpRows[code].colour;
    g_corp.dark[code] = kCorpRows[code].dark;
  }
}

void ReleaseCorpIcons() {
  if (g_corp.count-- != 1) return;
  for (ICON_MAP* map : {&g_corp.small_c, &g_corp.small, &g_corp.small_g, &g_corp.large, &g_corp.large_c})
    map->clear();
  g_corp.colour.clear();
  g_corp.dark.clear();
}
int CorpIconCount() { return g_corp.count; }

CRendererPixelMap* GetStatIcon(int key) { return Lookup(g_stat_icons.map, key, 0, 23); }
CRendererPixelMap* GetSmallCorpIcon(int code) { return Lookup(g_corp.small, code, 0, kCorpCodes - 1); }
CRendererPixelMap* GetSmallCorpIconC(int code) { return Lookup(g_corp.small_c, code, 0, kCorpCodes - 1); }
CRendererPixelMap* GetSmallCorpIconG(int code) { return Lookup(g_corp.small_g, code, 0, kCorpCodes - 1); }
CRendererPixelMap* GetLargeCorpIcon(int code) { return Lookup(g_corp.large, code, 0, kCorpCodes - 1); }
CRendererPixelMap* GetLargeCorpIconC(int code) { return Lookup(g_corp.large_c, code, 0, kCorpCodes - 1); }
uint32_t GetCorpColor(int code) { return CorpColour(g_corp.colour, code); }
uint32_t GetCorpDarkColor(int code) { return CorpColour(g_corp.dark, code); }
// The range is far wider than the loaded classes 4 to 6; other classes in it give null.
CRendererPixelMap* GetItemIcon(int object_class) { return Lookup(g_item_icons.map, object_class, 0, 0xFFF); }
CRendererPixelMap* GetCategoryIcon(int category) { return Lookup(g_category_icons.map, category, 0, 7); }
bool HasStatIconEntry(int key) { return g_stat_icons.map.count(key) != 0; }
// Looking at one map is enough after a load, since all columns are filled for the same codes.
bool HasCorpIconEntry(int code) { return g_corp.small.count(code) != 0; }

CRendererPixelMap* GetRecordArt(bool selected) { return selected ? g_pda_art.recordSelected : g_pda_art.record; }

// Bypasses the caches: each call loads anew, and the caller owns the result.
CRendererPixelMap* LoadIconByName(const std::string& name) {
  return LoadInterfaceArt(("art\\\\icons\\\\" + name).c_str(), true, 0);
}

CRendererPixelMap* LoadGhostedIconByName(const std::string& name) {
  return LoadInterfaceArt(("art\\\\icons\\\\ghosted\\\\" + name).c_str(), true, 0);
}

bool HitTestWindow(WIDGET* widget) {
  if (!widget) return false;
  const POINT origin = widget->OwnerOrigin();
  // The frame is relative to the widget's owner, so it is moved by the owner's origin before it is
  // compared with the mouse position.
  return widget->GetFrame().Moved(origin.x, origin.y).Contains(GetMousePosition());
}

// The pointer refers to a constant table and stays valid; a list number outside 0 to 6 gives null.
const RECT* GetListButtonRect(int list) { return list >= 0 && list < 7 ? &kListButtonRects[list] : nullptr; }
const POINT* GetListButtonArtOffset(int list) { return list >= 0 && list < 7 ? &kListButtonArt[list] : nullptr; }
