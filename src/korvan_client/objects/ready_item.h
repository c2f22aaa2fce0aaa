#pragma once
// The ready item: the one object the player has picked up to deploy (a weapon, armor or modifier
// to mount on something, or a gear to fire). Its icon stands in a small slot at the left of the
// HUD, and the next object or ground point the player clicks receives it.
#include <cstdint>
#include <memory>

#include "gui/widget.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/vector4d.h"

class CRendererPixelMap;

class ReadyItemSlot : public WIDGET {
 public:
  // Hidden at first; there is one slot, reachable through GetReadyItemSlot while it lives.
  ReadyItemSlot(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener);
  ~ReadyItemSlot() override;

  // Readies the object with that id: refused (and emptied) for an unknown object, a gear that
  // the local player does not carry himself (or in nerve-center work, or in a special region)
  // and an embedded item that may not leave its place. With announce the player hears and reads
  // that the item is ready.
  void SetItem(const KV_OBJECT_ID& id, bool announce);
  // Forgets the ready item and hides the slot.
  void Clear();
  // The ready item changed: it stays ready only while it is built and the local player's.
  void OnItemChanged();
  // A right click puts the item back and resets the button panel.
  void OnRBTD(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  CRendererPixelMap* GetIcon() const { return icon_.get(); }

 private:
  struct Link : OBSERVER {
    explicit Link(ReadyItemSlot* slot) : slot(slot) {}
    void OnNotify() override { slot->OnItemChanged(); }
    ReadyItemSlot* slot;
  };
  void Empty();

  Link link_{this};
  std::unique_ptr<CRendererPixelMap> icon_;
};

// The slot while it exists, else null.
ReadyItemSlot* GetReadyItemSlot();
// The ready item (an empty reference when none).
KV_REFERENCE GetReadyItem();
// Uses the ready item on the clicked object: true when the use was sent or consumed the item,
// false when it was refused (the reason is played as an error code).
bool UseReadyItemOn(const KV_REFERENCE& target);
// Fires a ready gear at a ground point (x, y, z, w = 1); the same answers.
bool UseReadyItemAt(const VECTOR4D& point);
// A press on the playfield while an item is ready: on the picked object (a mount asks the object's
// acceptance test first), on the pointed ground when nothing is picked, or, when the pick sees
// nothing, a thrown gear on the local player.
void UseReadyItemByClick(bool pick_valid, const KV_REFERENCE& picked, const VECTOR4D& point);
