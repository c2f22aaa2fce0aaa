#pragma once
// The widget toolkit's base: the event record, the four-character event codes, the listener
// interface and WIDGET, the base of every element of the interface.
//
// Deleting widgets -- the toolkit's one rule
// -------------------------------------------
// A widget is never deleted with `delete` while an event is being handled by it or by anything
// inside it: not from its own handlers, not from a listener that one of its notifications reached
// (a dialog's OK button tells the screen, the screen closes the dialog), not from anything those
// call. Such code calls DeleteLater() instead. DeleteLater hides the widget and takes it out of
// the toolkit's state at once (capture, hover, focus, drop target), so it receives no further
// input, and deletes it on the dispatcher's next pass, when no handler is running any more; the
// code that asked can go on using the widget until it returns. Code that runs outside any event
// handling (a screen's per-frame update, start-up, shutdown) may delete widgets directly.
// A widget counts the events it is handling; deleting one that is still handling an event is
// the fault this rule prevents, and stops the client with a log line rather than letting it run
// on in freed memory. Widgets in a tree are allocated with new: a container deletes its
// children.
#include <cstdint>

#include "gui/draw_port.h"
#include "gui/geometry.h"
#include "shared_kernel/ilist.h"

class CHILD_OWNER;
class CONTAINER_WIDGET;
class EVENT_HANDLER;
class WIDGET;
class WINDOW;

// A four-character event code, the first character in the most significant byte.
constexpr uint32_t GuiFourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

constexpr uint32_t kEventLBTD = GuiFourCC("LBTD");
constexpr uint32_t kEventLBTU = GuiFourCC("LBTU");
constexpr uint32_t kEventLBTO = GuiFourCC("LBTO");
constexpr uint32_t kEventRBTD = GuiFourCC("RBTD");
constexpr uint32_t kEventRBTU = GuiFourCC("RBTU");
constexpr uint32_t kEventMOVE = GuiFourCC("MOVE");
constexpr uint32_t kEventDRAG = GuiFourCC("DRAG");
constexpr uint32_t kEventKEYD = GuiFourCC("KEYD");
constexpr uint32_t kEventTICK = GuiFourCC("TICK");
constexpr uint32_t kEventENTR = GuiFourCC("ENTR");
constexpr uint32_t kEventLEAV = GuiFourCC("LEAV");
constexpr uint32_t kEventHINT = GuiFourCC("HINT");
constexpr uint32_t kEventDENT = GuiFourCC("DENT");
constexpr uint32_t kEventDLEA = GuiFourCC("DLEA");
constexpr uint32_t kEventDMOV = GuiFourCC("DMOV");
constexpr uint32_t kEventDROP = GuiFourCC("DROP");
constexpr uint32_t kEventTENT = GuiFourCC("TENT");
constexpr uint32_t kEventTLEA = GuiFourCC("TLEA");
// Notifications that widgets send to their listeners.
constexpr uint32_t kEventVAL0 = GuiFourCC("VAL0");
constexpr uint32_t kEventVCHG = GuiFourCC("VCHG");

// Event flags.
constexpr uint32_t kEventLeftHeld = 1;
constexpr uint32_t kEventRightHeld = 2;
constexpr uint32_t kEventInside = 4;
constexpr uint32_t kEventDoubleClick = 8;  // on KEYD: the key repeats
constexpr uint32_t kEventNotification = 16;

// GUI key codes of KEYD for keys without a character; any other such key is 0.
constexpr int kGuiKeyEscape = 27;
constexpr int kGuiKeyLeft = 0xE000;
constexpr int kGuiKeyRight = 0xE001;
constexpr int kGuiKeyUp = 0xE002;
constexpr int kGuiKeyDown = 0xE003;
constexpr int kGuiKeyHome = 0xE004;
constexpr int kGuiKeyEnd = 0xE005;
constexpr int kGuiKeyInsert = 0xE006;
constexpr int kGuiKeyDelete = 0xE007;
constexpr int kGuiKeyPageUp = 0xE008;
constexpr int kGuiKeyPageDown = 0xE009;
constexpr int kGuiKeyF1 = 0xE00A;  // F1 to F20 in order
constexpr int kGuiKeyF20 = 0xE01D;
// The mouse buttons (left, right, middle) reach the key router as keys of these codes, presses and
// releases: a press held by a widget ends only when the release climbs on to the screen's key map.
constexpr bool GuiIsPointerButtonKey(int code) { return code == 1 || code == 2 || code == 4; }

// Modifier bits of a key: KEYD carries them in the high 16 bits of its value.
constexpr int kGuiShift = 1;
constexpr int kGuiAlt = 2;
constexpr int kGuiControl = 4;

