/*
 * Shows the world map at its sector and camp levels as a wrapping grid and turns mouse and key
 * input into scrolling and a selection. SetView gives the view its level and position, and nothing
 * is drawn before it has run. From then on origin_ is the world cell at the window's top left,
 * while the selected and hovered cells are counted from that corner, so CellToWorld needs the
 * origin added to name a place. A timer polls the keys and scrolls; a press or drag selects, and
 * the release reports what changed to the listener. Draw works from the same members, so input
 * handlers just change them and invalidate.
 */
#include "korvan_client/worldmap/terrain_map_view.h"

#include <cstdio>
#include <string>

#include "gui/draw_port.h"
#include "gui/gui_state.h"
#include "gui/interface_fonts.h"
#include "gui/key_map.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_client/worldmap/world_view.h"
#include "shared_kernel/kernel.h"

// The pairs are static, so they outlast any one view: a new view does not report again a selection
// that the previous one already sent. CellToWorld counts from 1, so the first real selection
// differs from (0,0) and is reported.
REGION_PAIR TerrainMapView::last_quadrant{0, 0};
REGION_PAIR TerrainMapView::last_sector{0, 0};
REGION_PAIR TerrainMapView::last_camp{0, 0};

namespace {

bool AnyDown(const KEY_MAP* map, const char* action, const char* alternative) {
  return map->IsActionKeyDown(action) || map->IsActionKeyDown(alternative);
}

// Division that rounds down, where C++ rounds toward zero. With 51-pixel cells, -1 gives -((1 +
// 50) / 51) = -1 and -52 gives -(102 / 51) = -2; plain division would put -1 into cell 0 together
// with the positions 0 to 50.
int32_t Div(int32_t value, int32_t size) { return value >= 0 ? value / size : -((-value + size - 1) / size); }

// A ruler's number, drawn without a background behind the text.
void DrawMark(DRAW_PORT* port, int32_t x, int32_t y, uint32_t colour, int32_t number) {
  // The text needs the keyed mode, and the copy mode is put back because Draw sets it for the
  // whole pass. Draw itself restores the mode that its caller had.
  port->SetForeColor(colour);
  port->SetTransferMode(kTransferKeyed);
  const std::string text = std::to_string(number);
  port->DrawStringInRect(RECT{x, y, 40, 12}, 1 | (1 << 2), 0, 0, text.c_str(), -1);
  port->SetTransferMode(kTransferCopy);
}

// A ruler's line in its colour.
void DrawLine(DRAW_PORT* port, const RECT& line, uint32_t colour) {
  port->SetForeColor(colour);
  port->FillRect(line.x, line.y, line.width, line.height);
}

}  // namespace

// Loads the art and starts the key polling at once. The level stays -1 until SetView, and until
// then Draw returns without painting. Art that did not load leaves a null pointer, which the
// drawing steps test for.
TerrainMapView::TerrainMapView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value) {
  terrain1_.reset(LoadInterfaceArt("art\\wv_terrain1.bmp"));
  terrain2_.reset(LoadInterfaceArt("art\\wv_terrain2.bmp"));
  ruler_hz_.reset(LoadInterfaceArt("art\\ruler_hz.bmp"));
  ruler_vt_.reset(LoadInterfaceArt("art\\ruler_vt.bmp"));
  ruler_hz2_.reset(LoadInterfaceArt("art\\ruler_hz2.bmp"));
  ruler_vt2_.reset(LoadInterfaceArt("art\\ruler_vt2.bmp"));
  locked_.reset(LoadInterfaceArt("art\\locked.bmp"));
  ArmKeyTimer();
}

TerrainMapView::~TerrainMapView() {
  // The timer was made with this view as its handler, so it leaves the dispatcher before the view
  // is gone; otherwise an expiry could reach a deleted object.
  if (key_timer_)
    if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(key_timer_.Get());
  key_timer_.Reset();
}

void TerrainMapView::ArmKeyTimer() {
  // The timer is created once and the same object is registered again after each poll.
  if (!key_timer_) key_timer_ = new EVENT_TIMER(kKeyPollPeriod, this, kKeyTimerValue);
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Register(key_timer_.Get());
}

