#include "korvan_client/objects/transium_widgets.h"

#include <algorithm>
#include <string>

#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "gui/frame_ticker.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/view_mode.h"
#include "korvan_client/ui/scroll_panel.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/region.h"

namespace {

KV_REFERENCE FindHolder(const KV_OBJECT_ID& id) {
  if (id.IsEmpty() || !object_dictionary) return KV_REFERENCE();
  return object_dictionary->Find(id);
}

}  // namespace

TransiumItem::TransiumItem(const KV_OBJECT_ID& holder, int32_t layout_mode, CHILD_OWNER* owner, const RECT& frame,
                           EVENT_HANDLER* listener, intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value), layout_mode_(layout_mode) {
  AcquirePdaArt();
  LoadStatIcons();
  holder_ = FindHolder(holder);
  const int32_t amount = Amount();
  if (amount != 0) {
    units_ = static_cast<int32_t>(static_cast<uint32_t>(amount) / kUnit);
    remainder_ = static_cast<int32_t>(static_cast<uint32_t>(amount) % kUnit);
  } else {
    SetVisible(false, true);
  }
}

TransiumItem::~TransiumItem() {
  delete payload_;
  payload_ = nullptr;
  ReleaseStatIcons();
  ReleasePdaArt();
  holder_ = KV_REFERENCE();
}

int32_t TransiumItem::Amount() {
  KV_JITTER* holder = AsJitter(holder_);
  return holder ? holder->GetTransium() : 0;
}

bool TransiumItem::Refresh() {
  KV_JITTER* holder = AsJitter(holder_);
  if (!holder) return false;
  const int32_t amount = holder->GetTransium();
  if (amount == last_amount_) return false;
  units_ = static_cast<int32_t>(static_cast<uint32_t>(amount) / kUnit);
  remainder_ = static_cast<int32_t>(static_cast<uint32_t>(amount) % kUnit);
  if (holder->GetId().GetType() != OBJECT_TYPE_PLAYER) {
    const bool show = amount != 0;
    if (show != IsVisible()) {
      SetVisible(show, true);
      // A panel that lays out its rows answers its new height; the base panel keeps its own.
      if (auto* row = dynamic_cast<ListRow*>(GetOwnerWidget()); row && row->MeasureHeight() > 0)
        row->SetHeight(row->MeasureHeight());
    }
  }
  last_amount_ = amount;
  InvalidateSelf();
  return true;
}

void TransiumItem::SetObject(const KV_OBJECT_ID& id) { holder_ = FindHolder(id); }

void TransiumItem::ReleaseObject() { holder_ = KV_REFERENCE(); }

void TransiumItem::DispatchEvent(WIDGET_EVENT* event) {
  if (holder_.GetState() != KV_OBJECT_BASE::kResolved) return;
  switch (event->code) {
    case kEventDRAG:
    case kEventENTR:
    case kEventHINT:
    case kEventLBTD:
    case kEventLBTU:
    case kEventRBTD:
      CONTAINER_WIDGET::DispatchEvent(event);
      return;
    default:
      HandleEvent(event);
  }
}

void TransiumItem::OnLBTD(WIDGET_EVENT* event) {
  if (current_view_mode != kViewFirstPerson && current_view_mode != kViewCamp) return;
  PIXEL_MAP* icon = GetStatIcon(12);
  // Without its icon the drag has no picture; the remainder test then takes the strip's width.
  const int32_t icon_width = icon ? icon->NominalWidth() : 11;
  const uint16_t amount =
      static_cast<uint16_t>(remainder_ != 0 && event->x >= (icon_width + 2) * units_ ? remainder_ : kUnit);
  if (!payload_) payload_ = new TRANSIUM_PAYLOAD;
  payload_->amount = amount;
  payload_->holder = holder_ ? holder_.GetId() : KV_OBJECT_ID();
  SetCapture(0);
  GuiBeginDrag(payload_, kTransiumDragKind);
  if (IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite(); cursor && icon)
    cursor->SetImage(icon, POINT{icon->NominalWidth() / 2, icon->NominalHeight() / 2});
}

