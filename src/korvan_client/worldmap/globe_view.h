#pragma once
// GlobeView: the world map's quadrant level, the world as a slowly turning globe whose middle
// band carries the 400 quadrants (40 cells around, 10 high). Open quadrants are outlined, the
// hovered and the selected cell highlighted; a click selects a quadrant ('quad' to the world map
// window), a double click asks to zoom in ('zoom'), and dragging spins the globe, which keeps its
// last speed. The turning and the selection are kept for the whole run: the next globe view
// takes them over.
#include <cstdint>
#include <string>

#include "gui/widget.h"

struct geLight;
struct geObject;

struct GLOBE_STATE {
  int32_t rotation = 0;  // units of pi/2000, 0..3999
  int32_t speed = 2;     // units a frame subtracted from the rotation
  int32_t hovered_column = -1, hovered_row = -1;
  int32_t selected_column = -1, selected_row = -1;
  bool drag_active = false;
  int32_t last_x = 0;
};

class GlobeView : public WIDGET {
 public:
  GlobeView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // Puts the display's light, ambient colour and meshes back as they were.
  ~GlobeView() override;

  // Selects quadrant (column, row), both 1-based; the widget's own selection stays reachable.
  using WIDGET::SetSelected;
  void SetSelected(int32_t column, int32_t row);
  // The frame: the globe turns, then is drawn with its cell outlines.
  void DrawGlobe();

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnRBTD(WIDGET_EVENT* event) override;
  void OnRBTU(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnHINT(WIDGET_EVENT* event) override;

  // The rotation after one frame's turn, wrapped into 0..3999.
  static int32_t Turn(int32_t rotation, int32_t speed);
  // A picked globe row (0..19) as the hovered quadrant row, or -1 off the quadrant band.
  static int32_t QuadrantRowOfGlobeRow(int32_t globe_row) { return globe_row >= 5 && globe_row <= 14 ? 15 - globe_row : -1; }
  // The hint of the hovered cell, "(column,row)" 1-based; empty without one.
  static std::string HintText();
  // Whether the quadrant of globe column (0-based) and quadrant row is open.
  static bool IsOpen(int32_t column, int32_t row);
  // The cell that a pick hands in: sets the hovered cell (the pointer's work after the pick).
  static void HoverPicked(bool hit, int32_t column, int32_t globe_row);

  static GLOBE_STATE state;
  bool HasGlobe() const { return globe_ != nullptr; }

 private:
  void SendQuad();
  // The lights, software flag and ambient colour the globe draws with.
  void ApplyLook();
  // After the display changed mode: its rendering context's first and fifth fields, its light
  // alone, and ApplyLook again.
  void KeepLookThroughModeChange();

  geObject* globe_ = nullptr;
  geObject* stars_ = nullptr;
  geLight* light_ = nullptr;
  geLight* sun_ = nullptr;  // the display's main light while the globe's light stands in for it
  float saved_ambient_[3] = {0, 0, 0};
  double saved_position_[4] = {0, 0, 0, 1};  // the camera's place before the globe took the camera
  int32_t quad_pair_[2] = {0, 0};
};
