#pragma once
// TerrainMapView: the world map's sector and camp levels, a window onto the whole world that wraps
// around in both directions. At level 1 a cell is a sector (51 units), at level 2 a camp (25
// units). It scrolls with the movement keys, against the screen's edges and by dragging past its
// border, selects the cell under the pointer and reports the selection to the world map window
// with 'quad', 'sect' and 'camp'; a double click asks to zoom in.
#include <cstdint>
#include <memory>

#include "gui/container_widget.h"
#include "gui/event_timer.h"
#include "korvan_shared/region_number.h"
#include "shared_kernel/ref_counted.h"

class CRendererPixelMap;

class TerrainMapView : public CONTAINER_WIDGET {
 public:
  static constexpr int64_t kKeyPollPeriod = 10000;
  static constexpr int32_t kKeyTimerValue = 9;

  TerrainMapView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~TerrainMapView() override;

  void SetView(int32_t level, REGION_PAIR quadrant, REGION_PAIR sector, REGION_PAIR camp);
  // Moves the content dx cells right and dy cells down.
  void Scroll(int32_t dx, int32_t dy);
  // One poll of the movement keys and the screen's edges (the key timer's work).
  void PollKeys();

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnRBTD(WIDGET_EVENT* event) override;
  void OnRBTU(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The key timer's 'etex'; other events go to the base.
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  // The world's size in cells at the current level, and the cells of one quadrant.
  int32_t WorldColumns() const { return 40 * QuadrantCells(); }
  int32_t WorldRows() const { return 10 * QuadrantCells(); }
  int32_t QuadrantCells() const { return level_ == 2 ? 50 : 5; }
  // The quadrant, sector and camp of a world cell (0-based column and row, wrapped).
  void CellToWorld(int32_t column, int32_t row, REGION_PAIR* quadrant, REGION_PAIR* sector, REGION_PAIR* camp) const;

  int32_t GetLevel() const { return level_; }
  int32_t GetCellSize() const { return cell_size_; }
  POINT GetOrigin() const { return origin_; }
  POINT GetScroll() const { return scroll_; }
  POINT GetSelectedCell() const { return selected_cell_; }
  POINT GetHoveredCell() const { return hovered_cell_; }
  REGION_PAIR GetSelectedQuadrant() const { return selected_quadrant_; }
  REGION_PAIR GetSelectedSector() const { return selected_sector_; }
  REGION_PAIR GetSelectedCamp() const { return selected_camp_; }
  EVENT_TIMER* GetKeyTimer() const { return key_timer_.Get(); }
  // The last reported selection, kept for the whole run; (0,0) each at start.
  static REGION_PAIR last_quadrant, last_sector, last_camp;

 private:
  int32_t Wrap(int32_t value, int32_t size) const { return ((value % size) + size) % size; }
  void ArmKeyTimer();
  void SelectAt(POINT position);
  void UpdateHover();
  void Report(uint32_t code, REGION_PAIR* pair);
  // The steps of Draw: the scrolled background, the cells, the rulers with their marks, and the
  // selected and hovered cells' outlines.
  void DrawBackground(DRAW_PORT* port, const RECT& frame, const RECT& visible);
  void DrawCells(DRAW_PORT* port, const RECT& frame);
  void DrawSectorDots(DRAW_PORT* port, int32_t x, int32_t y, REGION_PAIR quadrant, REGION_PAIR sector);
  void DrawCampIcon(DRAW_PORT* port, int32_t x, int32_t y, uint32_t region);
  void DrawRulers(DRAW_PORT* port, const RECT& frame);
  void DrawOutlines(DRAW_PORT* port, const RECT& frame);

  int32_t level_ = -1;
  int32_t cell_size_ = 51;
  POINT origin_{0, 0};
  POINT scroll_{0, 0};
  POINT selected_cell_{0, 0};
  POINT hovered_cell_{-1, -1};
  bool pointer_inside_ = true;
  REGION_PAIR selected_quadrant_{1, 1};
  REGION_PAIR selected_sector_{1, 1};
  REGION_PAIR selected_camp_{1, 1};
  std::unique_ptr<CRendererPixelMap> terrain1_, terrain2_, ruler_hz_, ruler_vt_, ruler_hz2_, ruler_vt2_, locked_;
  REF_HANDLE<EVENT_TIMER> key_timer_;
};
