/*
 * Shows game objects as rows in a scrolling list and turns the player's actions on those rows into
 * simulation commands. AddObject builds a row by object type or stacks the object into an existing
 * row; the prune methods later drop what no longer belongs, and RemovePanel takes a row out.
 * Selection is kept twice, as a mark on the row and as _selected on the object.
 * UI_BuildingList::SelectChild carries a row's mark to the simulation, while SyncRowStates and
 * DropStaleMarks bring the rows back in line with the objects. Removal is deferred, so a row can
 * outlive its removal for a while, disabled.
 */
#include "korvan_client/objects/object_list.h"

#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/view_mode.h"
#include "korvan_client/objects/backpack_panel.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/object_type_panels.h"
#include "korvan_client/objects/offer_list.h"
#include "korvan_client/simulation/proximity.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/stow_targets.h"
#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"

namespace {
// StowSelected compares the distance between a member and its target with this, except while
// command_mode is 1.
constexpr double kObjectListReach = 20.0;
constexpr int kObjectListErrorPriority = 127;
constexpr uint8_t kObjectListOutOfRange = 20;
// Stands in for group 0 in GroupOrder, so that rows without a group sort after those with a lower
// group number.
constexpr int32_t kUngrouped = 9999;
const VECTOR4D kObjectListNoPoint(0, 0, 0, 1);
constexpr uint16_t kControlModifier = 4;

// Gives null for a reference that is set but not yet resolved, so callers have a single pointer to
// test.
KV_JITTER* ResolvedLocalPlayer() {
  if (SIMULATION::local_player.GetState() != KV_RESOLVABLE::kResolved) return nullptr;
  return AsJitter(SIMULATION::local_player);
}

// Number and tag, not the type.
bool SameOwner(const KV_OBJECT_ID& a, const KV_OBJECT_ID& b) { return a.number == b.number && a.GetTag() == b.GetTag(); }

// A panel without an object counts as group 0. For example, group 3 gives 3 and group 0 gives
// 9999, so the grouped row comes first.
int32_t GroupOrder(UI_ObjectPanel* panel) {
  KV_JITTER* object = panel->GetObject();
  const int32_t group = object ? object->GetGroup() : 0;
  return group == 0 ? kUngrouped : group;
}

void ObjectListPlayError(uint8_t code) { SimulationHooks().shell->PlayErrorCode(code, kObjectListErrorPriority); }

// The building a panel shows, when it shows one.
KV_BUILDING* ShownBuilding(UI_ObjectPanel* panel) { return dynamic_cast<KV_BUILDING*>(panel->GetObject()); }

// Whether a panel showing a building belongs to the filter group (0 takes every building).
bool FilterShows(UI_ObjectPanel* panel, int32_t group) {
  // Rows that show something other than a building pass whatever the group is.
  KV_BUILDING* building = ShownBuilding(panel);
  return group == 0 || !building || BuildingFilterGroup(building->_building_type) == group;
}
}  // namespace

UI_ObjectList::UI_ObjectList(bool has_scroll_bar, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                             intptr_t value)
    : ScrollPanel(has_scroll_bar, owner, frame, listener, value) {}

// Returns a fresh vector in row order, so callers can move or remove rows while they loop over it.
// Rows that are hidden or disabled are still in it; a caller that must pass over a removed row
// awaiting its button release has to test IsEnabled itself.
std::vector<UI_ObjectPanel*> UI_ObjectList::Panels() const {
  std::vector<UI_ObjectPanel*> panels;
  for (ListRow* row : Rows())
    if (auto* panel = dynamic_cast<UI_ObjectPanel*>(row); panel && !panel->IsDeletePending()) panels.push_back(panel);
  return panels;
}

void UI_ObjectList::DispatchEvent(WIDGET_EVENT* event) {
  // These five codes go straight to this list's HandleEvent and bypass the base class's dispatch.
  const uint32_t code = event->code;
  if (code == kEventACTI || code == kEventADDJ || code == kEventDACT || code == kEventDSEL || code == kEventRRRR)
    HandleEvent(event);
  else
    ScrollPanel::DispatchEvent(event);
}