// The event record: built on the stack by the sender and passed by pointer.
struct WIDGET_EVENT {
  uint32_t code = 0;
  // For events the toolkit builds: the pointer in the target's frame space (the GUI position
  // minus the frame origins of the target's owner widgets).
  int32_t x = 0;
  int32_t y = 0;
  uint32_t flags = 0;
  uint32_t tick = 0;
  WIDGET* source = nullptr;           // the widget that sent a notification; none from the router
  EVENT_HANDLER* receiver = nullptr;  // the listener that HandleEvent passed the event to
  intptr_t value = 0;
};

// The listener interface: widgets report to it, and the game's screens are listeners.
class EVENT_HANDLER {
 public:
  explicit EVENT_HANDLER(EVENT_HANDLER* listener = nullptr, intptr_t value = 0) : value_(value), listener_(listener) {}
  virtual ~EVENT_HANDLER() = default;
  EVENT_HANDLER(const EVENT_HANDLER&) = delete;
  EVENT_HANDLER& operator=(const EVENT_HANDLER&) = delete;

  // Passes the event to the listener (recording it as the receiver); without one, ignores it.
  virtual int32_t HandleEvent(WIDGET_EVENT* event);

  intptr_t GetValue() const { return value_; }
  void SetValue(intptr_t value) { value_ = value; }
  EVENT_HANDLER* GetListener() const { return listener_; }
  void SetListener(EVENT_HANDLER* listener) { listener_ = listener; }

 private:
  intptr_t value_;
  EVENT_HANDLER* listener_;
};

// A widget's input face: given as another widget's listener, it dispatches that widget's
// notifications to this widget's handlers as if they were input.
class EVENT_SINK : public EVENT_HANDLER {
 public:
  explicit EVENT_SINK(WIDGET* widget) : widget_(widget) {}
  int32_t HandleEvent(WIDGET_EVENT* event) override;

 private:
  WIDGET* widget_;
};