// Places the window so that the chosen sector or camp has some cells before it. At level 1 the
// quadrant's first sector lands in column 2, row 1: quadrant column 3 gives origin 5 * 2 - 2 = 8,
// and sector column 1 is then selected at 1 + 1 = 2. At level 2 the sector's first camp lands in
// column 5, row 2. The offsets in the origin and in the selected cell must change together.
void TerrainMapView::SetView(int32_t level, REGION_PAIR quadrant, REGION_PAIR sector, REGION_PAIR camp) {
  // The level is stored first because WorldColumns and WorldRows depend on it. For quadrant column
  // 1 at level 1 the origin -2 wraps to 198 of 200 columns.
  level_ = level;
  if (level == 1) {
    cell_size_ = 51;
    origin_ = POINT{Wrap(5 * (quadrant.column - 1) - 2, WorldColumns()), Wrap(5 * (quadrant.row - 1) - 1, WorldRows())};
    selected_cell_ = POINT{sector.column + 1, sector.row};
  } else {
    cell_size_ = 25;
    origin_ = POINT{Wrap(50 * (quadrant.column - 1) + 10 * (sector.column - 1) - 5, WorldColumns()),
                    Wrap(50 * (quadrant.row - 1) + 10 * (sector.row - 1) - 2, WorldRows())};
    selected_cell_ = POINT{camp.column + 4, camp.row + 1};
  }
  // The cell size may have changed under a pointer that did not move, so its cell is worked out
  // again.
  UpdateHover();
  InvalidateSelf();
}

// Splits a world cell into pairs that count from 1; a column or row outside the world is wrapped
// first, so callers may pass an unwrapped sum. At level 2, column 67 is quadrant 1 + 67 / 50 = 2,
// sector 1 + 17 / 10 = 2 and camp 1 + 7 = 8. At level 1, column 7 is quadrant 2, sector 3.
void TerrainMapView::CellToWorld(int32_t column, int32_t row, REGION_PAIR* quadrant, REGION_PAIR* sector,
                                 REGION_PAIR* camp) const {
  const int32_t per = QuadrantCells();
  column = Wrap(column, WorldColumns());
  row = Wrap(row, WorldRows());
  *quadrant = REGION_PAIR{1 + column / per, 1 + row / per};
  // A level 1 cell is a whole sector, so its camp is a fixed (1,1) and not a choice of the
  // player's.
  if (level_ == 2) {
    *sector = REGION_PAIR{1 + (column % 50) / 10, 1 + (row % 50) / 10};
    *camp = REGION_PAIR{1 + column % 10, 1 + row % 10};
  } else {
    *sector = REGION_PAIR{1 + column % 5, 1 + row % 5};
    *camp = REGION_PAIR{1, 1};
  }
}

void TerrainMapView::Scroll(int32_t dx, int32_t dy) {
  // The origin runs against the content: moving the content one cell right from origin 0 at level
  // 1 shows column 199 at the left.
  origin_ = POINT{Wrap(origin_.x - dx, WorldColumns()), Wrap(origin_.y - dy, WorldRows())};
  // This sum is not wrapped; DrawBackground reduces it to the terrain tile's size.
  scroll_ = POINT{scroll_.x + dx, scroll_.y + dy};
  // The selection travels with the content, so it stays on the same world cell, even when that
  // cell leaves the window.
  selected_cell_ = POINT{selected_cell_.x + dx, selected_cell_.y + dy};
  InvalidateSelf();
}