// True means that the object was already here, as a row's main object or as a member of a stack.
// False covers the rest: a refused or unknown id, an object added to a stack and a newly built
// row. It is therefore no sign of failure.
bool UI_ObjectList::AddObject(const KV_OBJECT_ID& id, bool compact, bool select, bool offer_list) {
  if (id.GetType() == OBJECT_TYPE_TRANSIUM) return false;
  KV_REFERENCE found = object_dictionary ? object_dictionary->Find(id) : KV_REFERENCE();
  KV_JITTER* object = AsJitter(found);
  if (!object) return false;
  const uint16_t type = id.GetType();
  // Modifiers, gear and anything not yet built share one row per model. Other built objects get a
  // row each. The comparison of IsBuilt below keeps built and unbuilt gear of one model in
  // separate rows.
  const bool stackable = type == OBJECT_TYPE_MODIFIER || type == OBJECT_TYPE_GEAR || !object->IsBuilt();

  for (UI_ObjectPanel* panel : Panels()) {
    KV_JITTER* main = panel->GetObject();
    // A row that RemovePanel has disabled fails this test, so an object that does not stack gets a
    // new row even while its old one waits to go.
    if (main && main->GetId() == id && panel->IsEnabled()) {
      // This works in both directions: a call with select false takes the highlight off an
      // existing row.
      if (panel->IsHighlighted() != select) {
        panel->SetHighlighted(select);
        panel->GetIconSlot()->InvalidateSelf();
      }
      if (select) SetCurrentRow(panel);
      return true;
    }
    if (stackable && main && main->GetModelId() == object->GetModelId() && main->IsBuilt() == object->IsBuilt()) {
      if (panel->HasMember(id)) return true;
      panel->AddMember(id);
      return false;
    }
  }

  // Leaves 2 units free on either side and room for the scroll bar. With a list width of 200 and a
  // bar of 12, the row is 200 - 4 - 12 = 184 wide.
  const RECT frame{2, 0, frame_.width - 4 - GetScrollBarWidth(), frame_.height};
  UI_ObjectPanel* panel = BuildPanel(object, id, compact, offer_list, frame);
  // The counter stops at 100, so rows built after that share the number 100 until UpdateLayout
  // renumbers them.
  if (sequence_ < 100) ++sequence_;
  // A new building outside the chosen filter group starts hidden.
  if (!FilterShows(panel, building_filter_)) panel->SetVisible(false, true);
  if (select) {
    SetCurrentRow(panel);
    if (!panel->IsHighlighted()) {
      panel->SetHighlighted(true);
      panel->GetIconSlot()->InvalidateSelf();
    }
  }
  return false;
}

// The type held in the id alone decides the row class; the object itself is not consulted. The row
// gets this list as its owner and the list's input face as its listener.
UI_ObjectPanel* UI_ObjectList::BuildPanel(KV_JITTER*, const KV_OBJECT_ID& id, bool compact, bool offer_list,
                                          const RECT& frame) {
  EVENT_HANDLER* sink = InputFace();
  switch (id.GetType()) {
    case OBJECT_TYPE_PLAYER: return new BackpackPanel(id, compact, this, frame, sink, 0);
    case OBJECT_TYPE_BUILDING: return new BuildingPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    case OBJECT_TYPE_ROVER: return new RoverPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    case OBJECT_TYPE_WEAPON: return new WeaponPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    case OBJECT_TYPE_MODIFIER: return new ModifierPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    case OBJECT_TYPE_ARMOR: return new ArmorPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    case OBJECT_TYPE_GEAR: return new GearPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    case OBJECT_TYPE_HOVERBOARD: return new HoverboardPanel(id, compact, offer_list, sequence_, this, frame, sink, 0);
    default: return new UI_ObjectPanel(id, compact, offer_list, sequence_, this, frame, sink, 0, true);
  }
}

// Looks at the front row alone. In an empty list, or with another kind of row in front, the result
// is null and the three methods below do nothing.
BackpackPanel* UI_ObjectList::FirstBackpack() const {
  const std::vector<UI_ObjectPanel*> panels = Panels();
  return panels.empty() ? nullptr : dynamic_cast<BackpackPanel*>(panels.front());
}

void UI_ObjectList::ReloadFirstPanel() {
  if (BackpackPanel* panel = FirstBackpack()) panel->ReloadPlayer();
}

void UI_ObjectList::UpdateFirstPanelButtons() {
  if (BackpackPanel* panel = FirstBackpack()) panel->UpdateTransiumButtons();
}

