#pragma once
// UI_ObjectList: a list of object panels (a ScrollPanel of UI_ObjectPanel rows). The factory
// AddObject decides whether an object joins a panel already in the list (as itself or as a member
// of a stack of like objects) or which panel is built for it.
//
// What is here: the list with its panels, its sequence counter and the factory. The lists' own
// rules (pruning, ordering, selection commands, stowing) build on this class.
#include <cstdint>
#include <vector>

#include "korvan_client/scroll_panel.h"
#include "korvan_datatype/object_id.h"

class KV_JITTER;
class UI_ObjectPanel;

class UI_ObjectList : public ScrollPanel {
 public:
  UI_ObjectList(bool has_scroll_bar, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                intptr_t value);

  // Answers true when the object was already shown (by its own panel or as a stack member);
  // false when it built a panel for it, added it to a stack, or refused it (transium is never
  // listed; an unknown id is refused).
  virtual bool AddObject(const KV_OBJECT_ID& id, bool compact, bool select, bool offer_list);

  // The list's panels in child-list order, without those waiting to be deleted.
  std::vector<UI_ObjectPanel*> Panels() const;
  // The panels' "acti", "addj", "dact" and "rrrr" go on to the list's listener (the window).
  void DispatchEvent(WIDGET_EVENT* event) override;
  int32_t GetSequence() const { return sequence_; }
  // The building kind group a building must belong to to be shown; 0 shows every building.
  int32_t GetBuildingFilter() const { return building_filter_; }

 protected:
  // Builds the panel of the object's type with the list's standard arguments.
  virtual UI_ObjectPanel* BuildPanel(KV_JITTER* object, const KV_OBJECT_ID& id, bool compact, bool offer_list,
                                     const RECT& frame);

  int32_t sequence_ = 0;
  int32_t building_filter_ = 0;
};