void TerrainMapView::PollKeys() {
  int32_t dx = 0, dy = 0;
  // Without this key map the screen's edges still scroll. The tests run in order and the later one
  // wins: with forward and backward both down, dy is -1.
  if (KEY_MAP* map = FindKeyMap("custom")) {
    if (AnyDown(map, "MoveForward", "AltMoveForward")) dy = 1;
    if (AnyDown(map, "MoveBackward", "AltMoveBackward")) dy = -1;
    if (AnyDown(map, "StrafeRight", "AltStrafeRight")) dx = -1;
    if (AnyDown(map, "StrafeLeft", "AltStrafeLeft")) dx = 1;
  }
  const POINT pointer = GetMousePosition();
  // The edges add to the keys instead of replacing them: strafing left with the pointer at the
  // left edge moves two cells in one poll, and strafing right there moves none.
  if (pointer.x < 2) dx += 1;
  if (pointer.x > 637) dx -= 1;
  if (pointer.y < 2) dy += 1;
  if (pointer.y > 477) dy -= 1;
  if (dx != 0 || dy != 0) Scroll(dx, dy);
}

int32_t TerrainMapView::HandleEvent(WIDGET_EVENT* event) {
  if (event->code != kEventETEX) return CONTAINER_WIDGET::HandleEvent(event);
  PollKeys();
  // Registering the timer again here keeps the polling going.
  ArmKeyTimer();
  return 0;
}

// Turns a position into a window cell and then into the world's pairs. The 2 taken off is the
// border before the first cell, the same that DrawCells adds.
void TerrainMapView::SelectAt(POINT position) {
  const RECT frame = GetFrame();
  int32_t x = position.x - frame.x - 2, y = position.y - frame.y - 2;
  // A position past the last cell that starts inside the frame counts as that cell.
  const int32_t last_column = (frame.width - 3) / cell_size_, last_row = (frame.height - 3) / cell_size_;
  // The cell is limited at the right and bottom but may be negative: a drag 10 pixels left of the
  // first cell gives column -1, which CellToWorld wraps once the origin is added.
  int32_t c = Div(x, cell_size_), r = Div(y, cell_size_);
  if (c > last_column) c = last_column;
  if (r > last_row) r = last_row;
  selected_cell_ = POINT{c, r};
  REGION_PAIR quadrant, sector, camp;
  CellToWorld(origin_.x + c, origin_.y + r, &quadrant, &sector, &camp);
  selected_quadrant_ = quadrant;
  selected_sector_ = sector;
  // At level 1 CellToWorld's camp is just a filler, so the last camp chosen is kept.
  if (level_ == 2) selected_camp_ = camp;
}

void TerrainMapView::OnLBTD(WIDGET_EVENT* event) {
  // A double click is passed on as a zoom request without selecting anything or taking the
  // capture.
  if (event->flags & kEventDoubleClick) {
    SendZoom(this, *event);
    return;
  }
  // The capture keeps the drag and the release coming to this view when the pointer leaves the
  // frame. A press then selects just as a drag does.
  SetCapture(0);
  OnDRAG(event);
}

void TerrainMapView::OnDRAG(WIDGET_EVENT* event) {
  SelectAt(POINT{event->x, event->y});
  InvalidateSelf();
}

// Scrolls while the pointer is held at or past the border: with a frame from 0 to 640, x of 2 or
// less brings in cells from the left and x of 640 or more from the right.
void TerrainMapView::OnTICK(WIDGET_EVENT* event) {
  const RECT frame = GetFrame();
  int32_t dx = 0, dy = 0;
  if (event->x <= frame.x + 2) dx = 1;
  else if (event->x >= frame.x + frame.width) dx = -1;
  if (event->y <= frame.y + 2) dy = 1;
  else if (event->y >= frame.y + frame.height) dy = -1;
  if (dx != 0 || dy != 0) {
    Scroll(dx, dy);
    // Scroll has moved the selection along with the content, so the cell now under the pointer is
    // selected again.
    OnDRAG(event);
  }
}

void TerrainMapView::Report(uint32_t code, REGION_PAIR* pair) {
  // The event's value is the pair's address, which WorldView reads back as a REGION_PAIR. The
  // pairs passed here are the static ones, so the address stays good after the view is deleted.
  SendEvent(code, reinterpret_cast<intptr_t>(pair), kEventNotification);
}

