#pragma once
// The unit-order buttons in the top right corner of the game-play HUD: the commands that make
// sense for the first selected object, laid out in up to three rows of a 3 by 3 grid.
#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/framed_dialog.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/observable.h"

class BitmapButton;
class PIXEL_MAP;
class KV_JITTER;

// The event that starts relocating a building, and the one that starts placing a building proxy;
// the value points at the selected object's id.
constexpr uint32_t kEventRelocate = 0x6552656C;  // 'eRel'
constexpr uint32_t kEventPlaceBuilding = 0x65426C64;  // 'eBld'

class ButtonPanel : public FramedDialog {
 public:
  // The command codes the buttons carry as value.
  enum Command : int {
    kStoreInBuilding = 0,
    kJettison = 1,
    kDeploy = 2,
    kStartDismantle = 3,
    kPatrol = 4,
    kDefend = 5,
    kRetreat = 8,
    kRelocate = 9,
    kBuild = 10,
    kStoreInCarrier = 11,
    kRepair = 12,
    kCeaseFire = 13,
    kCenter = 14,
    kConfirmDismantle = 15,
    kTrade = 16,
    kAllowFiring = 17,
  };
  static constexpr int kCommandCount = 18;

  ButtonPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~ButtonPanel() override;

  void SetSelection(const KV_REFERENCE& object, bool multiple);
  void Reset();
  // Off: the selection is cleared and later selections are ignored until switched on again.
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  const KV_REFERENCE& GetSelectedObject() const { return selected_; }
  // The buttons' VAL0: the command of the sending button.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  void OnObjectChanged();
  void UpdateButtons();
  // The height follows the visible rows: 24, 48 or 72.
  void SetFrame(const RECT& rect) override;

  // Where Store in building puts the object: a building (the one its holder stands in; in
  // nerve-center work also the pointed object or the type's factory, else the warehouse), or none.
  // With report a refusal plays its result code.
  static KV_REFERENCE FindStoreBuilding(const KV_REFERENCE& object, bool report);
  // Where Store in carrier puts an object held by a building: the one unit in its paddock (in
  // nerve-center work also the local player), or none.
  static KV_REFERENCE FindStoreCarrier(const KV_REFERENCE& object, bool report);

  // The button of a command code, or null for a code no button carries.
  BitmapButton* Button(int command) const;

 private:
  struct Link : OBSERVER {
    explicit Link(ButtonPanel* panel) : panel(panel) {}
    void OnNotify() override { panel->OnObjectChanged(); }
    ButtonPanel* panel;
  };
  // The facts about the selected object that its buttons follow.
  struct TERMS;
  // The holder becomes the object that holds the selected object now, watched unless it is the
  // region.
  void FollowHolder(KV_JITTER& object);
  void Show(int command, bool show);
  void Enable(int command, bool enable);
  void ShowEach(std::initializer_list<int> commands, bool show);
  void EnableEach(std::initializer_list<int> commands, bool enable);
  // The steps of UpdateButtons: the cases that settle every button, the holder's rules, then the
  // object by its state and type.
  void ShowForForeignObject();
  void ShowForPlayer(const TERMS& t);
  void ShowForSeveral(const TERMS& t);
  void ApplyHolderRules(const TERMS& t);
  void ShowForUnbuilt(const TERMS& t);
  void ShowForBuilt(const TERMS& t);
  void ShowBuildingButtons(const TERMS& t);
  void ShowRoverButtons(const TERMS& t);
  void ShowItemButtons(const TERMS& t);
  bool Visible(int command) const;
  void Layout();
  void RunCommand(int command);
  void SendToListener(uint32_t code, const KV_OBJECT_ID& id);
  // The objects a selection command acts on: the simulation's selection when it holds the object
  // the panel shows, else that object alone (a row of an object list shows its commands here
  // without entering the selection, which may still hold an object picked before).
  std::vector<KV_REFERENCE> CommandObjects() const;
  void JettisonSelection();
  void BuildSelection();
  // Every selected object to the receiver its finder answers, by CONTAINER_MOVE.
  void StoreSelection(bool in_carrier);
  // Every selected object the local player may dismantle is dismantled.
  void DismantleSelection();

  Link selected_link_{this};
  Link holder_link_{this};
  KV_REFERENCE selected_;
  KV_REFERENCE holder_;
  KV_OBJECT_ID event_id_;
  bool multiple_ = false;
  bool active_ = true;
  std::unique_ptr<PIXEL_MAP> strip_;
  std::array<BitmapButton*, kCommandCount> buttons_{};
};
