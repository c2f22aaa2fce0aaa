#pragma once
// BackpackPanel: the local player's own object panel, which the comm panel shows in its player
// list. Besides the player's name and icon it shows his load against his capacity, his hit and
// firm points with a tall hit-point gauge, his transium, the weapon and armor he has readied (two
// boxes that take a weapon or armor dropped on them) and two buttons that move transium between
// the camp he operates and his backpack.
#include <cstdint>

#include "korvan_client/objects/object_panel.h"

class PIXEL_MAP;
class UI_ActiveItemSlot;

class BackpackPanel : public UI_ObjectPanel {
 public:
  static constexpr intptr_t kAddCommand = 600;
  static constexpr intptr_t kRemoveCommand = 601;

  // The panel keeps the height of the frame it is built with.
  BackpackPanel(const KV_OBJECT_ID& id, bool compact, UI_ObjectList* list, const RECT& frame, EVENT_HANDLER* listener,
                intptr_t value);
  ~BackpackPanel() override;

  // Points the panel at the local player (on every arrival in a region).
  void ReloadPlayer();
  // Lets the player go: no object, empty boxes, no transium holder.
  void ClearPlayer();
  // Both buttons are enabled exactly while the player operates the camp he stands in.
  void UpdateTransiumButtons();

  // The equipment refresh: the boxes show the player's weapon and armor.
  void Notification0() override;
  int32_t MeasureHeight() override { return collapsed_height_; }
  void LayoutRows() override;
  // In the world: deselects in the list, then the click goes to the playfield's selection.
  void OnLBTD(WIDGET_EVENT* event) override;
  // The panel itself shows no tooltip.
  void OnHINT(WIDGET_EVENT*) override {}
  // The Add and Remove buttons; everything else as any panel.
  void DispatchEvent(WIDGET_EVENT* event) override;

  UI_ActiveItemSlot* GetWeaponSlot() const { return weapon_slot_; }
  UI_ActiveItemSlot* GetArmorSlot() const { return armor_slot_; }
  BitmapButton* GetAddButton() const { return add_button_; }
  BitmapButton* GetRemoveButton() const { return remove_button_; }

 private:
  void WatchReadyItems();

  UI_ActiveItemSlot* weapon_slot_ = nullptr;
  UI_ActiveItemSlot* armor_slot_ = nullptr;
  BitmapButton* add_button_ = nullptr;
  BitmapButton* remove_button_ = nullptr;
  PIXEL_MAP* button_art_ = nullptr;
};