// Reports just the pairs that differ from the last ones sent, so a move to the same sector
// position of another quadrant sends the quadrant alone. The order from quadrant to camp matters:
// WorldView builds a region number from all three as soon as the camp arrives, and needs the other
// two by then.
void TerrainMapView::OnLBTU(WIDGET_EVENT*) {
  ReleaseCapture();
  if (!(selected_quadrant_ == last_quadrant)) {
    last_quadrant = selected_quadrant_;
    Report(kEventQuad, &last_quadrant);
  }
  if (!(selected_sector_ == last_sector)) {
    if (selected_camp_.column == 0) selected_camp_ = REGION_PAIR{1, 1};
    last_sector = selected_sector_;
    Report(kEventSect, &last_sector);
  }
  if (level_ == 2 && !(selected_camp_ == last_camp)) {
    last_camp = selected_camp_;
    Report(kEventCamp, &last_camp);
  }
}

void TerrainMapView::OnRBTD(WIDGET_EVENT*) { SetCapture(0); }
void TerrainMapView::OnRBTU(WIDGET_EVENT*) { ReleaseCapture(); }
void TerrainMapView::OnMOVE(WIDGET_EVENT*) { UpdateHover(); }

void TerrainMapView::OnENTR(WIDGET_EVENT*) {
  pointer_inside_ = true;
  UpdateHover();
}

void TerrainMapView::OnLEAV(WIDGET_EVENT*) {
  // The flag is cleared last, since UpdateHover does nothing without it. This call can still
  // invalidate the cell that the pointer left, so that its outline disappears.
  UpdateHover();
  pointer_inside_ = false;
}

// Finds the cell under the pointer and invalidates the old and new cells when it changes. The
// pointer is in screen coordinates, so the owner's origin is taken off as well as the frame's.
void TerrainMapView::UpdateHover() {
  if (!pointer_inside_) return;
  const POINT pointer = GetMousePosition();
  const POINT origin = OwnerOrigin();
  const RECT frame = GetFrame();
  const POINT cell{(pointer.x - origin.x - frame.x - 2) / cell_size_, (pointer.y - origin.y - frame.y - 2) / cell_size_};
  if (cell.x == hovered_cell_.x && cell.y == hovered_cell_.y) return;
  auto invalidate = [&](POINT c) {
    // The rectangle is larger than the outline it must erase: for 51-pixel cells the outline
    // covers offsets 2 to 53 from this corner and the rectangle 0 to 54.
    InvalidateRect(RECT{frame.x + c.x * cell_size_, frame.y + c.y * cell_size_, cell_size_ + 4, cell_size_ + 4});
  };
  invalidate(hovered_cell_);
  hovered_cell_ = cell;
  invalidate(hovered_cell_);
}

void TerrainMapView::Draw(DRAW_PORT* port, RECT rect) {
  const RECT frame = GetFrame();
  const RECT visible = IntersectRect(frame, rect);
  if (visible.IsEmpty() || level_ < 1) return;
  const RECT saved_clip = port->GetClip();
  FONT* saved_font = port->GetFont();
  const int32_t saved_mode = port->GetTransferMode();
  port->SetTransferMode(kTransferCopy);
  DrawBackground(port, frame, visible);
  // Cells at the right and bottom may run past the frame, so the clip is narrowed to it; the
  // caller's clip, font and mode are put back at the end.
  port->IntersectClip(frame);
  if (InterfaceFonts().arial9) port->SetFont(InterfaceFonts().arial9);
  DrawCells(port, frame);
  DrawRulers(port, frame);
  DrawOutlines(port, frame);
  port->SetTransferMode(saved_mode);
  port->SetFont(saved_font);
  port->SetClip(saved_clip);
}

// The level's terrain tiled over the visible part, moving with the scrolled content.
void TerrainMapView::DrawBackground(DRAW_PORT* port, const RECT& frame, const RECT& visible) {
  PIXEL_MAP* background = level_ == 1 ? terrain1_.get() : terrain2_.get();
  if (!background) return;
  const int32_t w = background->NominalWidth(), h = background->NominalHeight();
  if (w <= 0 || h <= 0) return;
  // The scroll sum can be negative, and so can its remainder, hence the added width. For a tile
  // 100 wide and a scroll of -3 cells of 51, -153 % 100 is -53, and the tile starts at 47.
  const int32_t sx = ((scroll_.x * cell_size_) % w + w) % w, sy = ((scroll_.y * cell_size_) % h + h) % h;
  TileBitmap(background, POINT{frame.x + sx, frame.y + sy}, port, visible);
}

