#pragma once
// ChatPanel: the comm panel along the bottom of the game-play screen. It holds the game's message
// window (a markup text list of 100 lines), the chat input line with its read-only prompt, the
// chat-group menu and its header, the five named recipient lists ("Entire Camp", "MDN Members",
// "Buddy List", "UN Support", "Recent List"), the Teleport Back and Alert MDN buttons, the two HUD
// unit switches, the transium production gauge and the object list of the local player.
//
// The panel owns the chat groups: the current group (200 to 204, or a row of the menu without a
// group of its own) decides which list is shown and where a typed line goes. A typed line is a
// script ('@'), a yell ("%yell name text") or a chat line to the present players of the current
// list (or the chosen ones): those standing in the camp's "Entire Camp" list are reached through
// the region server, all others through the manager. The panel also keeps the MDN side of the
// HUD: the alert request (at most one every 5 seconds), the MDN name and the member list.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/container_widget.h"
#include "gui/event_timer.h"
#include "gui/gui_style.h"
#include "korvan_client/ui/listener_face.h"
#include "korvan_client/ui/panel_widgets.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/dispatcher.h"

class BitmapButton;
class BuddyListEditor;
class ChatRecipientList;
class CRendererPixelMap;
class KorvanGuiList;
class KorvanGuiTextBox;
class LIST_WIDGET;
class MdnWindow;
class PACKET;
class TransiumGauge;
class UI_ObjectList;
class UI_ScrollList;

// Chat recipients: ids with their type forced to player (the word 0x10 | tag), in id order (the
// word, then the number: the 64-bit order).
using CHAT_RECIPIENTS = std::set<KV_OBJECT_ID>;

class ChatPanel : public CONTAINER_WIDGET {
 public:
  static constexpr int32_t kMessageLines = 100;
  static constexpr RECT kMessageRect{134, 21, 310, 70};
  static constexpr RECT kMessageScrollRect{446, 21, 9, 70};
  static constexpr RECT kGaugeRect{215, 10, 162, 5};
  static constexpr intptr_t kGaugeCommand = 108;
  static constexpr RECT kPlayerListRect{480, 0, 150, 110};
  // The recipient lists fill their screen in the panel's picture, so that a name of sixteen
  // letters shows whole between the mute box and the scroll bar.
  static constexpr RECT kRecipientListRect{7, 43, 118, 69};
  static constexpr RECT kInputRect{132, 93, 324, 12};
  // The group header, which shows the group caption: across the box the panel's picture gives
  // it above the recipient lists, so that a caption of 17 letters shows whole from its first.
  static constexpr RECT kHeaderRect{10, 31, 113, 10};
  static constexpr RECT kMenuRect{10, 0, 94, 480};
  static constexpr RECT kTeleportRect{9, 0, 31, 20};
  static constexpr RECT kAlertRect{41, 0, 31, 20};
  static constexpr RECT kEnemyRect{72, 0, 17, 18};
  static constexpr RECT kAllyRect{89, 0, 17, 18};
  static constexpr intptr_t kFirstListCommand = 200;
  // The commands of the panel's own widgets.
  static constexpr intptr_t kInputCommand = 101;
  static constexpr intptr_t kMenuCommand = 103;
  static constexpr intptr_t kAlertCommand = 104;
  static constexpr intptr_t kTeleportCommand = 105;
  static constexpr intptr_t kAllyCommand = 106;
  static constexpr intptr_t kEnemyCommand = 107;
  // The group codes: 200 to 204 the five lists, 205 to 207 the three editors, 208 the blank row.
  static constexpr int32_t kFirstGroup = 200;
  static constexpr int32_t kLastGroup = 204;
  static constexpr int32_t kCampProfileItem = 205;
  static constexpr int32_t kMdnItem = 206;
  static constexpr int32_t kBuddyItem = 207;
  static constexpr int32_t kBlankItem = 208;
  static constexpr int32_t kMenuItems = 9;
  // The input line's storage.
  static constexpr int32_t kInputCapacity = 256;
  // Seconds between two MDN alerts.
  static constexpr int64_t kAlertInterval = 5;
  // The status line's figures (the Visitor dollars) and the group header are repainted this often.
  static constexpr int64_t kRefreshPeriodUs = 800'000;
  static constexpr RECT kRefreshRect{296, 6, 100, 15};
  // The status line's transium figure stands centred on kTransiumTextRect while it fits there and
  // grows to the left beyond it: every figure a count can give ("TU: -2147483648" the widest) lies
  // inside kTransiumFigureRect, between the Visitor dollars and the player's panel, which a change
  // of the player's own count repaints. The camp's figures with the production gauge, which the
  // player's own camp repaints at most once a second as its transium changes, hold it too.
  static constexpr RECT kTransiumTextRect{401, 6, 40, 15};
  static constexpr RECT kTransiumFigureRect{324, 6, 118, 15};
  static constexpr RECT kCampTransiumRect{144, 6, 300, 15};
  // Where the "Buddy List" is kept between sessions.
  static constexpr const char* kShoutListPath = "..\\shoutlist.tcl";

