#pragma once
// UI_ObjectPanel: one entry of an object list, standing for one game object or for a stack of
// like objects. It draws a frame in the colours of the object's corporation, the object's icon in
// an item slot, its name and, for a stack, " x " and the member count. The per-type panels derive
// from it and add an expandable block of statistic rows, the transium item and their own widgets;
// the base keeps them in the members below and refreshes them when the object changes.
//
// For the per-type panels:
// - construct the base first (indented false), then create the rows as children of the panel,
//   put them into stat_rows_ (row_count_ of them), extra_widgets_ and transium_item_;
// - set expandable_, expanded_height_ and collapsed_height_, show the expand button
//   (GetExpandButton()->SetVisible) and override MeasureHeight (the layout query) to place the
//   rows and answer the current height;
// - Notification0 and Notification1 are the two operations the panel's bindings call
//   (notify_bindings_[0] and [1]); the base leaves both empty.
// The panel observes its main object and every stack member: each notification reaches
// OnObjectChanged.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gui/buttons.h"
#include "korvan_client/ui/scroll_panel.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/observable.h"

class CRendererPixelMap;
class KV_JITTER;
class TransiumItem;
class UI_ItemSlot;
class UI_ObjectList;
class UI_StatWidget;
class UI_ObjectPanel;

// Event codes between the panels, their lists and the windows.
constexpr uint32_t kEventACTI = GuiFourCC("acti");
constexpr uint32_t kEventADDJ = GuiFourCC("addj");
constexpr uint32_t kEventDACT = GuiFourCC("dact");
constexpr uint32_t kEventRRRR = GuiFourCC("rrrr");
constexpr uint32_t kEventDELR = GuiFourCC("delR");

// The button that toggles a panel's expanded form; hidden until a per-type panel shows it.
class UI_ExpandButton : public BitmapButton {
 public:
  static constexpr intptr_t kCommand = 10;
  UI_ExpandButton(UI_ObjectPanel* panel, PIXEL_MAP* record_art);
};

class UI_ObjectPanel : public ListRow, public OBSERVER {
 public:
  static constexpr int kStatRows = 16;
  static constexpr int32_t kHeight = 36;
  static constexpr intptr_t kSlotCommand = 11;
  static constexpr uint32_t kTextColour = 0xC1C2C1;
  static constexpr uint32_t kCanvasColour = 0x17251C;