class WIDGET : public EVENT_HANDLER {
 public:
  // Links the widget into the list of all widgets and at the front of its owner's children.
  WIDGET(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // Lets go of the toolkit's state; a shown widget invalidates the area it covered in its owner.
  ~WIDGET() override;

  // Notification face: to the listener, else up to the owner widget; a window without a listener
  // drops it.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  virtual void OnScreenResize(RECT rect);
  // Hit test, the point in the frame's space: itself when visible, enabled and hit.
  virtual WIDGET* WidgetAtPoint(POINT point);
  // The widget that claims the event: the base claims DROP when it accepts the payload.
  virtual WIDGET* FindTarget(WIDGET_EVENT* event);
  virtual bool CanAcceptDrop(void* payload, intptr_t value, POINT point);

  virtual void OnLBTD(WIDGET_EVENT*) {}
  virtual void OnLBTU(WIDGET_EVENT*) {}
  virtual void OnLBTO(WIDGET_EVENT*) {}
  virtual void OnRBTD(WIDGET_EVENT*) {}
  virtual void OnRBTU(WIDGET_EVENT*) {}
  virtual void OnMOVE(WIDGET_EVENT*) {}
  virtual void OnDRAG(WIDGET_EVENT*) {}
  // An unhandled key climbs to the listener or the owner.
  virtual void OnKEYD(WIDGET_EVENT* event) { HandleEvent(event); }
  virtual void OnTICK(WIDGET_EVENT*) {}
  virtual void OnENTR(WIDGET_EVENT*) {}
  virtual void OnLEAV(WIDGET_EVENT*) {}
  virtual void OnHINT(WIDGET_EVENT*) {}
  virtual void OnDENT(WIDGET_EVENT*) {}
  virtual void OnDLEA(WIDGET_EVENT*) {}
  virtual void OnDMOV(WIDGET_EVENT*) {}
  virtual void OnDROP(WIDGET_EVENT*) {}
  virtual void OnTENT(WIDGET_EVENT*) {}
  virtual void OnTLEA(WIDGET_EVENT*) {}

  virtual void OnCaptureGained(intptr_t /*argument*/) {}
  virtual void OnCaptureLost() {}
  // Draws the widget; rect is the area to draw, in the frame's space.
  virtual void Draw(DRAW_PORT* /*port*/, RECT /*rect*/) {}

  virtual void SetCapture(intptr_t argument);
  virtual void ReleaseCapture();
  virtual void SetVisible(bool show, bool invalidate);
  virtual void SetSelected(bool selected, bool invalidate);
  // A change of the enabled flag always repaints the widget; invalidate repaints it anyway.
  virtual void SetEnabled(bool enabled, bool invalidate);
  virtual void SetFocusable(bool focusable) { focusable_ = focusable; }
  // The keyboard's way of pressing the widget.
  virtual void Activate() {}
  virtual bool StepFocus(bool /*forward*/) { return false; }
  virtual bool ShowFocus(bool on);
  // Marks an area (frame space) for repainting: it climbs to the window's dirty rectangle.
  virtual void InvalidateRect(RECT rect);
  // The part its owners leave visible, in the widget's own local space.
  virtual void GetVisibleRect(RECT& out);
  virtual void SetFrame(const RECT& rect);
  virtual WINDOW* GetWindow();
  virtual DRAW_PORT* GetCanvas();

  // The input face's operation: calls the handler of the event's code; other codes are ignored.
  virtual void DispatchEvent(WIDGET_EVENT* event);
  // The input face, to be given as another widget's listener.
  EVENT_HANDLER* InputFace() { return &input_face_; }

  const RECT& GetFrame() const { return frame_; }
  void InvalidateSelf() { InvalidateRect(frame_); }
  CONTAINER_WIDGET* GetOwnerWidget() const;
  CHILD_OWNER* GetOwner() const { return owner_; }
  bool IsEnabled() const { return enabled_; }
  bool IsSelected() const { return selected_; }
  bool IsVisible() const { return visible_; }
  bool IsFocusable() const { return focusable_; }

  // Reports to the listener (or up the owner chain), with the current tick and this as source.
  void SendEvent(uint32_t code, intptr_t value, uint32_t flags);

  void BringToFront();
  void SendToBack();
  void MoveAbove(WIDGET* sibling);
  void MoveBelow(WIDGET* sibling);
  // Draws at once, outside the repaint cycle.
  void DrawNow();
  // Whether a shown sibling in front of the widget holds the point (in the owner's space, as the
  // frame): there the widget lies under another window.
  bool IsCoveredAt(POINT point);

  // The sum of the frame origins of all owner widgets: where the frame's space starts in the
  // desktop.
  POINT OwnerOrigin() const;

  // The deletion rule above: hide, leave the toolkit's state, delete on the next pass.
  void DeleteLater();
  bool IsDeletePending() const { return delete_pending_; }
  // Events this widget is handling right now (deliveries and notifications on the stack).
  int BusyCount() const { return busy_; }

  // Links: the owner's child list, the list of all widgets.
  struct LINK : ILIST_NODE {
    WIDGET* widget = nullptr;
  };
  static WIDGET* FromLink(ILIST_NODE* node) { return static_cast<LINK*>(node)->widget; }
  LINK* SiblingLink() { return &sibling_link_; }

  // Counts the event as being handled by the widget while it runs.
  class BUSY {
   public:
    explicit BUSY(WIDGET* widget) : widget_(widget) { ++widget_->busy_; }
    ~BUSY() { --widget_->busy_; }
    BUSY(const BUSY&) = delete;
    BUSY& operator=(const BUSY&) = delete;

   private:
    WIDGET* widget_;
  };

 protected:
  RECT frame_;
  bool enabled_ = true;
  bool selected_ = false;
  bool visible_ = true;
  bool focusable_ = true;

 private:
  friend class CONTAINER_WIDGET;
  // Takes the widget out of the capture, hover, focus and drop target, as its destruction does.
  void LeaveToolkitState();

  EVENT_SINK input_face_;
  LINK sibling_link_;
  CHILD_OWNER* owner_;
  LINK registry_link_;
  int busy_ = 0;
  bool delete_pending_ = false;
};

// Toolkit functions of the widget base.
// The display's scale in window pixels per GUI unit; the toolkit keeps the inverses.
void GuiSetScreenScale(double sx, double sy);
// The scale last set (1.0 and 1.0 at first); answers whether it differs from 1.0 by 1.0.
bool GuiGetScreenScale(double* sx, double* sy);
// The pointer's GUI position.
POINT GetMousePosition();
void GuiSetHoverWidget(WIDGET* widget);
void GuiSetFocusWidget(WIDGET* widget);
void GuiRearmHint(WIDGET* widget);
// Fills code, position (the widget's frame space), held-button and inside flags and tick; clears
// source, receiver and value.
void GuiInitEvent(WIDGET_EVENT* event, uint32_t code, WIDGET* widget);
void PostEvent(uint32_t code, WIDGET* widget, uint32_t extra_flags, intptr_t value);
// Delivers an event to a widget's input face, counting it as being handled there.
void GuiDeliver(WIDGET* widget, WIDGET_EVENT* event);
void GuiInvalidateAllWidgets(RECT rect);
int GetModifierKeys();
int VirtualKeyToGuiKey(int virtual_key);
// Deletes the widgets waiting since DeleteLater; the dispatcher pass does it, and the shutdown.
void GuiDeletePending();
