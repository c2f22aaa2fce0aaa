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

class ChatRecipientList;
class BuddyListEditor;
class LIST_WIDGET;
class MdnWindow;
class PACKET;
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
  static constexpr RECT kRecipientListRect{7, 43, 101, 69};
  static constexpr intptr_t kFirstListCommand = 200;
  // Where the "Buddy List" is kept between sessions.
  static constexpr const char* kShoutListPath = "..\\shoutlist.tcl";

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
  // Adds an entry to the list of that name (nothing without one, nor when the list has a row of
  // that name); `ignored` is accepted and not used.
  void AddEntry(const char* list_name, const char* name, const KV_OBJECT_ID& id, const char* text2, uint8_t status,
                bool muted, int32_t ignored, uint8_t same_corporation, uint8_t present, int32_t corporation);
  // The list of that name, none when there is no such list.
  ChatRecipientList* FindList(const char* list_name) const;

  // The pressed states of the two HUD unit buttons.
  void SetUnitButtons(bool ally, bool enemy);
  // Lets go of the local player shown in the panel's object row.
  void ClearPlayerPanel();
  // Every frame: the player panel's transium buttons follow whether he operates the camp.
  void UpdatePlayerPanelButtons();
  // After each arrival in a region: the object row shows the local player.
  void OnRegionEntered();
  TransiumGauge* GetTransiumGauge() const { return gauge_; }
  UI_ObjectList* GetPlayerList() const { return player_list_; }
  UI_ScrollList* GetMessageScrollBar() const { return message_scroll_; }
  // Enables or disables the two teleport buttons from the simulation's tests.
  void UpdateTeleportButtons() {}

  // Takes out every entry of the list of that name whose name is `name`.
  void RemoveEntry(const char* list_name, const char* name);
  // True when the id has an entry with a status other than 128 in "MDN Members", or else in
  // "Buddy List".
  bool IsKnownSender(const KV_OBJECT_ID& id) const;
  // The personal transium count shown after "TU: "; answers the count kept.
  uint32_t SetTransiumCount(uint32_t count) {
    transium_count_ = count;
    return transium_count_;
  }
  uint32_t GetTransiumCount() const { return transium_count_; }
  // After the camp changed its owner.
  void OnRegionOwnerChanged() {}
  // Manager message 145: the MDN roster, passed on to the MDN window when it is open.
  void OnMdnMemberList(PACKET& packet, MdnWindow* window) {
    (void)packet;
    (void)window;
  }
  // Refills "Entire Camp" from the region's players on arrival.
  void RebuildCampList() {}
  // Empties a named recipient list.
  void ClearNamedList(const char* list_name) { ClearList(list_name); }
  // Hands every entry of the list to the buddy list editor.
  void CopyListTo(const char* list_name, BuddyListEditor* editor) const;
  // "none", "multiple" or the one selected recipient's name.
  virtual std::string GetRecipientSummary() const { return "none"; }
  // The current chat group's label, "|camp|" for the camp.
  virtual std::string GetGroupLabel() const { return "|camp|"; }
  // The chat input's caption.
  void SetCaption(const std::string& caption) { caption_ = caption; }
  const std::string& GetCaption() const { return caption_; }
  // Shows or takes down the alert that the avatar stands outside its camp's perimeter.
  void ShowTeleportAlert(bool shown) { teleport_alert_ = shown; }
  bool TeleportAlertShown() const { return teleport_alert_; }

  bool AllyUnitsShown() const { return ally_units_; }
  bool EnemyUnitsShown() const { return enemy_units_; }

 private:
  // The object list's one panel shows the local player (none without one).
  void ShowLocalPlayer();

  GUI_STYLE style_;
  LIST_WIDGET* message_list_ = nullptr;
  UI_ScrollList* message_scroll_ = nullptr;
  TransiumGauge* gauge_ = nullptr;
  UI_ObjectList* player_list_ = nullptr;
  // The lists in the order they were made; the first is the one shown.
  std::vector<ChatRecipientList*> lists_;
  bool ally_units_ = true;
  bool teleport_alert_ = false;
  bool enemy_units_ = true;
  uint32_t transium_count_ = 0;
  std::string caption_;
};
