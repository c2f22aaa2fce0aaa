#pragma once
// The two small transium widgets. TransiumItem sits in an object panel and shows the transium
// one object holds as icons, one per 250 TU and one more for the rest; a press starts a drag of
// one unit (or of the rest), and a release over the playfield drops transium on the ground.
// TransiumGauge is the comm panel's thin bar of the camp's net production over the last minute:
// red left of its centre for a loss, yellow or green right of it for a gain.
#include <cstdint>

#include "gui/container_widget.h"
#include "korvan_datatype/kv_reference.h"

// The payload of a transium drag (drag kind 5).
struct TRANSIUM_PAYLOAD {
  uint16_t amount = 0;
  KV_OBJECT_ID holder;
};
constexpr intptr_t kTransiumDragKind = 5;

class TransiumItem : public CONTAINER_WIDGET {
 public:
  static constexpr int32_t kUnit = 250;
  // Holds the PDA art and the statistic icons (the drag icon) while it lives. A holder without
  // transium (or none) hides the item.
  TransiumItem(const KV_OBJECT_ID& holder, int32_t layout_mode, CHILD_OWNER* owner, const RECT& frame,
               EVENT_HANDLER* listener, intptr_t value);
  ~TransiumItem() override;

  // Re-reads the holder's transium; true when it changed. A building's or rover's item hides at 0
  // and shows again with transium, and its panel takes its new height.
  bool Refresh();
  void SetObject(const KV_OBJECT_ID& id);
  void ReleaseObject();

  // Every event is dropped while the holder is not resolved.
  void DispatchEvent(WIDGET_EVENT* event) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnRBTD(WIDGET_EVENT*) override {}
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnHINT(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  int32_t GetUnits() const { return units_; }
  int32_t GetRemainder() const { return remainder_; }
  const KV_REFERENCE& GetHolder() const { return holder_; }
  const TRANSIUM_PAYLOAD* GetPayload() const { return payload_; }
  // The cell of the transium strip that shows a remainder: 0, 12, 24, 36 or 48.
  static int32_t RemainderCell(int32_t remainder) { return remainder / 50 * 12; }

 private:
  int32_t Amount();

  int32_t units_ = 0;
  int32_t remainder_ = 0;
  int32_t last_amount_ = -1;
  int32_t layout_mode_;
  KV_REFERENCE holder_;
  TRANSIUM_PAYLOAD* payload_ = nullptr;
};

class TransiumGauge : public WIDGET {
 public:
  using WIDGET::WIDGET;
  // In the player's own camp only: the region's production of the last minute, a bar of one unit
  // per 15 TU, at most 80.
  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnHINT(WIDGET_EVENT* event) override;
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }

 private:
  int32_t value_ = 0;
};