  // Builds the panel in the list's content. indented: the frame tile and icon slot stand 5 in
  // from the right edge (the local player's own panel: 11).
  UI_ObjectPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                 const RECT& frame, EVENT_HANDLER* listener, intptr_t value, bool indented);
  ~UI_ObjectPanel() override;

  // The main object, none when the panel shows none.
  KV_JITTER* GetObject() const;
  const KV_REFERENCE& GetMainObject() const { return main_; }
  const KV_SET& GetMembers() const { return members_; }
  const KV_SET& GetOfferedMembers() const { return offered_; }
  bool IsStacked() const { return stacked_; }

  // Adds an object to the stack and watches it.
  void AddMember(const KV_OBJECT_ID& id);
  // Takes a member out; the main member's place goes to the first remaining one in id order.
  void RemoveMember(const KV_OBJECT_ID& id);
  // RemoveMember for every member that is not in the set.
  void RemoveMissingMembers(const KV_SET& present);
  bool HasMember(const KV_OBJECT_ID& id) const { return members_.Contains(id); }
  // Sorts the members into offered and not offered by their pending-transaction marks.
  void RefreshOffered();
  // The main object or a member changed: a change of its built state disables the panel for the
  // list to rebuild it; otherwise the offered members, the transium item, the extra widgets and
  // every statistic row are refreshed.
  virtual void OnObjectChanged();
  void OnNotify() override { OnObjectChanged(); }

  void SetSelected(bool selected, bool invalidate) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // Only in the first-person and camp views (and the market while its session is open).
  void OnRBTD(WIDGET_EVENT* event) override;
  // The panel's sink: its item slot's and expand button's notices, "next" and "delR".
  void DispatchEvent(WIDGET_EVENT* event) override;

  // The two operations of the notification bindings; per-type panels fill them.
  virtual void Notification0() {}
  virtual void Notification1() {}
  // The statistics layout: places the rows (and the gauge and transium item) of a per-type panel.
  virtual void LayoutRows() {}

  // The rows in their array order (row_count_ of them) and the three extra widgets.
  UI_StatWidget* GetStatRow(int index) const { return index >= 0 && index < kStatRows ? stat_rows_[index] : nullptr; }
  int32_t GetRowCount() const { return row_count_; }
  WIDGET* GetExtraWidget(int index) const { return index >= 0 && index < 3 ? extra_widgets_[index] : nullptr; }
  TransiumItem* GetTransiumItem() const { return transium_item_; }
  UI_ObjectList* GetSubList(int index) const { return index == 0 || index == 1 ? sub_lists_[index] : nullptr; }
  bool IsExpandable() const { return expandable_; }
  int32_t GetCollapsedHeight() const { return collapsed_height_; }
  int32_t GetExpandedHeight() const { return expanded_height_; }

  UI_ObjectList* GetList() const { return list_; }
  UI_ItemSlot* GetIconSlot() const { return icon_slot_; }
  UI_ExpandButton* GetExpandButton() const { return expand_button_; }
  PIXEL_MAP* GetIcon() const { return icon_; }
  int32_t GetSequence() const { return sequence_; }
  int32_t GetIndent() const { return indent_; }
  bool IsCompact() const { return compact_; }
  bool IsOfferList() const { return offer_list_; }
  bool IsHighlighted() const { return highlighted_; }
  void SetHighlighted(bool on) { highlighted_ = on; }
  bool IsExpanded() const { return expanded_; }
  // Takes the expanded or collapsed height; the expand button shows the panel as selected or not.
  void SetExpanded(bool expanded);
  bool IsRemovalPending() const { return removal_pending_; }
  // The list removed the panel while its icon held the capture: it deletes itself on "delR".
  void SetRemovalPending() { removal_pending_ = true; }
  void SetSequence(int32_t sequence) { sequence_ = sequence; }
  bool WasBuiltWhenCreated() const { return built_when_created_; }
  // The text the panel shows: the object's name and, for a stack, " x " and the member count.
  std::string GetText() const;
  // The record image the panel draws with now: selected, under the pointer, or plain.
  PIXEL_MAP* CurrentRecordArt() const;
  // The corporation frame tile's source in the corporation background, none for none.
  static bool FrameTileSource(int corporation, bool highlighted, POINT* source);

 protected:
  // Makes the member the main object and the icon slot's object, moving the observer link.
  void SetMainObject(const KV_REFERENCE& member);

  CommandBinding notify_bindings_[2];
  UI_ExpandButton* expand_button_ = nullptr;
  UI_StatWidget* stat_rows_[kStatRows] = {};
  WIDGET* extra_widgets_[3] = {};
  TransiumItem* transium_item_ = nullptr;
  UI_ItemSlot* icon_slot_ = nullptr;
  KV_REFERENCE main_;
  KV_SET members_;
  std::map<KV_OBJECT_ID, std::unique_ptr<CommandBinding>, std::less<>> member_bindings_;
  PIXEL_MAP* record_art_ = nullptr;
  PIXEL_MAP* icon_ = nullptr;
  int32_t sequence_ = 0;
  int32_t row_count_ = 0;
  bool expandable_ = false;
  bool expanded_ = false;
  int32_t expanded_height_ = 0;
  int32_t collapsed_height_ = 0;
  bool stacked_ = false;
  bool highlighted_ = false;
  bool built_when_created_ = false;
  int32_t indent_ = 0;
  bool compact_ = false;
  bool removal_pending_ = false;
  bool offer_list_ = false;
  KV_SET offered_;
  UI_ObjectList* sub_lists_[2] = {};
  UI_ObjectList* list_;
};