void UI_ObjectList::ClearFirstPanel() {
  if (BackpackPanel* panel = FirstBackpack()) panel->ClearPlayer();
}

UI_PlayerObjectList::UI_PlayerObjectList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                         intptr_t value)
    : UI_ObjectList(false, owner, frame, listener, value) {}

// Gathers the rows before the caller acts on them. DismantleSelected depends on this: it removes
// rows as it goes, and RemovePanel calls SelectChild with a null row, which may change the
// selection on the way.
std::vector<UI_ObjectPanel*> UI_ObjectList::SelectedPanels() const {
  std::vector<UI_ObjectPanel*> selected;
  for (UI_ObjectPanel* panel : Panels())
    if (panel->IsSelected()) selected.push_back(panel);
  return selected;
}

// Disables the row at once but leaves its deletion for later, so a caller can still be inside one
// of the row's events. On the deletion path the caller must call Relayout; the path for a captured
// slot does it here.
void UI_ObjectList::RemovePanel(UI_ObjectPanel* panel) {
  if (!panel) return;
  // Must come first, or the list would keep a row that is about to go as its current one.
  if (GetCurrentRow() == panel) SetCurrentRow(nullptr);
  UI_ItemSlot* slot = panel->GetIconSlot();
  if (slot && GuiGetCaptureWidget() == slot) {
    // The slot still takes the button's release; the panel leaves the layout now and goes when
    // its slot reports the release.
    slot->SetReleasePending(true);
    panel->SetRemovalPending();
    panel->SetEnabled(false, true);
    panel->SetVisible(false, true);
    Relayout();
    return;
  }
  SelectChild(nullptr, true, true);
  panel->SetEnabled(false, true);
  panel->DeleteLater();
}

// Keeps single rows whose object is in the set and has the expected owner. That owner is normally
// the local player, but in a region held by his corporation, or by number 5 or 7, it becomes the
// region's owner. With _Corporation 3, a region owner with number 3 and tag 0 is taken, while
// number 4 leaves the player as the owner.
void UI_ObjectList::PruneToSet(const KV_SET& set) {
  KV_OBJECT_ID owner = SIMULATION::local_player ? SIMULATION::local_player.GetId() : KV_OBJECT_ID(0xfff, 0);
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  KV_JITTER* player = ResolvedLocalPlayer();
  if (region && player) {
    const KV_OBJECT_ID parent = region->owner_id;
    if (parent == player->GetId())
      owner = region->owner_id;
    // A camp without an operator has the empty id there, which names no corporation.
    else if (!parent.IsEmpty() && parent.GetTag() == 0 &&
             (parent.number == player->_Corporation || parent.number == 5 || parent.number == 7))
      owner = parent;
  }
  for (UI_ObjectPanel* panel : Panels()) {
    bool keep = panel->IsEnabled();
    // A stack is judged member by member and stays while one member is left; ownership is not
    // tested for it.
    if (keep && panel->IsStacked()) {
      panel->RemoveMissingMembers(set);
      keep = !panel->GetMembers().IsEmpty();
    } else if (keep) {
      KV_JITTER* object = panel->GetObject();
      keep = object && set.Contains(object->GetId()) && SameOwner(object->GetOwnerId(), owner);
    }
    if (!keep) RemovePanel(panel);
  }
  Relayout();
}

void UI_ObjectList::PruneToSets(const KV_SET& set_a, const KV_SET& set_b) {
  const KV_OBJECT_ID owner = SIMULATION::local_player ? SIMULATION::local_player.GetId() : KV_OBJECT_ID(0xfff, 0);
  for (UI_ObjectPanel* panel : Panels()) {
    bool keep = panel->IsEnabled();
    if (keep && panel->IsStacked()) {
      panel->RemoveMissingMembers(set_a);
      keep = !panel->GetMembers().IsEmpty();
    } else if (keep) {
      KV_JITTER* object = panel->GetObject();
      // Membership in either set is enough for a single row. Unlike PruneToSet, the region's owner
      // plays no part here, and the ids must match in full.
      keep = object && (set_a.Contains(object->GetId()) || set_b.Contains(object->GetId())) &&
             object->GetOwnerId() == owner;
    }
    if (!keep) RemovePanel(panel);
  }
  Relayout();
}

