#pragma once
// UI_ObjectList: a list of object panels (a ScrollPanel of UI_ObjectPanel rows). The factory
// AddObject decides whether an object joins a panel already in the list (as itself or as a member
// of a stack of like objects) or which panel is built for it.
//
// The list keeps its panels in step with sets of objects (PruneToSet, RemoveObject), orders its
// rovers by unit group (UpdateLayout), and runs the commands on its selected panels (stow,
// jettison). A panel whose icon holds the pointer capture when it is removed leaves the layout
// at once and is deleted when the button is released.
#include <cstdint>
#include <vector>

#include "korvan_client/ui/scroll_panel.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"

class BackpackPanel;
class PIXEL_MAP;
class KV_JITTER;
class KV_SET;
class UI_ObjectPanel;

class UI_ObjectList : public ScrollPanel {
 public:
  UI_ObjectList(bool has_scroll_bar, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                intptr_t value);

  // Answers true when the object was already shown (by its own panel or as a stack member);
  // false when it built a panel for it, added it to a stack, or refused it (transium is never
  // listed; an unknown id is refused).
  virtual bool AddObject(const KV_OBJECT_ID& id, bool compact, bool select, bool offer_list);

  // Keeps the panels whose objects are in the set and belong to the list's owner: the local
  // player, or in a camp the camp's owner (number and tag compared, not the type). A stack keeps
  // its members in the set and goes when none is left. Disabled panels go too.
  void PruneToSet(const KV_SET& set);
  // As PruneToSet, but a single panel stays when its object is in either set and its owner is
  // exactly the local player.
  void PruneToSets(const KV_SET& set_a, const KV_SET& set_b);
  // Takes the object out of its stack, or removes its single panel; the first match only.
  virtual void RemoveObject(const KV_OBJECT_ID& id);
  // Renumbers the panels from 1 and moves each rover below the lowest later rover of a smaller
  // unit group (group 0 counting as the largest).
  void UpdateLayout();
  // Every member of every selected panel goes into the target (or, without one, where it can be
  // stowed); the first member out of range or refused plays its code and stops the command.
  virtual void StowSelected(KV_JITTER* target);
  // Every member of every selected panel is dropped from its holder.
  virtual void JettisonSelected();
  // The removal rule: the panel goes now, or, while its icon holds the pointer capture, leaves
  // the layout and deletes itself when the button is released.
  void RemovePanel(UI_ObjectPanel* panel);
  // True when no panel is enabled.
  bool IsEmpty() const;
  // Group 0: some panel is enabled; another group: some enabled panel shows a building of that
  // filter group.
  bool FindFirstEnabled(int32_t group) const;
  // Shows the buildings of one filter group (0: every panel) and hides the others; panels of
  // other objects keep their visibility. Nothing happens for the group already chosen.
  void SetFilter(int32_t group);
  // The current panel goes; the list has none afterwards.
  void RemoveCurrent();
  // The object's panel becomes the highlighted one (built when the list has none).
  void HighlightObject(const KV_OBJECT_ID& id);
  // The main object of the first selected panel; empty when none is selected.
  KV_REFERENCE GetFirstSelected() const;
  // The first selected built weapon, modifier, armor or gear; empty when none.
  KV_REFERENCE GetSelectedUnit() const;
  // The icon of the object's panel; none without one.
  PIXEL_MAP* GetObjectIcon(const KV_OBJECT_ID& id) const;
  // The panel under the pointer; none.
  UI_ObjectPanel* FindMarkedRow() const;
  // The object's panel alone is selected, expanded when it can be, and scrolled into view.
  void SelectObject(const KV_OBJECT_ID& id);
  // Every panel takes its object's selected mark; the last selected is the list's selection.
  // The rows held inside expanded panels follow in the same way.
  void SyncRowStates();
  // Every row, nested ones included, whose object is no longer selected loses its mark.
  void DropStaleMarks();
  // Every selected panel that can expand takes the state; CollapseAll collapses every panel.
  void ExpandSelected(bool expand);
  void CollapseAll();
  // Every visible panel but a hoverboard's is selected with all its members.
  void SelectAll();
  // Every selected panel goes and its object is taken down.
  virtual void DismantleSelected();
  // In the camp view: the view is centred on each selected panel's object; the last one stays.
  void CenterViewOnSelected();
  // Drags of the list's own objects or panels re-order it.
  bool CanAcceptDrop(void* payload, intptr_t kind, POINT point) override;
  void OnDROP(WIDGET_EVENT* event) override;
  std::vector<UI_ObjectPanel*> SelectedPanels() const;

  // The list's panels in child-list order, without those waiting to be deleted.
  std::vector<UI_ObjectPanel*> Panels() const;
  // The panels' "acti", "addj", "dact", "dsel" and "rrrr" go on to the list's listener (the
  // window): a press on a row leaves the list's other selected rows as they are.
  void DispatchEvent(WIDGET_EVENT* event) override;
  int32_t GetSequence() const { return sequence_; }
  // The comm panel's forwarders to its first panel, the local player's own: reload it with the
  // player, update its transium buttons, let the player go. Nothing for a list without one.
  void ReloadFirstPanel();
  void UpdateFirstPanelButtons();
  void ClearFirstPanel();
  // The building kind group a building must belong to to be shown; 0 shows every building.
  int32_t GetBuildingFilter() const { return building_filter_; }
  void SetBuildingFilter(int32_t filter) { building_filter_ = filter; }

 protected:
  // Builds the panel of the object's type with the list's standard arguments.
  virtual UI_ObjectPanel* BuildPanel(KV_JITTER* object, const KV_OBJECT_ID& id, bool compact, bool offer_list,
                                     const RECT& frame);

  int32_t sequence_ = 11;
  int32_t building_filter_ = 0;

 private:
  BackpackPanel* FirstBackpack() const;
};

// The object manager's lists: with a scroll bar, their panels numbered from 1.
class UI_JitterList : public UI_ObjectList {
 public:
  UI_JitterList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
};

// The buildings' list keeps the simulation's selection in step with its own.
class UI_BuildingList : public UI_ObjectList {
 public:
  UI_BuildingList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void SelectChild(ListRow* row, bool select, bool exclusive) override;
};

// The comm panel's list of one panel, the local player's, without a scroll bar.
class UI_PlayerObjectList : public UI_ObjectList {
 public:
  UI_PlayerObjectList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
};
