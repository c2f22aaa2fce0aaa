#pragma once
// The pointer over the 3D view: the playfield widget (its view rectangle, the border around a
// reduced view), the two pointer modes (free pointer and mouse look), the cursor choice and the
// pick's results the HUD reads.
#include <cstdint>

#include "gui/widget.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"
#include "shared_kernel/vector4d.h"

class DRAW_PORT;
class PIXEL_MAP;
class KV_JITTER;

// The widget over the 3D view. Its frame stays the whole 3D area; the view rectangle inside it
// is the 3D view, and the rest of the frame shows the border picture.
class PlayfieldWidget : public WIDGET {
 public:
  PlayfieldWidget(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* background, EVENT_HANDLER* listener)
      : WIDGET(owner, frame, listener, 0), background_(background), view_(frame) {}
  // The widget itself only inside the view rectangle: the border is not the playfield.
  WIDGET* WidgetAtPoint(POINT point) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  // Clicks: help picks, firing in mouse look, object and ground clicks, the band's start.
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnRBTD(WIDGET_EVENT* event) override;
  // Leaving the view while firing in mouse look lets go of the trigger; coming back pulls it.
  void OnMOVE(WIDGET_EVENT* event) override;
  // The band selection.
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnCaptureGained(intptr_t argument) override;
  // Selects the region's objects whose projected bounds meet the band from the press point to
  // the corner, and deselects the others.
  void SelectInBand(POINT corner);
  // The four bands of the border picture around the view rectangle, while the border is on.
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The view rectangle; the border is on when it differs from the frame.
  void SetFrame(const RECT& rect) override;
  // Switches the border; a change invalidates the frame.
  void SetBorder(bool on);
  bool HasBorder() const { return border_; }
  const RECT& GetViewRect() const { return view_; }
  PIXEL_MAP* GetBackground() const { return background_; }

  // The band selection: active while dragged, its rectangle in screen GUI units.
  bool band_active = false;
  RECT band{0, 0, 0, 0};
  POINT capture_point{0, 0};
  POINT press_point{0, 0};
  bool trigger_released_off_view = false;

 private:
  PIXEL_MAP* background_;
  RECT view_;
  bool border_ = false;
};

// Set when the playfield gains the capture; the next drag event only clears it.
extern bool capture_start;
// True while the pointer moves freely; false in mouse look. Only SetFreePointer changes it.
extern bool free_pointer;
// The pick of this frame: whether the pointer's ray met something, the object it met (empty over
// the ground) and the ground point.
extern bool pick_valid;

// In the first-person and camp views the argument, in every other view mode true. A change
// refreshes the cursor; mouse look puts the pointer at the view's centre.
void SetFreePointer(bool on);
// The 3D-input flag of the game-play state; false without one.
bool IsPlayfieldInputOn();
// The cursor for the present input mode.
void RefreshPointerCursor();
// The per-frame cursor choice of the first-person and camp views.
void UpdatePlayfieldCursor();
// This frame's pick: what the pointer's ray meets first, into pick_valid and the simulation's
// pointer object and point.
void RunPlayfieldPick();
// The pick's filter: not the local player, not projectiles.
bool IsPickable(KV_JITTER* object);
// Whether projected bounds (left, top, right, bottom) meet the band.
bool BandTakes(const RECT& band, const int32_t bounds[4]);
// Whether a band may select the object: not the local player, no rock or transium, nothing the
// region itself owns.
bool BandSelects(const KV_JITTER& object, const KV_JITTER* player, const KV_OBJECT_ID& region);
// The cursor of a unit order's target choice, by command-input state; the state may be
// rewritten (8 and 9 follow the target). -1: no change. `target_type` 0 for none.
int OrderCursor(int32_t* command_state, bool pick, uint16_t target_type, bool hostile, bool own);