// An object in a stack leaves its row standing and just drops out of the members; a single row is
// removed whole. The search ends at the first match.
void UI_ObjectList::RemoveObject(const KV_OBJECT_ID& id) {
  for (UI_ObjectPanel* panel : Panels()) {
    if (panel->IsStacked()) {
      if (!panel->HasMember(id)) continue;
      panel->RemoveMember(id);
      return;
    }
    KV_JITTER* object = panel->GetObject();
    if (object && object->GetId() == id) {
      RemovePanel(panel);
      Relayout();
      return;
    }
  }
}

void UI_ObjectList::UpdateLayout() {
  sequence_ = 1;
  for (UI_ObjectPanel* panel : Panels()) {
    panel->SetSequence(sequence_++);
    const RECT f = panel->GetFrame();
    // Repaints the top left corner of the row after its number changes, not the whole row.
    GetContent()->InvalidateChildRect(RECT{f.x, f.y, 15, 15});
  }
  std::vector<UI_ObjectPanel*> rovers;
  for (UI_ObjectPanel* panel : Panels()) {
    KV_JITTER* object = panel->GetObject();
    if (panel->IsVisible() && object && object->GetId().GetType() == OBJECT_TYPE_ROVER) rovers.push_back(panel);
  }
  for (UI_ObjectPanel* rover : rovers) {
    UI_ObjectPanel* lowest = nullptr;
    bool below = false;
    // The rows are fetched again for every rover, because moving an earlier rover has changed
    // their order.
    for (UI_ObjectPanel* panel : Panels()) {
      if (panel == rover) {
        below = true;
        continue;
      }
      // Later matches overwrite earlier ones, so the last fitting row wins. For a rover of group 3
      // followed by rows of groups 1, 5 and 2, the result is the row of group 2. A rover without a
      // group counts as 9999 and gives way to any lower group.
      if (below && panel->IsVisible() && GroupOrder(panel) < GroupOrder(rover)) lowest = panel;
    }
    if (lowest) rover->MoveAbove(lowest);
  }
  Relayout();
}

// Sends one command per member of each selected row. A null target is allowed: a container is then
// looked up for the member.
void UI_ObjectList::StowSelected(KV_JITTER* target) {
  KV_REFERENCE held(target);
  for (UI_ObjectPanel* panel : SelectedPanels()) {
    for (const KV_REFERENCE& entry : panel->GetMembers()) {
      KV_JITTER* member = AsJitter(entry);
      if (!member) continue;
      const KV_REFERENCE holder = FindEquipmentContainer(member);
      // The given target is used when the member is already in it or is not held by a building. A
      // member held by another building takes the branch below, which looks up a container for it.
      if (target && (holder.Get() == target || holder.GetId().GetType() != OBJECT_TYPE_BUILDING)) {
        // An error ends the whole run, not just this member; commands already sent for earlier
        // members stand.
        if (SIMULATION::command_mode != 1 && !IsWithinRange(member, target, kObjectListReach)) {
          ObjectListPlayError(kObjectListOutOfRange);
          return;
        }
        // Zero means that the target accepts the member; any other value is the error code to
        // play.
        if (const uint8_t code = target->CanContain(entry, 0)) {
          ObjectListPlayError(code);
          return;
        }
      } else {
        // held lives outside the loops, so the raw target pointer taken from it does not hang on a
        // temporary. The container found here stays the target for the members that follow.
        held = KV_REFERENCE(FindStowContainer(member, true));
        target = AsJitter(held);
      }
      if (target) GameServices().SendObjectCommand(1, target->GetId(), member->GetId(), kObjectListNoPoint);
    }
  }
}

// Sends command 0 with the member's present container, where StowSelected sends 1 with the
// destination. Members that do not resolve to an object are skipped, and the rows stay as they
// are.
void UI_ObjectList::JettisonSelected() {
  for (UI_ObjectPanel* panel : SelectedPanels())
    for (const KV_REFERENCE& entry : panel->GetMembers())
      if (KV_JITTER* member = AsJitter(entry))
        GameServices().SendObjectCommand(0, member->GetContainerId(), member->GetId(), kObjectListNoPoint);
}

// Rows hidden by the filter still count, since they remain enabled; rows being removed do not.
bool UI_ObjectList::IsEmpty() const {
  for (UI_ObjectPanel* panel : Panels())
    if (panel->IsEnabled()) return false;
  return true;
}

