/*
 * Draws the turning globe with its own light and camera place, and turns pointer events into a
 * hovered cell, a selected quadrant or a spin. The constructor borrows the display's camera, sun
 * and ambient colour, and the destructor returns them, so one must follow the other before another
 * view uses the display. Pointer methods only change the shared static state; the next drawn frame
 * reads it. Columns in that state count from 0 and rows from 1, while the world map window is sent
 * both from 1.
 */
#include "korvan_client/worldmap/globe_view.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "gui/buttons.h"
#include "gui/window.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_scene/display.h"
#include "korvan_scene/globe.h"

GLOBE_STATE GlobeView::state;

namespace {

constexpr uint32_t kGridColour = 0x006400;
constexpr uint32_t kOpenColour = 0xFFFFFF;
constexpr uint32_t kSelectedHoveredColour = 0xFFFF00;
constexpr uint32_t kSelectedColour = 0xFF0000;
constexpr uint32_t kHoveredColour = 0x00FF00;

// Columns start at 0 but rows at 1, so the two tests differ.
bool HasSelection() { return GlobeView::state.selected_column >= 0 && GlobeView::state.selected_row >= 1; }

}  // namespace

int32_t GlobeView::Turn(int32_t rotation, int32_t speed) {
  // The sum is made in 64 bits so that it cannot overflow. A C++ remainder can be negative, so
  // 4000 is added before the second one: rotation 1 at speed 3 gives -2, then 3998.
  const int64_t turned = static_cast<int64_t>(rotation) - speed;
  return static_cast<int32_t>(((turned % 4000) + 4000) % 4000);
}

bool GlobeView::IsOpen(int32_t column, int32_t row) {
  if (column < 0 || column > 39 || row < 1 || row > 10) return false;
  // Regions are numbered from 1, row by row: column 0 in row 1 is region 1, and column 39 in row
  // 10 is 40 + 360 = 400.
  return WORLD_DATA::RegionFlag(static_cast<uint16_t>(column + 1 + 40 * (row - 1))) != 0;
}

std::string GlobeView::HintText() {
  if (state.hovered_column < 0 || state.hovered_column > 39 || state.hovered_row < 1 || state.hovered_row > 10) return "";
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", state.hovered_column + 1, state.hovered_row);
  return text;
}

void GlobeView::HoverPicked(bool hit, int32_t column, int32_t globe_row) {
  // Globe row 5 is quadrant row 10 and globe row 14 is row 1. A miss, or a hit outside the band,
  // clears both coordinates together.
  const int32_t row = hit ? QuadrantRowOfGlobeRow(globe_row) : -1;
  if (row < 0) {
    state.hovered_column = state.hovered_row = -1;
  } else {
    state.hovered_column = column;
    state.hovered_row = row;
  }
}

GlobeView::GlobeView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value) {
  geCamera* camera = DISPLAY::GetCamera();
  if (!camera || !GLOBE::Build(&globe_, &stars_)) {
    // A null globe_ marks a view that changed nothing on the display; the destructor and the
    // drawing test it.
    globe_ = stars_ = nullptr;
    return;
  }
  // Lit from the direction of the game's time of day.
  const double a = GetGameHour() * std::numbers::pi * 0.02 + std::numbers::pi * 0.5;
  geLightDescription light{};
  light.kind = 2;
  light.enable = 1;
  light.color[0] = light.color[1] = light.color[2] = 4.0f;
  light.direction[0] = static_cast<float>(std::cos(a));
  light.direction[1] = static_cast<float>(std::sin(a));
  light.attenuation[0] = 1.0f;
  // The position must be read before the camera is moved to the origin, as the destructor puts it
  // back.
  DISPLAY::GetCameraPosition(saved_position_);
  const double origin[4] = {0, 0, 0, 1};
  DISPLAY::SetCameraPosition(origin);
  DISPLAY::AddMesh(globe_, 2, 1);
  DISPLAY::AddMesh(stars_, 3, 1);
  if (geCreateLight(&light, &light_) == 0 && light_) {
    sun_ = DISPLAY::GetSunLight();
    // The display's sun is only taken out, not destroyed, because the destructor restores it. If
    // the globe's light cannot be made, the sun stays in place.
    if (sun_) DISPLAY::RemoveLight(sun_);
    DISPLAY::AddLight(light_);
  } else {
    light_ = nullptr;
  }
  // The globe draws with the display's rendering context, its first field 1 and its fifth 0.
  geRenderingContext context = DISPLAY::GetRenderingContext(DISPLAY::GetRendererIndex());
  context.word[0].i = 1;
  context.word[4].i = 0;
  geSetRenderingContext(camera, 0xFFFFFFFFu, &context);
  // Has to come before ApplyLook, which overwrites the ambient colour.
  geGetCameraAmbientColor(camera, saved_ambient_);
  ApplyLook();
}