  // The clock of the MDN alert interval, in whole seconds; the C library's time by default.
  static std::function<int64_t()> seconds_clock;
  // The panel the game-play state built last; none once it is gone.
  static ChatPanel* Current() { return current_; }

  // A panel without a window or widgets: the recipient lists alone, added with AddList.
  ChatPanel();
  // The HUD's panel: the message window with its art scroll bar in the interface font of the
  // owner's window, the input line, the group header and its menu (in the owner), the four
  // buttons, the transium production gauge, the object list of the local player (empty while
  // there is none) and the five recipient lists, "Entire Camp" shown. It holds the PDA art
  // meanwhile, asks the manager for the MDN's member list and fills "Entire Camp".
  ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command);
  ~ChatPanel() override;

  // The strip's background and the status texts, then the children.
  void Draw(DRAW_PORT* port, RECT rect) override;

  // The message window; none for a panel without a window.
  LIST_WIDGET* GetMessageWindow() const { return message_list_; }
  KorvanGuiTextBox* GetInputLine() const { return input_; }
  KorvanGuiList* GetGroupMenu() const { return menu_; }
  WIDGET* GetGroupHeader() const { return header_; }
  BitmapButton* GetAlertButton() const { return alert_button_; }
  BitmapButton* GetTeleportButton() const { return teleport_button_; }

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
  // The list of the group code's slot: 200 "Entire Camp" ... 204 "Recent List", 205 none, 206
  // and 207 "Entire Camp", 208 "Buddy List"; none outside 200 to 208.
  ChatRecipientList* ListOfGroup(int32_t group) const;
  ChatRecipientList* GetCurrentList() const { return current_list_; }
  int32_t GetCurrentGroup() const { return current_group_; }

  // The group menu's choice (the item's code): a group, an editor or the blank row.
  void ChooseGroup(int32_t code);
  // The next of the five groups; 200 after 204 and after any code outside them.
  void CycleChatGroup();

  // The pressed states of the two HUD unit buttons.
  void SetUnitButtons(bool ally, bool enemy);
  // Lets go of the local player shown in the panel's object row.
  void ClearPlayerPanel();
  // Every frame: the player panel's transium buttons follow whether he operates the camp.
  void UpdatePlayerPanelButtons();
  // After each arrival in a region: whether the camp is another's, and the object row shows the
  // local player.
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
  // Whether a chat sender is muted: the first entry of the id in "MDN Members", "Buddy List",
  // "Recent List", "Entire Camp" and the current list, in this order, that is muted.
  bool IsMuted(const KV_OBJECT_ID& id) const;
  // The personal transium count shown after "TU: " in another's camp, where a new count repaints
  // the figure; answers the count kept. The count is the process's, not the panel's: the region's
  // data tree sets it on arrival (SIMULATION::comm_transium_units), before any panel shows it.
  uint32_t SetTransiumCount(uint32_t count);
  uint32_t GetTransiumCount() const;
  // After the camp changed its owner: a camp that became the player's shows its own transium.
  void OnRegionOwnerChanged();
  // Every notification of the player's own camp: at most once a second, the camp's stored transium
  // is taken for the status line, which is repainted with the production gauge.
  void OnRegionChanged();
  uint32_t GetCampTransium() const { return camp_transium_; }
  // Whether the player stands in a camp that is not his own.
  bool InForeignCamp() const { return foreign_camp_; }

  // Manager message 145: the MDN's member list, copied into the MDN window when it is open.
  void OnMdnMemberList(PACKET& packet, MdnWindow* window);
  // Manager message 146: one member came or went.
  void OnMdnMemberStatus(PACKET& packet);
  // Manager message 137: the answer to the MDN alert.
  void OnMdnAlertReply(PACKET& packet);
  // Manager message 145 with the local player's id.
  void RequestMdnMemberList();
  // The MDN members, present ones first, into the list again (and the window when given).
  void ResortMdnList(MdnWindow* window);
  const std::string& GetMdnName() const { return mdn_name_; }
  void SetMdnName(const std::string& name) { mdn_name_ = name; }

  // Refills "Entire Camp" from the players and ghosts of the region and of the nerve center.
  void RebuildCampList();
  // Empties a named recipient list.
  void ClearNamedList(const char* list_name) { ClearList(list_name); }
  // Hands every entry of the list to the buddy list editor.
  void CopyListTo(const char* list_name, BuddyListEditor* editor) const;
  // Hands every entry of the list to the MDN window, ordered by status and id.
  void CopyListToMdnWindow(const char* list_name, MdnWindow* window) const;
  // "none", "multiple" or the one chosen recipient's name, of the current list.
  virtual std::string GetRecipientSummary() const;
  // The current chat group's label: "|camp|", "|MDN|", "|Shout|", "|UN Support Service|",
  // "|Recent Chatters|", or "none" for any other code.
  virtual std::string GetGroupLabel() const;
  // The input line's prompt; the typed text after it is dropped.
  void SetCaption(const std::string& caption);
  const std::string& GetCaption() const { return caption_; }

  // The typed line: a script, a yell or a chat line; the input line is reset to its prompt.
  void SendChatLine();
  // A chat text (the client's bytes, markup and all) to the current chat group, as a typed chat
  // line goes; nothing for an empty text. The input line is left as it is.
  void SendChatText(const std::string& text);
  // Why the chat line would not hold a text (the client's bytes) typed into it: longer than the
  // line holds, or with a character no key puts in it (a control character, 0x7F to 0x9F); empty
  // when the line holds it.
  static std::string RefusedChatText(const std::string& text);
  // The camp part (region link) and the remote part (manager link) of a chat line.
  void SendToCampRecipients(const CHAT_RECIPIENTS& recipients, const std::string& text, uint8_t chosen);
  void SendToManagerRecipients(const CHAT_RECIPIENTS& recipients, const std::string& text, uint8_t chosen);

  // The MDN alert button: one alert in 5 seconds.
  void OnAlertButton();
  // Manager message 137 when the player is a member of his MDN.
  void MdnAlert();
  // The corporate emergency teleport home, when the Teleport Back button is enabled.
  void EmergencyTeleport();
  void RunEmergencyTeleport(uint8_t flag);

  // Shows or takes down the alert that the avatar stands outside its camp's perimeter: the
  // Teleport Back button is enabled while it shows.
  void ShowTeleportAlert(bool shown);
  // Repaints the status line and the group header, and arms the 0.8-second timer whose 'etex'
  // (relayed to the panel's listener face) runs it again.
  void RefreshTick();
  EVENT_TIMER* GetRefreshTimer() const { return refresh_timer_.Get(); }
  bool TeleportAlertShown() const { return teleport_alert_; }

  bool AllyUnitsShown() const { return ally_units_; }
  bool EnemyUnitsShown() const { return enemy_units_; }

  // The children's notifications, and the refresh timer's 'etex'.
  int32_t OnListenerEvent(WIDGET_EVENT* event);

 private:
  // "TU: " and the count in the status line, inside kTransiumFigureRect at every width.
  void DrawTransiumFigure(DRAW_PORT* port, const std::string& figure);
  // The object list's one panel shows the local player (none without one).
  void ShowLocalPlayer();
  // Watches the current region, the player's own camp, and takes its transium at once.
  void WatchOwnCamp(OBSERVABLE* region);
  // Makes the list current and shown, the former one hidden.
  void ShowList(ChatRecipientList* list);
  void ResetInputLine();

  static ChatPanel* current_;

  LISTENER_FACE<ChatPanel> listener_face_{this};
  EventRelay refresh_relay_{&listener_face_, 0};
  REF_HANDLE<EVENT_TIMER> refresh_timer_;
  GUI_STYLE style_;
  GUI_STYLE input_style_;
  LIST_WIDGET* message_list_ = nullptr;
  UI_ScrollList* message_scroll_ = nullptr;
  TransiumGauge* gauge_ = nullptr;
  UI_ObjectList* player_list_ = nullptr;
  KorvanGuiTextBox* input_ = nullptr;
  KorvanGuiList* menu_ = nullptr;
  WIDGET* header_ = nullptr;
  BitmapButton* alert_button_ = nullptr;
  BitmapButton* teleport_button_ = nullptr;
  BitmapButton* enemy_button_ = nullptr;
  BitmapButton* ally_button_ = nullptr;
  std::unique_ptr<CRendererPixelMap> bottom_art_;
  std::unique_ptr<CRendererPixelMap> header_art_;
  std::unique_ptr<CRendererPixelMap> button_art_;
  std::unique_ptr<CRendererPixelMap> input_art_;
  std::unique_ptr<CRendererPixelMap> indicator_art_;
  char input_buffer_[kInputCapacity + 2] = {};
  // The lists in the order they were made.
  std::vector<ChatRecipientList*> lists_;
  ChatRecipientList* current_list_ = nullptr;
  int32_t current_group_ = kFirstGroup;
  std::string mdn_name_ = "No MDN";
  bool foreign_camp_ = false;
  int64_t last_alert_ = 0;
  bool ally_units_ = true;
  bool teleport_alert_ = false;
  bool enemy_units_ = true;
  // The player's own camp, watched while he stands in it; its transium as last taken, and the
  // second it was taken.
  CommandBinding region_observer_{this, &ChatPanel::OnRegionChanged};
  uint32_t camp_transium_ = 0;
  int64_t camp_transium_second_ = -1;
  std::string caption_;
};

// Puts the comm panel's services (is there a panel, is a sender muted, the MDN alert's answer and
// a member's status) in place of the simulation's stand-ins for them.
void KV_InstallCommHooks();
