#pragma once
// ChatPanel: the comm panel along the bottom of the game-play screen. What is here so far: the
// panel's strip with the game's message window (a markup text list of 100 lines), its named
// recipient lists ("Entire Camp", "MDN Members", "Buddy List", "UN Support", "Recent List"), each
// keeping its entries in the order they were added, and the operations the game-play state calls,
// which keep their values or do nothing until the panel's input line, menus and buttons exist.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/container_widget.h"
#include "gui/gui_style.h"
#include "korvan_datatype/object_id.h"

class LIST_WIDGET;
class TransiumGauge;
class UI_ObjectList;
class UI_ScrollList;

class ChatPanel : public CONTAINER_WIDGET {
 public:
  static constexpr int32_t kMessageLines = 100;
  static constexpr RECT kMessageRect{134, 21, 310, 70};
  static constexpr RECT kMessageScrollRect{446, 21, 9, 70};
  static constexpr RECT kGaugeRect{215, 10, 162, 5};
  static constexpr intptr_t kGaugeCommand = 108;
  static constexpr RECT kPlayerListRect{480, 0, 150, 110};

  struct ENTRY {
    std::string name;
    KV_OBJECT_ID id;
    std::string text2;
    uint8_t status = 0;
    bool muted = false;
    uint8_t same_corporation = 0;
    uint8_t present = 0;
    int32_t corporation = 0;
  };

  // A panel without a window or lists: the recipient lists alone, added with AddList.
  ChatPanel();
  // The HUD's panel: the message window with its art scroll bar in the interface font of the
  // owner's window, the transium production gauge, the object list of the local player (empty
  // while there is none) and the five recipient lists. It holds the PDA art meanwhile.
  ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command);
  ~ChatPanel() override;

  // The strip's background, then the children.
  void Draw(DRAW_PORT* port, RECT rect) override;

  // The message window; none for a panel without a window.
  LIST_WIDGET* GetMessageWindow() const { return message_list_; }

  // The panel's lists, by name.
  void AddList(const char* name);
  // Empties the list of that name (nothing without one).
  void ClearList(const char* list_name);
  // Adds an entry to the list of that name (nothing without one); `ignored` is accepted and not
  // used.
  void AddEntry(const char* list_name, const char* name, const KV_OBJECT_ID& id, const char* text2, uint8_t status,
                bool muted, int32_t ignored, uint8_t same_corporation, uint8_t present, int32_t corporation);
  // The entries of a list, none when there is no such list.
  const std::vector<ENTRY>* FindList(const char* list_name) const;

  // The pressed states of the two HUD unit buttons.
  void SetUnitButtons(bool ally, bool enemy);
  // Lets go of the local player shown in the panel's object row.
  void ClearPlayerPanel();
  // After each arrival in a region: the object row shows the local player.
  void OnRegionEntered();
  TransiumGauge* GetTransiumGauge() const { return gauge_; }
  UI_ObjectList* GetPlayerList() const { return player_list_; }
  UI_ScrollList* GetMessageScrollBar() const { return message_scroll_; }
  // Enables or disables the two teleport buttons from the simulation's tests.
  void UpdateTeleportButtons() {}
  // Refreshes the chat input's recipient caption.
  void RefreshRecipientCaption() {}

  bool AllyUnitsShown() const { return ally_units_; }
  bool EnemyUnitsShown() const { return enemy_units_; }

 private:
  struct LIST {
    std::string name;
    std::vector<ENTRY> entries;
  };
  LIST* Find(const char* list_name);
  // The object list's one panel shows the local player (none without one).
  void ShowLocalPlayer();

  GUI_STYLE style_;
  LIST_WIDGET* message_list_ = nullptr;
  UI_ScrollList* message_scroll_ = nullptr;
  TransiumGauge* gauge_ = nullptr;
  UI_ObjectList* player_list_ = nullptr;
  std::vector<LIST> lists_;
  bool ally_units_ = true;
  bool enemy_units_ = true;
};