void GlobeView::ApplyLook() {
  geCamera* camera = DISPLAY::GetCamera();
  if (!camera) return;
  // Its lights on, the current renderer's software flag off, its own ambient colour.
  DISPLAY::EnableLights(true);
  if (geRenderer* renderer = DISPLAY::GetRenderer(DISPLAY::GetRendererIndex())) geSetSoftwareRendererFlag(renderer, 0);
  float ambient[3] = {0.3f, 0.3f, 0.35f};
  geSetCameraAmbientColor(camera, ambient);
}

void GlobeView::KeepLookThroughModeChange() {
  if (!globe_ || !DISPLAY::DisplayChanged()) return;
  // The display-mode key chooses the renderer again, which puts back the display's own rendering
  // context (the fog the view holds aside) and ambient colour and, for the Direct3D renderer, a
  // sun of its own: the globe takes its look back, and its light stays the only one.
  if (light_) {
    if (geLight* sun = DISPLAY::GetSunLight(); sun && sun != light_) {
      DISPLAY::RemoveLight(sun);
      // The first sun found is kept for the destructor to restore. A later, different one is
      // destroyed, and the comparison keeps the saved sun from being destroyed with it.
      if (!sun_) sun_ = sun;
      else if (sun != sun_) geDestroyLight(sun);
    }
  }
  if (geCamera* camera = DISPLAY::GetCamera()) {
    geRenderingContext context{};
    // Starting from the camera's present context leaves the other fields as they are.
    if (geGetRenderingContext(camera, &context) == kGeNoError) {
      context.word[0].i = 1;
      context.word[4].i = 0;
      geSetRenderingContext(camera, 0x1, &context);
    }
  }
  ApplyLook();
}

GlobeView::~GlobeView() {
  if (globe_) {
    if (geCamera* camera = DISPLAY::GetCamera()) {
      geSetCameraAmbientColor(camera, saved_ambient_);
      geRenderingContext context = DISPLAY::GetRenderingContext(DISPLAY::GetRendererIndex());
      geSetRenderingContext(camera, 0xFFFFFFFFu, &context);
    }
    // The light is taken off the display before it is destroyed, and the meshes below likewise, so
    // the display never holds a destroyed object.
    if (light_) {
      DISPLAY::RemoveLight(light_);
      if (sun_) DISPLAY::RestoreSunLight(sun_);
      geDestroyLight(light_);
    }
    DISPLAY::RemoveMesh(globe_);
    DISPLAY::RemoveMesh(stars_);
    DISPLAY::SetCameraPosition(saved_position_);
    geDestroyObject(globe_);
    geDestroyObject(stars_);
  }
}

void GlobeView::SetSelected(int32_t column, int32_t row) {
  // Only the column is shifted to the 0-based count. A column of 0 becomes -1, which means no
  // selection.
  state.selected_column = column - 1;
  state.selected_row = row;
}

void GlobeView::DrawGlobe() {
  // The rotation advances before the checks, so it goes on even when there is no globe to draw.
  state.rotation = Turn(state.rotation, state.speed);
  geCamera* camera = DISPLAY::GetCamera();
  if (!globe_ || !camera) return;
  KeepLookThroughModeChange();
  // One unit is pi/2000, so a rotation of 1000 is a quarter turn and puts the camera at (0, -3500,
  // 0). The camera circles the globe, which itself stays still.
  const double theta = state.rotation * std::numbers::pi * 0.0005;
  const double position[4] = {-3500.0 * std::cos(theta), -3500.0 * std::sin(theta), 0.0, 1.0};
  // Heading theta (the second angle), the other angles 0: the camera looks at the globe's centre.
  const double angles[4] = {0.0, theta, 0.0, 0.0};
  DISPLAY::SetCameraOrientation(position, angles);
  // The display's frame: statistics reset, rendering begun, the viewport cleared.
  if (DISPLAY::BeginFrame() != 0) return;
  DISPLAY::ClearFrame();
  geRenderObject(camera, stars_);
  geRenderObject(camera, globe_);
  geResetWorldTransform(camera);
  // Later outlines cover earlier ones on the same cell: first the grid, then the open quadrants,
  // then the selection and the hovered cell. Quadrant rows are turned back into globe rows with 15
  // - row.
  for (int32_t column = 0; column < 40; ++column)
    for (int32_t row = 14; row >= 5; --row) GLOBE::DrawCell(column, row, kGridColour);
  for (int32_t column = 1; column <= 40; ++column)
    for (int32_t row = 1; row <= 10; ++row)
      if (IsOpen(column - 1, row)) GLOBE::DrawCell(column - 1, 15 - row, kOpenColour);
  const bool hovered = state.hovered_column >= 0;
  if (HasSelection() && state.selected_column == state.hovered_column && state.selected_row == state.hovered_row) {
    GLOBE::DrawCell(state.selected_column, 15 - state.selected_row, kSelectedHoveredColour);
  } else {
    if (HasSelection()) GLOBE::DrawCell(state.selected_column, 15 - state.selected_row, kSelectedColour);
    if (hovered) GLOBE::DrawCell(state.hovered_column, 15 - state.hovered_row, kHoveredColour);
  }
  DISPLAY::EndFrame();
  DISPLAY::FreeEngineHeap();
}

