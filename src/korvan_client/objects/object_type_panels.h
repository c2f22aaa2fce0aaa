#pragma once
// The object panels of the seven object types that show more than a name: armor, weapons,
// hoverboards, buildings, rovers, modifiers and gear. Each adds the statistic rows of its type
// below the name line, lays them out and answers its height; most add a hidden row with the
// icons of the items the object carries and, when the object holds other objects, one or two
// inner object lists that show when the panel is expanded. Buildings and rovers show a
// hit-point gauge and their unit group; transium stores show their transium.
//
// Row geometry, in the panel's coordinates: y0 is 14 and a row 11 high in a normal panel, y0 is
// 18 and a row 15 high in a compact one; the following lines stand 12 lower each.
#include <cstdint>
#include <string>

#include "korvan_client/objects/object_panel.h"

class KV_SET;
class UI_ReadyItemsStat;

// What the per-type panels share: the row metrics, the ready-items row, the watched sets and the
// common end of construction.
class UI_TypedPanel : public UI_ObjectPanel {
 public:
  UI_TypedPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~UI_TypedPanel() override;

  // The index of the ready-items row in the rows array, -1 without one.
  int32_t GetReadyRowIndex() const { return ready_row_; }
  UI_ReadyItemsStat* GetReadyRow() const;
  int32_t RowTop() const { return compact_ ? 18 : 14; }
  int32_t RowHeight() const { return compact_ ? 15 : 11; }
  int32_t Width() const { return frame_.width; }

 protected:
  // Adds a row to the array (counted); answers it.
  template <typename ROW>
  ROW* AddRow(ROW* row) {
    stat_rows_[row_count_++] = row;
    return row;
  }
  // The transium use of a built object, the build cost of an unbuilt one.
  void AddCostRow();
  // The ready-items row, counted, its index kept.
  void AddReadyRow();
  // The bottom of the last visible counted row, at least the icon slot's height + 2.
  int32_t LastVisibleRowBottom() const;
  int32_t IconFloor() const;
  // The end of every constructor: the ready-items row hidden, the layout, the bindings to the
  // object's sets (when resolved), the notification operations once, and a redraw.
  void FinishConstruction(KV_SET* set0, KV_SET* set1);
  // The sub-list at the index, created at the frame when absent, else moved there.
  UI_ObjectList* PlaceSubList(int index, const RECT& frame);
  // The sub-list drops the panels of objects not in the set and lays out again.
  void PruneSubList(int index, const KV_SET& set);
  // The expand button hidden and deselected; expandable and expanded cleared.
  void DropExpansion();
  void ShowExpandButton();
  bool ReadyRowVisible() const;
  // The object's set the operation watches, none when the object is not resolved.
  KV_SET* WatchedSet(int index) const;

  int32_t ready_row_ = -1;
  KV_SET* watched_[2] = {};
};

// Armor, weapons and hoverboards: one inner list with the object's installed item.
class UI_SingleItemPanel : public UI_TypedPanel {
 public:
  using UI_TypedPanel::UI_TypedPanel;
  void Notification0() override;
  int32_t MeasureHeight() override;

 protected:
  virtual int32_t CollapsedHeight() { return LastVisibleRowBottom(); }
  // Compact armor and weapon panels keep no expand button and stay expanded.
  virtual bool CompactInner() const { return compact_; }
  virtual int32_t SubListWidth() const { return Width() - 6; }
};

class ArmorPanel : public UI_SingleItemPanel {
 public:
  ArmorPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
             const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;
};

class WeaponPanel : public UI_SingleItemPanel {
 public:
  WeaponPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
              const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;
};

class HoverboardPanel : public UI_SingleItemPanel {
 public:
  HoverboardPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                  const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;

 protected:
  int32_t CollapsedHeight() override { return IconFloor(); }
  bool CompactInner() const override { return false; }
  int32_t SubListWidth() const override { return Width() - 3; }
};

// Buildings and rovers: the mounted items in the first inner list, the stored ones below them.
class UI_HolderPanel : public UI_TypedPanel {
 public:
  using UI_TypedPanel::UI_TypedPanel;
  void Notification0() override;
  void Notification1() override;
  int32_t MeasureHeight() override;
  // The base update, then a changed unit group redraws the number box.
  void OnObjectChanged() override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The group the number box shows.
  virtual int32_t ShownGroup() { return group_; }
  // The number box, in the panel's coordinates.
  RECT NumberBox() const;

 protected:
  int32_t CollapsedHeight() const;
  // The y of the rows below the capacity bar.
  int32_t BodyTop() const { return extra_widgets_[1] ? RowTop() + 12 : RowTop(); }
  // Whether the holder shows a capacity bar: built, and its model has an inventory capacity.
  bool HasCapacityBar() const;
  // The end of construction: the gauge of a built holder, the transium item of a built store,
  // the group shown, then the common end.
  void FinishHolder(const KV_OBJECT_ID& id, bool stores_transium);
  // The transium item of a built store, at the ready row's line.
  void PlaceTransiumItem(int32_t y);
  virtual bool SkipsStored(const KV_REFERENCE&) const { return false; }

  uint8_t group_ = 0;
};

class BuildingPanel : public UI_HolderPanel {
 public:
  BuildingPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;
  // A building shows the group it has when drawn.
  int32_t ShownGroup() override;

 protected:
  bool SkipsStored(const KV_REFERENCE& object) const override;
};

class RoverPanel : public UI_HolderPanel {
 public:
  RoverPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
             const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;
};

class ModifierPanel : public UI_TypedPanel {
 public:
  ModifierPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;
  int32_t MeasureHeight() override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The texts under the rows: "mod1" when it has two characters or more, "mod2" only after it.
  int ShownTexts(std::string* first, std::string* second) const;
  // The number of object types (bits 0 to 13) in the modification scope.
  static int ScopeCount(uint16_t scope);

 private:
  bool damage_row_ = false;
};

class GearPanel : public UI_TypedPanel {
 public:
  GearPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
            const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void LayoutRows() override;
  int32_t MeasureHeight() override;
};
