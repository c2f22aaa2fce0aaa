#include "korvan_client/chat_panel.h"

#include "gui/draw_port.h"
#include "gui/list_widget.h"
#include "gui/window.h"
#include "korvan_datatype/object_id.h"

namespace {
constexpr uint32_t kPanelBackground = 0x000000;
constexpr uint32_t kPanelText = 0x80b780;
}  // namespace

ChatPanel::ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command)
    : CONTAINER_WIDGET(owner, frame, listener, command), style_(kPanelText, kPanelText, kPanelBackground, 0) {
  DRAW_PORT* canvas = GetCanvas();
  message_list_ =
      new LIST_WIDGET(this, &style_, kMessageRect, nullptr, canvas ? canvas->GetFont() : nullptr, nullptr, 0);
  message_list_->SetCapacity(kMessageLines);
  current_ = this;
}

ChatPanel::~ChatPanel() {
  if (current_ == this) current_ = nullptr;
}

void ChatPanel::Draw(DRAW_PORT* port, RECT rect) {
  const RECT area = IntersectRect(GetFrame(), rect);
  if (!area.IsEmpty()) {
    port->SetForeColor(kPanelBackground);
    port->FillRect(area.x, area.y, area.width, area.height);
  }
  CONTAINER_WIDGET::Draw(port, rect);
}

void ChatPanel::AddEntry(const std::string&, const std::string&, const KV_OBJECT_ID&, const std::string&, uint8_t,
                         uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

void ChatPanel::SetUnitButtons(bool ally, bool enemy) {
  ally_units_ = ally;
  enemy_units_ = enemy;
}