void GlobeView::OnMOVE(WIDGET_EVENT* event) {
  int32_t row = -1, column = -1;
  // The pick wants coordinates relative to the widget and fills in the row before the column;
  // HoverPicked takes the column first.
  const bool hit = globe_ && GLOBE::Pick(event->x - GetFrame().x, event->y - GetFrame().y, &row, &column);
  HoverPicked(hit, column, row);
}

void GlobeView::SendQuad() {
  // The event carries only a pointer, so the pair lives in the view and not on the stack. The next
  // send overwrites it.
  quad_pair_[0] = state.selected_column + 1;
  quad_pair_[1] = state.selected_row;
  SendEvent(kEventQuad, reinterpret_cast<intptr_t>(quad_pair_), kEventNotification);
}

void GlobeView::OnLBTD(WIDGET_EVENT* event) {
  if (event->flags & kEventDoubleClick) {
    // A double click zooms only with the pointer on an open quadrant and something selected. It
    // returns before the capture is taken.
    if (IsOpen(state.hovered_column, state.hovered_row) && HasSelection()) SendZoom(this, *event);
    return;
  }
  SetCapture(0);
  if (IsOpen(state.hovered_column, state.hovered_row)) {
    state.selected_column = state.hovered_column;
    state.selected_row = state.hovered_row;
  }
  // A press on a closed quadrant keeps the old selection and starts no spin; only a press off the
  // quadrant band does.
  if (state.hovered_column < 0) {
    state.drag_active = true;
    state.last_x = event->x;
  } else {
    state.drag_active = false;
  }
}

void GlobeView::OnDRAG(WIDGET_EVENT* event) {
  if ((event->flags & kEventLeftHeld) && IsOpen(state.hovered_column, state.hovered_row)) {
    state.selected_column = state.hovered_column;
    state.selected_row = state.hovered_row;
  }
  if (state.drag_active) {
    // The distance is counted from the previous drag event and held to 20 pixels either way, so 35
    // pixels give speed 40. That is a hundredth of a turn each frame, and it lasts after the
    // release.
    int32_t delta = event->x - state.last_x;
    if (delta < -20) delta = -20;
    if (delta > 20) delta = 20;
    state.speed = 2 * delta;
    state.last_x = event->x;
  }
}

void GlobeView::OnLBTU(WIDGET_EVENT*) {
  ReleaseCapture();
  state.drag_active = false;
  // The selection is reported at each left release, even when this click did not change it.
  if (HasSelection()) SendQuad();
}

void GlobeView::OnRBTD(WIDGET_EVENT* event) {
  // The right button stops the globe at once and can start a spin anywhere, over a quadrant too.
  // It never selects, since dragging selects only with the left button held.
  state.speed = 0;
  state.last_x = event->x;
  state.drag_active = true;
  SetCursorMode(3);
  SetCapture(0);
}

void GlobeView::OnRBTU(WIDGET_EVENT*) {
  SetCursorMode(4);
  ReleaseCapture();
  state.drag_active = false;
}

void GlobeView::OnENTR(WIDGET_EVENT*) { GuiRearmHint(this); }

void GlobeView::OnHINT(WIDGET_EVENT*) {
  const std::string text = HintText();
  if (text.empty()) return;
  // The game-play screens' tooltip shows the hint.
  GUI_TOOLTIP_DISPLAY display = GuiSetTooltipDisplay(nullptr);
  GuiSetTooltipDisplay(display);
  if (display) display(text.c_str());
  if (WINDOW* window = GetWindow()) window->SetHintShown();
}
