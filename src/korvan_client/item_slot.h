#pragma once
// UI_ItemSlot: the icon box of every object panel, the 45 by 34 box (16 by 16 in a compact panel)
// that shows the object's icon; every object drag starts and every object drop ends in one.
// UI_PlayerSlot is the local player's own box, which cannot be dragged.
//
// What is here: the box with its object, its icon and its command code, drawn colour keyed at
// its top-left corner. Drags, drop tests and the ghosted icon of offered objects belong to the
// item slots' own rules, which build on this class.
#include <cstdint>

#include "gui/widget.h"
#include "korvan_datatype/object_id.h"

class PIXEL_MAP;

class UI_ItemSlot : public WIDGET {
 public:
  // The icon is not owned: the panel keeps it.
  UI_ItemSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon, bool compact,
              bool offer_list, EVENT_HANDLER* listener, intptr_t command);

  // The object the box stands for; the panel moves it to a new main member.
  void SetObject(const KV_OBJECT_ID& id);
  const KV_OBJECT_ID& GetObjectId() const { return id_; }
  PIXEL_MAP* GetIcon() const { return icon_; }
  bool IsCompact() const { return compact_; }
  bool IsOfferList() const { return offer_list_; }
  bool IsDraggable() const { return draggable_; }

  void Draw(DRAW_PORT* port, RECT rect) override;

 protected:
  bool draggable_ = true;

 private:
  KV_OBJECT_ID id_;
  PIXEL_MAP* icon_;
  bool compact_;
  bool offer_list_;
};

class UI_PlayerSlot : public UI_ItemSlot {
 public:
  UI_PlayerSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon,
                EVENT_HANDLER* listener, intptr_t command);
};
