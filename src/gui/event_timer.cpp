#include "gui/event_timer.h"

#include "gui/gui_state.h"

bool EVENT_TIMER::operator()(DISPATCHER*) {
  // The listener may drop this timer; nothing of it is used after the call.
  EVENT_HANDLER* listener = listener_;
  if (!listener) return false;
  WIDGET_EVENT event;
  event.code = kEventETEX;
  event.tick = GuiCurrentTick();
  event.value = value_;
  event.flags = kEventNotification;
  event.receiver = listener;
  listener->HandleEvent(&event);
  return false;
}
