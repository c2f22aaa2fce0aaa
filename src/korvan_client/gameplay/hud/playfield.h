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
class ControlPanel;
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
  // Drops from the object screens while the player is in the world: an item slot (1), a whole
  // inventory view (2) and transium (5), over the frame where no window lies over it. The
  // answer's refusal code is kept for OnDROP.
  bool CanAcceptDrop(void* payload, intptr_t value, POINT point) override;
  // A refused drop plays its result code; transium moves to the picked object, an item dropped on
  // the ground is dropped there.
  void OnDROP(WIDGET_EVENT* event) override;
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
  // The result code of the last CanAcceptDrop; 0 lets the drop happen.
  uint8_t drop_refusal = 27;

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

// The point mouse look measures the pointer against, in the frame's pixels; (-1, -1) until first
// set.
extern float mouse_look_reference[2];

// The per-frame mouse look: the pointer's motion from the reference point turns the local player
// (and, on foot or in the nerve center, tilts the look pitch). With `reset` the motion is measured
// from the pointer itself, so nothing turns. In full screen the next frame measures from the
// view's centre, where the frame puts the pointer back.
void UpdateMouseLook(bool reset);
// The 3D view's centre in the frame's pixels: where mouse look starts, and where it holds the
// pointer in full screen.
POINT MouseLookCentre();
// In the first-person and camp views the argument, in every other view mode true. A change
// refreshes the cursor; mouse look puts the pointer at the view's centre.
void SetFreePointer(bool on);
// The tooltip box with the text beside the pointer, kept on the screen above the comm panel; the
// toolkit's hints show through it.
void ShowTooltip(const char* text);
void HideTooltip();
bool IsTooltipShown();
// The 3D-input flag of the game-play state; false without one.
bool IsPlayfieldInputOn();
// An inventory item dropped on the picked object: mounted on a rover, a modifier onto what takes
// it (or onto its weapon), otherwise moved into the object; every refusal plays its result code.
// The control panel, when there is one, makes a mounted item the ready item first.
void DropItemOnPickedObject(ControlPanel* control_panel, const KV_REFERENCE& item);
// The cursor for the present input mode.
void RefreshPointerCursor();
// The per-frame cursor choice of the first-person and camp views.
void UpdatePlayfieldCursor();
// The cursor on foot or in the nerve center without a ready item, and whether the ground marker
// goes under the pointer. With a rover of the player's selected: 29 over a hostile object, 0 over
// a rover, 30 over a weapon or armor, else 13; otherwise the selector 0 (`selector`: the free
// pointer or the attack-mode key), the out-of-camp cursor 33 outside another corporation's
// perimeter, else the mouse-look cursor 1.
struct POINTER_CURSOR {
  int cursor;
  bool ground_marker;
};
POINTER_CURSOR FreeModeCursor(bool own_rover_selected, bool pick, KV_JITTER* picked, KV_JITTER* player,
                              bool selector, bool foreign_outside);
// The ground marker the cursor asked for since the last call, once.
bool TakeGroundMarker(VECTOR4D* point);
// This frame's pick: what the pointer's ray meets first, into pick_valid and the simulation's
// pointer object and point.
void RunPlayfieldPick();
// The world segment under the pointer: from the camera through the pointer to the far plane.
void PointerWorldSegment(float start[3], float end[3]);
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

// The cursor while an item is ready (-1: no change): a gear by its kind, against the picked
// object or the pointed ground within its range of the player; a weapon, modifier or armor 9
// where the picked object (or, with nothing picked, the marked row's object) takes it and, for a
// picked object, within 20 of the item, else 10.
int ReadyItemCursor(KV_JITTER* item, bool pick, KV_JITTER* picked, KV_JITTER* player, const VECTOR4D& ground,
                    KV_JITTER* marked);
