#pragma once
// ChatPanel: the comm panel along the bottom of the game-play screen. What is here is what the
// game-play state needs of it so far: the panel's strip with the game's message window (a markup
// text list of 100 lines) and the operations the state calls, which do nothing until the panel's
// lists, input line and buttons exist.
#include <cstdint>
#include <string>

#include "gui/container_widget.h"
#include "gui/gui_style.h"

class LIST_WIDGET;
struct KV_OBJECT_ID;

class ChatPanel : public CONTAINER_WIDGET {
 public:
  static constexpr int32_t kMessageLines = 100;
  static constexpr RECT kMessageRect{134, 21, 310, 70};

  // The message window in the interface font of the owner's window.
  ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command);
  ~ChatPanel() override;

  // The strip's background, then the children.
  void Draw(DRAW_PORT* port, RECT rect) override;

  LIST_WIDGET* GetMessageWindow() const { return message_list_; }

  // Adds a player to the named recipient list.
  void AddEntry(const std::string& list, const std::string& name, const KV_OBJECT_ID& id, const std::string& text,
                uint8_t status, uint8_t muted, uint8_t ignored, uint8_t same_corporation, uint8_t present,
                uint8_t corporation);
  // The pressed states of the two HUD unit buttons.
  void SetUnitButtons(bool ally, bool enemy);
  // Lets go of the local player shown in the panel's object row.
  void ClearPlayerPanel() {}
  // After each arrival in a region.
  void OnRegionEntered() {}
  // Enables or disables the two teleport buttons from the simulation's tests.
  void UpdateTeleportButtons() {}
  // Refreshes the chat input's recipient caption.
  void RefreshRecipientCaption() {}

  bool AllyUnitsShown() const { return ally_units_; }
  bool EnemyUnitsShown() const { return enemy_units_; }

  // The panel of the HUD that exists, or none.
  static ChatPanel* Current() { return current_; }

 private:
  GUI_STYLE style_;
  LIST_WIDGET* message_list_ = nullptr;
  bool ally_units_ = true;
  bool enemy_units_ = true;
  static inline ChatPanel* current_ = nullptr;
};