// Answers whether such a row exists. Unlike FilterShows, a group other than 0 is met by buildings
// alone, so a list of other objects gives false.
bool UI_ObjectList::FindFirstEnabled(int32_t group) const {
  for (UI_ObjectPanel* panel : Panels()) {
    if (!panel->IsEnabled()) continue;
    if (group == 0) return true;
    if (KV_BUILDING* building = ShownBuilding(panel); building && BuildingFilterGroup(building->_building_type) == group)
      return true;
  }
  return false;
}

void UI_ObjectList::SetFilter(int32_t group) {
  if (group == building_filter_) return;
  building_filter_ = group;
  for (UI_ObjectPanel* panel : Panels()) {
    // Without this test, choosing group 0 would show a removed row again while it waits for its
    // button release.
    if (!panel->IsEnabled()) continue;
    if (group == 0)
      panel->SetVisible(true, true);
    else if (ShownBuilding(panel))
      panel->SetVisible(FilterShows(panel, group), true);
  }
  Relayout();
  InvalidateSelf();
}

void UI_ObjectList::RemoveCurrent() {
  auto* current = dynamic_cast<UI_ObjectPanel*>(GetCurrentRow());
  if (!current) return;
  RemovePanel(current);
  Relayout();
  SetCurrentRow(nullptr);
}

// The old highlight has to be cleared here because AddObject touches the row of the given id
// alone. AddObject then reuses that object's row or builds a new one.
void UI_ObjectList::HighlightObject(const KV_OBJECT_ID& id) {
  if (auto* current = dynamic_cast<UI_ObjectPanel*>(GetCurrentRow()); current && current->IsHighlighted()) {
    current->SetHighlighted(false);
    current->GetIconSlot()->InvalidateSelf();
  }
  AddObject(id, false, true, false);
}

// The first selected row in list order counts, not the one selected last.
KV_REFERENCE UI_ObjectList::GetFirstSelected() const {
  for (UI_ObjectPanel* panel : Panels())
    if (panel->IsSelected()) return panel->GetMainObject();
  return KV_REFERENCE();
}

KV_REFERENCE UI_ObjectList::GetSelectedUnit() const {
  for (UI_ObjectPanel* panel : Panels()) {
    KV_JITTER* object = panel->GetObject();
    if (!panel->IsSelected() || !object || !object->IsBuilt()) continue;
    const uint16_t type = object->GetId().GetType();
    // The range test relies on the numeric order of the type constants, so a type inserted between
    // weapon and gear would be accepted too.
    if (type >= OBJECT_TYPE_WEAPON && type <= OBJECT_TYPE_GEAR) return panel->GetMainObject();
  }
  return KV_REFERENCE();
}

// Matches main objects alone; an id that is a further member of a stack gives null.
PIXEL_MAP* UI_ObjectList::GetObjectIcon(const KV_OBJECT_ID& id) const {
  for (UI_ObjectPanel* panel : Panels())
    if (panel->GetMainObject() && panel->GetMainObject().GetId() == id) return panel->GetIcon();
  return nullptr;
}

UI_ObjectPanel* UI_ObjectList::FindMarkedRow() const {
  for (UI_ObjectPanel* panel : Panels())
    if (panel->IsHot()) return panel;
  return nullptr;
}

// An id that is not the main object of a row changes nothing. A match replaces the present
// selection.
void UI_ObjectList::SelectObject(const KV_OBJECT_ID& id) {
  for (UI_ObjectPanel* panel : Panels()) {
    if (!panel->GetMainObject() || !(panel->GetMainObject().GetId() == id)) continue;
    SelectChild(panel, true, true);
    if (panel->IsExpandable() && !panel->IsExpanded()) panel->SetExpanded(true);
    ScrollIntoView(panel);
    return;
  }
}

