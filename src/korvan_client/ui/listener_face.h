#pragma once
// The listener face of a panel: the EVENT_HANDLER its children report to, which hands every event
// to the panel's own OnListenerEvent. A panel keeps its notification face (its HandleEvent, which
// passes events on to its own listener) apart from the face that hears its children.
#include "gui/widget.h"

template <class PANEL>
class LISTENER_FACE : public EVENT_HANDLER {
 public:
  explicit LISTENER_FACE(PANEL* panel) : panel_(panel) {}
  int32_t HandleEvent(WIDGET_EVENT* event) override { return panel_->OnListenerEvent(event); }

 private:
  PANEL* panel_;
};