// Every visible cell: the locked pattern over a closed quadrant (alternating along a row at level
// 2), else a sector's camp dots at level 1 or a camp's owner icon at level 2.
void TerrainMapView::DrawCells(DRAW_PORT* port, const RECT& frame) {
  // At level 2 drawing starts one cell early: that cell runs from 2 - 25 = -23 to 1 and fills the
  // two-pixel border.
  const int32_t first = level_ == 2 ? -1 : 0;
  for (int32_t r = first; 2 + r * cell_size_ < frame.height; ++r) {
    int32_t locked_x = 0;
    for (int32_t c = first; 2 + c * cell_size_ < frame.width; ++c) {
      const int32_t x = frame.x + 2 + c * cell_size_, y = frame.y + 2 + r * cell_size_;
      REGION_PAIR quadrant, sector, camp;
      CellToWorld(origin_.x + c, origin_.y + r, &quadrant, &sector, &camp);
      if (!WORLD_DATA::RegionFlag(static_cast<uint16_t>(QuadrantNumber(quadrant)))) {
        if (locked_) port->CopyBits(locked_.get(), level_ == 2 ? locked_x : 0, 0, x, y, cell_size_, cell_size_);
        // The source's left edge switches between 0 and 1 with each locked cell of the row; open
        // cells leave it as it is.
        locked_x ^= 1;
        continue;
      }
      if (level_ == 1) DrawSectorDots(port, x, y, quadrant, sector);
      else DrawCampIcon(port, x, y, static_cast<uint32_t>(MakeRegionNumber(quadrant, sector, camp)));
    }
  }
}

// A dot per camp of the sector in its owner's colours, marked inside when the camp is special.
void TerrainMapView::DrawSectorDots(DRAW_PORT* port, int32_t x, int32_t y, REGION_PAIR quadrant,
                                    REGION_PAIR sector) {
  for (int32_t cr = 1; cr <= 10; ++cr)
    for (int32_t cc = 1; cc <= 10; ++cc) {
      const uint32_t region = static_cast<uint32_t>(MakeRegionNumber(quadrant, sector, REGION_PAIR{cc, cr}));
      // Ten camps of 5 pixels take 50 of the cell's 51 pixels, after a first pixel left free.
      const int32_t dx = x + 1 + 5 * (cc - 1), dy = y + 1 + 5 * (cr - 1);
      if (const uint8_t code = WORLD_DATA::RecordState(region)) {
        port->SetForeColor(GetCorpDarkColor(code));
        port->FrameRect(dx, dy, 5, 5, 1, 1);
        port->SetForeColor(GetCorpColor(code));
        // The fill is one pixel smaller than the frame from the same corner, so the dark colour
        // remains along the right and bottom edges.
        port->FillRect(dx, dy, 4, 4);
      }
      // Tested apart from the owner, so a special camp without one still gets its mark.
      if (WORLD_DATA::IsSpecial(region)) {
        port->SetForeColor(0x0A0A0A);
        port->FrameRect(dx + 1, dy + 1, 3, 3, 1, 1);
      }
    }
}

// The owner's small icon: special camps, open camps and locked ones each have their own.
void TerrainMapView::DrawCampIcon(DRAW_PORT* port, int32_t x, int32_t y, uint32_t region) {
  const uint8_t code = WORLD_DATA::RecordState(region);
  if (!code) return;
  // Special is tested first and so decides the icon whether or not the camp is open.
  PIXEL_MAP* icon = WORLD_DATA::IsSpecial(region) ? GetSmallCorpIconC(code)
                    : WORLD_DATA::IsEmpty(region) ? GetSmallCorpIcon(code)
                                                  : GetSmallCorpIconG(code);
  if (icon) port->CopyBits(icon, 0, 0, x + 1, y + 1, icon->NominalWidth(), icon->NominalHeight());
}

