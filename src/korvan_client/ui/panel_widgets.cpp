#include "korvan_client/ui/panel_widgets.h"

#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/korvangui.h"

HintImageButton::HintImageButton(CHILD_OWNER* owner, const RECT& frame, const char* hint, PIXEL_MAP* bitmap,
                                 POINT source, EVENT_HANDLER* listener, intptr_t command)
    : WIDGET(owner, frame, listener, command), bitmap_(bitmap), source_(source), hint_(hint ? hint : "") {
  (void)style_;
  InvalidateSelf();
}

void HintImageButton::OnLBTD(WIDGET_EVENT*) {
  SetSelected(true, true);
  GuiSetFocusWidget(this);
  SendEvent(kEventVAL0, 1, kEventNotification);
}

void HintImageButton::OnLBTU(WIDGET_EVENT*) {
  SetSelected(false, true);
  if (GuiGetFocusWidget() == this) GuiSetFocusWidget(nullptr);
}

void HintImageButton::OnTLEA(WIDGET_EVENT*) { SetSelected(false, true); }

void HintImageButton::OnHINT(WIDGET_EVENT*) {
  if (!hint_.empty()) GuiShowHint(this, hint_.c_str());
}

void HintImageButton::Draw(DRAW_PORT* port, RECT rect) {
  if (!IsSelected() || !bitmap_ || IntersectRect(frame_, rect).IsEmpty()) return;
  port->SetTransferMode(kTransferCopy);
  port->CopyBits(bitmap_, source_.x, source_.y, frame_.x, frame_.y, frame_.width, frame_.height);
}

void MenuHeaderButton::OnLBTD(WIDGET_EVENT*) {
  if (!menu_ || !IsEnabled()) return;
  if (menu_->IsOpen()) {
    menu_->Close();
    SetSelected(false, true);
  } else if (IsSelected()) {
    // The press took the open menu's capture and so closed it, leaving its header pressed: the
    // press closes the menu, and the header comes up.
    SetSelected(false, true);
  } else {
    menu_->SetOpener(this);
    // In front of the windows it may cover (a list opened after it was placed stands in front of
    // every window): the presses on its entries are its own.
    menu_->BringToFront();
    menu_->Open();
    SetSelected(true, true);
  }
}

void ChatConsoleList::OnHINT(WIDGET_EVENT*) { GuiShowHint(this, "Chat console"); }

int32_t EventRelay::HandleEvent(WIDGET_EVENT* event) {
  if (!target_ || !event) return 0;
  event->receiver = target_;
  return target_->HandleEvent(event);
}