// Takes the objects as the authority: a row is marked when its main object has _selected set, and
// a row without an object loses its mark.
void UI_ObjectList::SyncRowStates() {
  UI_ObjectPanel* last = nullptr;
  for (UI_ObjectPanel* panel : Panels()) {
    KV_JITTER* object = panel->GetObject();
    const bool marked = object && object->_selected != 0;
    if (panel->IsSelected() != marked) panel->SetSelected(marked, true);
    if (marked) last = panel;
    // The rows a building or rover holds follow their objects too.
    for (int i = 0; i < 2; ++i)
      if (UI_ObjectList* inner = panel->GetSubList(i)) inner->SyncRowStates();
  }
  // Names the base version on purpose. The override in UI_BuildingList would pass the mark on to
  // the simulation, which is where it has just come from.
  if (last) ScrollPanel::SelectChild(last, true, false);
}

// Works in one direction, unlike SyncRowStates: it removes marks whose object is gone or no longer
// selected, but adds none.
void UI_ObjectList::DropStaleMarks() {
  for (UI_ObjectPanel* panel : Panels()) {
    KV_JITTER* object = panel->GetObject();
    if (panel->IsSelected() && (!object || !object->_selected)) panel->SetSelected(false, true);
    for (int i = 0; i < 2; ++i)
      if (UI_ObjectList* inner = panel->GetSubList(i)) inner->DropStaleMarks();
  }
  InvalidateSelf();
}

void UI_ObjectList::ExpandSelected(bool expand) {
  for (UI_ObjectPanel* panel : SelectedPanels())
    if (panel->IsExpandable() && panel->IsExpanded() != expand) panel->SetExpanded(expand);
}

void UI_ObjectList::CollapseAll() {
  for (UI_ObjectPanel* panel : Panels())
    if (panel->IsExpandable() && panel->IsExpanded()) panel->SetExpanded(false);
}

void UI_ObjectList::SelectAll() {
  UI_ObjectPanel* last = nullptr;
  for (UI_ObjectPanel* panel : Panels()) {
    last = panel;
    KV_JITTER* object = panel->GetObject();
    const uint16_t type = object ? object->GetId().GetType() : 0;
    if (type == OBJECT_TYPE_BUILDING && panel->IsExpanded() && panel->IsVisible())
      static_cast<KV_BUILDING*>(object)->PrintContents();
    if (type == OBJECT_TYPE_HOVERBOARD) continue;
    // A row hidden by the filter is deselected here, as its visibility is passed as the wanted
    // state. The base version leaves the simulation alone; the loop below selects the objects
    // there.
    ScrollPanel::SelectChild(panel, panel->IsVisible(), false);
    // Only what the list shows joins the selection.
    if (!panel->IsVisible()) continue;
    // Every member of a stack joins, not just its main object, so the size tested below counts
    // objects rather than rows.
    for (const KV_REFERENCE& member : panel->GetMembers()) SIMULATION::SelectObject(member, true);
  }
  if (last && last->GetMainObject())
    SimulationHooks().gameplay->SetButtonPanelSelection(last->GetMainObject(), SIMULATION::selection.Size() > 1);
}

void UI_ObjectList::DismantleSelected() {
  for (UI_ObjectPanel* panel : SelectedPanels()) {
    // Copied before the row is removed, since the dismantle request still needs the object
    // afterwards.
    const KV_REFERENCE object = panel->GetMainObject();
    RemovePanel(panel);
    Relayout();
    if (!object) continue;
    KERNEL_LOG(("DISMANTLE: " + ToString(object.GetId()) + " from UI_ObjectList::DismantleSelected").c_str());
    SIMULATION::Dismantle(object);
  }
}

// With several rows selected, each call follows the last, so the final row is the last one asked
// for.
void UI_ObjectList::CenterViewOnSelected() {
  if (current_view_mode != kViewCamp) return;
  for (UI_ObjectPanel* panel : SelectedPanels()) SIMULATION::CenterViewOn(panel->GetMainObject());
}

// Accepts just what this list already shows, either to reorder it or to take it back from an
// offer. A drop of a foreign object is refused.
bool UI_ObjectList::CanAcceptDrop(void* payload, intptr_t kind, POINT point) {
  if (!IsVisible() || WidgetAtPoint(point) == nullptr) return false;
  KV_JITTER* dragged = UI_ItemSlot::DraggedObject(payload, kind);
  if (!dragged) return false;
  for (UI_ObjectPanel* panel : Panels())
    if (panel->HasMember(dragged->GetId())) return true;
  return false;
}

