#pragma once
// UI_ItemSlot: the icon box of every object panel, the 45 by 34 box (16 by 16 in a compact panel)
// that shows the object's icon; every object drag starts and every object drop ends in one.
// UI_PlayerSlot is the local player's own box, which cannot be dragged.
//
// The box holds its object, its icon and its command code, and is drawn colour keyed at its
// top-left corner. An object other than a player also has its icon's greyed form, which the box
// shows while some members of its panel are offered in a trade or the market.
#include <cstdint>
#include <string>

#include "gui/widget.h"
#include "korvan_datatype/object_id.h"

class KV_JITTER;
class PIXEL_MAP;
class UI_ObjectPanel;

// Drag kinds: one object or a whole panel, from an ordinary list or from an offer list.
constexpr intptr_t kDragObject = 1;
constexpr intptr_t kDragPanel = 2;
constexpr intptr_t kDragOfferedObject = 3;
constexpr intptr_t kDragOfferedPanel = 4;

class UI_ItemSlot : public WIDGET {
 public:
  // The icon is not owned: the panel keeps it.
  UI_ItemSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon, bool compact,
              bool offer_list, EVENT_HANDLER* listener, intptr_t command);
  // Deletes the icons it loaded itself.
  ~UI_ItemSlot() override;

  // The object the box stands for; the panel moves it to a new main member.
  void SetObject(const KV_OBJECT_ID& id);
  // Shows the object of the id with its own icon, loaded from the object's "ui_icon" property
  // when it is resolved (none otherwise), and redraws.
  void AssignFromReference(const KV_OBJECT_ID& id);
  const KV_OBJECT_ID& GetObjectId() const { return id_; }
  PIXEL_MAP* GetIcon() const { return icon_; }
  // The greyed form of the object's icon ("ui_icon" under the icons' ghosted folder), loaded when
  // the box is made; none for a player, or an object unknown then.
  PIXEL_MAP* GetGhostedIcon() const { return ghosted_icon_; }
  // What Draw shows: the greyed icon while some members of an ordinary list's panel are offered,
  // otherwise the icon.
  PIXEL_MAP* ShownIcon() const;
  bool IsCompact() const { return compact_; }
  bool IsOfferList() const { return offer_list_; }
  bool IsDraggable() const { return draggable_; }
  // Set by the list that removed the panel while this slot held the pointer capture.
  void SetReleasePending(bool pending) { release_pending_ = pending; }
  bool IsReleasePending() const { return release_pending_; }

  // A press: while an inventory target is chosen (command modes 6 and 7) the object becomes it;
  // while an order waits for its target (mode 3) an object lying in the region goes to the order.
  // Otherwise the panel is selected in its list and in the world, a double click readies a built
  // item, the ready item is used on the object, or a drag of the object (with Control, of the
  // whole panel) starts when it may leave its place.
  void OnLBTD(WIDGET_EVENT* event) override;
  // Takes the ready item back ("dact"), deselects ("dsel") and refreshes the button panel; the
  // icon box of a row then hands the press to its row, which opens the object's command pop-up.
  void OnRBTD(WIDGET_EVENT* event) override;
  // The cursor for what a click on the object would do (EnterCursor); the event goes on to the
  // listener. Leaving restores the pointer.
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  // The cursor over an object: -1 leaves it as it is. `selected` is the ready item, `region` the
  // current region's id, `mode` and `state` the command mode and command-input state.
  static int EnterCursor(KV_JITTER* object, KV_JITTER* selected, KV_JITTER* player, const KV_OBJECT_ID& region,
                         int32_t mode, int32_t state, bool control);
  void OnDRAG(WIDGET_EVENT* event) override;
  // The release ends a drag and, when the panel waits for it, sends "delR" so that it goes.
  void OnLBTU(WIDGET_EVENT* event) override;

  // The drop test: whether the slot takes the drag, leaving the reason code that the drop plays
  // (0 accepted; a server result code otherwise). The slot takes its own object back only.
  bool CanAcceptDrop(void* payload, intptr_t kind, POINT point) override;
  // A non-zero reason code is played and nothing else happens.
  void OnDROP(WIDGET_EVENT* event) override;
  uint8_t GetReasonCode() const { return reason_; }
  // The object shown, when it is known.
  KV_JITTER* GetObject() const;
  // The panel the slot stands in, when it stands in one.
  UI_ObjectPanel* GetPanel() const;

  // The object a drag of that kind carries: the slot's object (kinds 1 and 3) or the panel's
  // main object (kinds 2 and 4); none for other kinds.
  static KV_JITTER* DraggedObject(void* payload, intptr_t kind);

  void Draw(DRAW_PORT* port, RECT rect) override;

 protected:
  // The placement check of an embedded object, which the drop tests share: false when it
  // refuses (the reason is kept).
  bool PlacementAllows(KV_JITTER* object);
  // The drop test of transium for the destination: refused when its source is unknown; taken
  // out of reach with code 20, else with the destination's answer.
  bool TransiumAllows(void* payload, KV_JITTER* destination);
  // A drop of more than 0 TU: the destination becomes the screen's focus and the move is asked.
  void DropTransium(KV_JITTER* destination);

  bool draggable_ = true;
  uint8_t reason_ = 27;

 private:
  bool release_pending_ = false;
  KV_OBJECT_ID id_;
  PIXEL_MAP* icon_;
  PIXEL_MAP* own_icon_ = nullptr;
  PIXEL_MAP* ghosted_icon_ = nullptr;
  bool compact_;
  bool offer_list_;
};

class UI_PlayerSlot : public UI_ItemSlot {
 public:
  UI_PlayerSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon,
                EVENT_HANDLER* listener, intptr_t command);

  // The player's own box starts no drag: a press uses the ready item on the local player and,
  // in the world, clicks the player.
  void OnLBTD(WIDGET_EVENT* event) override;
  // A drag over the box selects the player's panel in its list.
  void OnDENT(WIDGET_EVENT* event) override;
  void OnDLEA(WIDGET_EVENT* event) override;
  // Objects come to the local player: into his backpack, or back from his active items.
  bool CanAcceptDrop(void* payload, intptr_t kind, POINT point) override;
  void OnDROP(WIDGET_EVENT* event) override;
};

// One of the backpack panel's two active item boxes: index 0 the armor, 1 the weapon.
class UI_ActiveItemSlot : public UI_ItemSlot {
 public:
  static constexpr int32_t kArmor = 0;
  static constexpr int32_t kWeapon = 1;
  UI_ActiveItemSlot(int32_t index, const KV_OBJECT_ID& id, PIXEL_MAP* icon, CHILD_OWNER* owner, const RECT& frame,
                    EVENT_HANDLER* listener, intptr_t command);

  // One object of the slot's kind within the player's reach, readied from his backpack or
  // equipped from elsewhere.
  bool CanAcceptDrop(void* payload, intptr_t kind, POINT point) override;
  void OnDROP(WIDGET_EVENT* event) override;
  // In the object views: the pointer over the box lights its outline; a drag over it selects it.
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void OnDENT(WIDGET_EVENT* event) override;
  void OnDLEA(WIDGET_EVENT* event) override;
  // The object's name, or where to put one.
  void OnHINT(WIDGET_EVENT* event) override;
  std::string HintText() const;
  // An outline in the state's colour, the category icon while the box is empty, then the icon.
  void Draw(DRAW_PORT* port, RECT rect) override;
  uint32_t OutlineColour() const;
  int32_t GetIndex() const { return index_; }
  bool IsHover() const { return hover_; }

 private:
  int32_t index_;
  bool hover_ = false;
};
