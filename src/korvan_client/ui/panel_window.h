#pragma once
// PanelWindow: the communication screens' panel, a widget with its own child list that is drawn
// into a canvas of its own. What is here is what its subclasses rely on so far: the owner, the
// frame, a flag and two values passed on construction.
#include "gui/container_widget.h"

class PanelWindow : public CONTAINER_WIDGET {
 public:
  PanelWindow(CHILD_OWNER* owner, const RECT& frame, bool flag, intptr_t value1, intptr_t value2)
      : CONTAINER_WIDGET(owner, frame, nullptr, value1), flag_(flag), value2_(value2) {}

  bool GetFlag() const { return flag_; }
  intptr_t GetValue2() const { return value2_; }

 private:
  bool flag_;
  intptr_t value2_;
};
