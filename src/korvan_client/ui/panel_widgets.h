#pragma once
// The small widgets and helpers the comm panel and the object manager windows share:
// HintImageButton, an image button that shows its pressed look from a bitmap and a hint under the
// pointer; MenuHeaderButton, its variant that opens and closes a drop-down menu; ChatConsoleList,
// the game's message window with its hint; EventRelay, which hands a timer's event on to a
// listener that is not the timer's own.
#include <cstdint>
#include <string>

#include "gui/list_widget.h"
#include "gui/widget.h"

class KorvanGuiList;
class PIXEL_MAP;

class HintImageButton : public WIDGET {
 public:
  // The bitmap is not owned; `source` is the corner of the pressed look in it.
  HintImageButton(CHILD_OWNER* owner, const RECT& frame, const char* hint, PIXEL_MAP* bitmap, POINT source,
                  EVENT_HANDLER* listener, intptr_t command);

  // A press selects the button, takes the focus and reports 'VAL0' with value 1.
  void OnLBTD(WIDGET_EVENT* event) override;
  // The release, or the loss of the focus, unselects it.
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnTLEA(WIDGET_EVENT* event) override;
  void OnHINT(WIDGET_EVENT* event) override;
  // Only while selected: the pressed look over the whole frame.
  void Draw(DRAW_PORT* port, RECT rect) override;
  const std::string& GetHint() const { return hint_; }

 private:
  uint8_t style_ = 0;
  PIXEL_MAP* bitmap_;
  POINT source_;
  std::string hint_;
};

// A menu's header: a press opens the menu (and selects the header), or closes it when it is open;
// the menu's choice unselects it again. Selected, it shows its art. The menu is not owned.
class MenuHeaderButton : public HintImageButton {
 public:
  MenuHeaderButton(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, POINT source, KorvanGuiList* menu)
      : HintImageButton(owner, frame, "", art, source, nullptr, 0), menu_(menu) {}
  // The header stays pressed while its menu is open: neither the release nor the loss of the
  // focus unselects it.
  void OnLBTU(WIDGET_EVENT*) override {}
  void OnTLEA(WIDGET_EVENT*) override {}
  void OnLBTD(WIDGET_EVENT* event) override;

 private:
  KorvanGuiList* menu_;
};

// The comm panel's message list: a LIST_WIDGET whose hint is "Chat console".
class ChatConsoleList : public LIST_WIDGET {
 public:
  using LIST_WIDGET::LIST_WIDGET;
  void OnHINT(WIDGET_EVENT* event) override;
};

// Hands every event it receives to its target, marked as the target's; nothing without one.
class EventRelay : public EVENT_HANDLER {
 public:
  EventRelay(EVENT_HANDLER* target, int32_t value) : target_(target), value_(value) {}
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  int32_t GetValue() const { return value_; }

 private:
  EVENT_HANDLER* target_;
  int32_t value_;
};