// The level's two rulers, then a number and a line where a quadrant begins (and at level 2 where
// a sector begins); at level 1 the other rows get a short line from the vertical ruler.
void TerrainMapView::DrawRulers(DRAW_PORT* port, const RECT& frame) {
  PIXEL_MAP* vertical = level_ == 1 ? ruler_vt2_.get() : ruler_vt_.get();
  PIXEL_MAP* horizontal = level_ == 1 ? ruler_hz2_.get() : ruler_hz_.get();
  if (vertical) port->CopyBits(vertical, 0, 0, frame.x, frame.y, vertical->NominalWidth(), vertical->NominalHeight());
  if (horizontal) port->CopyBits(horizontal, 0, 0, frame.x, frame.y + 330, horizontal->NominalWidth(), horizontal->NominalHeight());
  const int32_t ruler_top = frame.y + 330;
  const int32_t ruler_right = frame.x + (vertical ? vertical->NominalWidth() : 0);
  const int32_t per = QuadrantCells();
  for (int32_t r = 0; frame.y + 2 + r * cell_size_ < frame.y + frame.height; ++r) {
    const int32_t y = frame.y + 2 + r * cell_size_;
    const int32_t world = Wrap(origin_.y + r, WorldRows());
    const RECT line{frame.x, y, frame.width - 1, 1};
    // At level 2 with origin row 48, row 2 is world row 50 and gets the red quadrant number 2,
    // while row 12 is world row 60 and gets the sector number 1 + 10 / 10 = 2.
    if (world % per == 0) {
      DrawMark(port, frame.x + 2, y + 12, 0xB40000, 1 + world / per);
      // Lines stop being drawn where the horizontal ruler begins, while the numbers are still
      // drawn on the vertical one.
      if (y < ruler_top) DrawLine(port, line, 0xA00000);
    } else if (level_ == 1) {
      // The line starts 7 pixels inside the vertical ruler, and Draw's clip ends it at the frame.
      if (y < ruler_top) DrawLine(port, RECT{ruler_right - 7, y, frame.width, 1}, 0x050505);
    } else if (world % 10 == 0) {
      DrawMark(port, frame.x + 2, y + 12, 0x050505, 1 + (world % 50) / 10);
      if (y < ruler_top) DrawLine(port, line, 0x050505);
    }
  }
  for (int32_t c = 0; 2 + c * cell_size_ < frame.width; ++c) {
    const int32_t x = frame.x + 2 + c * cell_size_;
    const int32_t world = Wrap(origin_.x + c, WorldColumns());
    const RECT line{x, frame.y, 1, frame.height};
    if (world % per == 0) {
      DrawMark(port, x + 2, frame.y + frame.height - 14, 0xB40000, 1 + world / per);
      if (x > ruler_right) DrawLine(port, line, 0xA00000);
    } else if (level_ == 2 && world % 10 == 0) {
      DrawMark(port, x + 2, frame.y + frame.height - 14, 0x050505, 1 + (world % 50) / 10);
      if (x > ruler_right) DrawLine(port, line, 0x050505);
    }
  }
}

// The selected cell in red; while the pointer is inside, the hovered one in yellow over the
// selection, else green.
void TerrainMapView::DrawOutlines(DRAW_PORT* port, const RECT& frame) {
  auto outline = [&](POINT cell, uint32_t colour) {
    port->SetForeColor(colour);
    // The extra pixel puts the right and bottom edges on the next cell's first pixel, so
    // neighbouring outlines share a line.
    port->FrameRect(frame.x + 2 + cell.x * cell_size_, frame.y + 2 + cell.y * cell_size_, cell_size_ + 1,
                    cell_size_ + 1, 1, 1);
  };
  outline(selected_cell_, 0xFF0000);
  // The starting cell (-1,-1) means that no cell has been hovered yet.
  if (pointer_inside_ && hovered_cell_.x >= 0)
    outline(hovered_cell_, hovered_cell_.x == selected_cell_.x && hovered_cell_.y == selected_cell_.y ? 0xFFFF00 : 0x00FF00);
}