void TransiumItem::OnDRAG(WIDGET_EVENT* event) {
  if (GuiGetDragPayload())
    GuiUpdateDrag();
  else
    HandleEvent(event);
}

void TransiumItem::OnLBTU(WIDGET_EVENT*) {
  // A transium drag is running (the toolkit keeps the kind of the last drag after it ends).
  if (!GuiGetDragPayload() || GuiGetDragValue() != kTransiumDragKind) return;
  // One drag does one thing: released over a widget that took it, that widget's drop is all.
  const bool taken = GuiGetDropTarget() != nullptr;
  GuiEndDrag();
  if (payload_) {
    if (!taken && InventoryTargetRef.GetState() != KV_OBJECT_BASE::kResolved &&
        current_view_mode == kViewFirstPerson) {
      // The ground drop takes a whole unit while there is one, else the rest.
      const uint32_t n = units_ > 0 ? kUnit : static_cast<uint32_t>(remainder_);
      if (n != 0 && holder_)
        GameServices().SendObjectCommand(0, holder_.GetId(), KV_OBJECT_ID(OBJECT_TYPE_TRANSIUM, n, 0),
                                         VECTOR4D(0.0, 0.0, 0.0, 1.0));
    }
    delete payload_;
    payload_ = nullptr;
  }
  SetCursorMode(4);
  ReleaseCapture();
}

void TransiumItem::OnENTR(WIDGET_EVENT* event) {
  HandleEvent(event);
  GuiRearmHint(this);
}

void TransiumItem::OnHINT(WIDGET_EVENT*) {
  const std::string text = StatText("Transium: %d", Amount());
  GuiShowHint(this, text.c_str());
}

void TransiumItem::Draw(DRAW_PORT* port, RECT rect) {
  PIXEL_MAP* strip = GetPdaArt().transium;
  if (!strip || IntersectRect(frame_, rect).IsEmpty()) return;
  port->BeginDeferred();
  port->SetTransferMode(kTransferKeyed);
  // The icons run on past the frame, as far as the port lets them show. The count comes from the
  // server (up to 17 million units): the icons stop where the next one would start past the clip's
  // right edge (one line) or bottom edge (wrapped lines), since every later one, and the rest's,
  // lies further on still.
  const RECT clip = port->GetClip();
  const bool wraps = layout_mode_ > 1;
  int32_t x = frame_.x, y = frame_.y;
  bool past = false;
  for (int32_t i = 0; i < units_; ++i) {
    past = wraps ? y >= clip.Bottom() : x >= clip.Right();
    if (past) break;
    port->CopyBits(strip, 48, 0, x, y, 11, 11);
    x += 13;
    if (wraps && i > 0 && i % 4 == 0) {
      x = frame_.x;
      y += 13;
    }
  }
  if (remainder_ != 0 && !past) port->CopyBits(strip, RemainderCell(remainder_), 0, x, y, 11, 11);
  port->EndDeferred();
}

void TransiumGauge::Draw(DRAW_PORT* port, RECT) {
  KV_REGION* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return;
  const KV_OBJECT_ID player = local_player ? local_player.GetId() : KV_OBJECT_ID();
  if (!(region->owner_id == player)) return;
  const int64_t sum = region->transium_history.RecentSum();
  value_ = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  const int32_t b = static_cast<int32_t>(std::clamp<int64_t>(sum / 15, -80, 80));
  const int32_t c = frame_.x + frame_.width / 2;
  if (b <= 0) {
    port->SetForeColor(0xFF0000);
    if (b < 0) port->FillRect(c + b, frame_.y, -b, frame_.height);
  } else {
    port->SetForeColor(b <= 10 ? 0xC0C000 : static_cast<uint32_t>(80 - b) * 65536 + 0xFF00);
    port->FillRect(c + 1, frame_.y, b, frame_.height);
  }
}

void TransiumGauge::OnHINT(WIDGET_EVENT*) {
  const std::string text = StatText("Transium production %d", value_);
  GuiShowHint(this, text.c_str());
}