void UI_ObjectList::OnDROP(WIDGET_EVENT* event) {
  SendEvent(kEventDSEL, 0, kEventNotification);
  void* payload = GuiGetDragPayload();
  const intptr_t kind = event->value;
  if (!CanAcceptDrop(payload, kind, POINT{event->x, event->y})) return;
  InvalidateDropMarker();
  // Cannot be null here: CanAcceptDrop has just resolved the same payload and kind.
  KV_JITTER* dragged = UI_ItemSlot::DraggedObject(payload, kind);
  if (kind == kDragObject || kind == kDragPanel) {
    ListRow* insertion = GetDropRow();
    for (UI_ObjectPanel* panel : Panels()) {
      if (!panel->HasMember(dragged->GetId())) continue;
      // Dropping a row on itself leaves the order alone. Without a row at the drop position, the
      // dragged row goes to the front.
      if (panel != insertion) {
        if (insertion)
          panel->MoveBelow(insertion);
        else
          panel->BringToFront();
        Relayout();
      }
      break;
    }
  } else if (kind == kDragOfferedObject || kind == kDragOfferedPanel) {
    // An offered object (or a whole offered row) brought back to the list that shows it: it leaves
    // the offer it came from.
    auto* widget = static_cast<WIDGET*>(payload);
    auto* slot = dynamic_cast<UI_ItemSlot*>(widget);
    UI_ObjectPanel* row = kind == kDragOfferedObject ? (slot ? slot->GetPanel() : nullptr)
                                                     : dynamic_cast<UI_ObjectPanel*>(widget);
    // A single object is passed along with its row, while null stands for the whole row. Nothing
    // happens when the row's list is not an offer list.
    if (auto* offer = row ? dynamic_cast<OfferList*>(row->GetList()) : nullptr)
      offer->GiveBack(row, kind == kDragOfferedObject ? dragged : nullptr);
  }
  ScrollPanel::OnDLEA(event);
}

UI_JitterList::UI_JitterList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_ObjectList(true, owner, frame, listener, value) {
  // Gives the first row built the number 1 without waiting for UpdateLayout.
  sequence_ = 1;
}

UI_BuildingList::UI_BuildingList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_ObjectList(true, owner, frame, listener, value) {
  sequence_ = 1;
}

// Works in three steps: the base class changes the row's mark, the change is carried to the
// simulation, and the row is then set to what the simulation made of it. A null row just empties
// the selection.
void UI_BuildingList::SelectChild(ListRow* row, bool select, bool exclusive) {
  ScrollPanel::SelectChild(row, select, exclusive);
  auto* panel = dynamic_cast<UI_ObjectPanel*>(row);
  // What the row asks for, taken before the selection changes: every change of the selection
  // sets the rows' marks from the objects again.
  const bool wanted = panel && panel->IsSelected();
  if (!row || exclusive) {
    // Copied first because DeselectObject changes the selection that would otherwise be iterated.
    const std::vector<KV_REFERENCE> marked(SIMULATION::selection.begin(), SIMULATION::selection.end());
    for (const KV_REFERENCE& object : marked) SIMULATION::DeselectObject(object);
  }
  KV_JITTER* object = panel ? panel->GetObject() : nullptr;
  if (!object) return;
  const KV_REFERENCE& main = panel->GetMainObject();
  // A hoverboard's row can be picked, but its object does not stay in the simulation's selection.
  if (object->GetId().GetType() == OBJECT_TYPE_HOVERBOARD) {
    SIMULATION::DeselectObject(main);
    return;
  }
  if (main.GetState() != KV_RESOLVABLE::kResolved) return;
  // A row added to the selection adds its building as it is; the click with Control that adds a
  // rover would, on an own building, start the entry of a route to it instead.
  if (wanted && !object->_selected && !exclusive && object->GetId().GetType() == OBJECT_TYPE_BUILDING)
    SIMULATION::SelectObject(main, true);
  else if (wanted && !object->_selected)
    SIMULATION::HandleObjectClick(main, object->position, exclusive ? 0 : kControlModifier);
  else if (!wanted && object->_selected)
    SIMULATION::DeselectObject(main);
  // The row ends with its object's mark.
  const bool selected = object->_selected != 0;
  // The simulation may not have selected the object, and then the row's mark is taken back.
  // Calling the base version keeps this method from entering itself again.
  if (panel->IsSelected() != selected) ScrollPanel::SelectChild(panel, selected, false);
}
