#pragma once
// BuddyListEditor: the editor of the player's buddy list in the game-play state's dialog slot 2.
// It works on a copy of the comm panel's "Buddy List": the panel copies its entries in when the
// editor opens, the player searches the manager's players by name (message 138), pages through
// the results, adds players to the buddies (at most 20 by the editor) and removes them, and the
// game-play state puts the buddies back into the panel's list when the editor is closed with its
// button. Buddies beyond the list's 30 rows are kept aside and go back with the others.
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/framed_dialog.h"
#include "gui/gui_style.h"
#include "korvan_client/comm/comm_dialog_parts.h"
#include "korvan_client/comm/member_list.h"

class BitmapButton;
class ChatPanel;
class CRendererPixelMap;
class KorvanGuiButton;
class PACKET;
class UI_ScrollList;

// The editor's lists: every row can be selected, whatever its status byte.
class BuddyList : public UI_MemberList {
 public:
  using UI_MemberList::UI_MemberList;
  bool CanSelectRow(int32_t index) override { return index >= 0 && index < GetCount(); }
};

class BuddyListEditor : public FramedDialog {
 public:
  enum : intptr_t {
    kClose = 0,
    kSearch = 1,
    kAdd = 2,
    kRemove = 3,
    kPrevious = 6,
    kNext = 7,
    kSearchField = 8,
    kResultsScroll = 11,
    kResults = 12,
    kBuddies = 13,
    kBuddiesScroll = 14,
  };
  enum : int32_t { kFirstPage = 0, kPreviousPage = 1, kNextPage = 2 };
  static constexpr int32_t kSearchCharacters = 21;
  // The editor adds a buddy only while the list has fewer rows.
  static constexpr int32_t kMaxAdded = 20;
  static constexpr int32_t kNoNumber = 999;

  BuddyListEditor(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                  intptr_t value, const char* background_name);
  ~BuddyListEditor() override;

  int32_t HandleEvent(WIDGET_EVENT* event) override;

  // Manager messages 138 and 144: a page of players.
  virtual void ReadBuddyList(PACKET& packet);
  // One of the comm panel's buddies as a buddies row (none of a name already there).
  void UpdateEntry(const char* name, uint8_t same_corporation, const KV_OBJECT_ID& id, uint8_t present,
                   int32_t corporation);
  // Puts the buddies into the comm panel's list of that name, in place of its entries: shown
  // (status 0), in list order, then those kept aside.
  void CopyBuddiesTo(const char* list_name, ChatPanel* panel) const;

  void RequestPlayers(int32_t direction);
  void AddBuddy();
  void RemoveBuddy();

  UI_MemberList* GetList() const { return buddies_; }
  UI_MemberList* GetResults() const { return results_; }
  BitmapButton* GetButton(intptr_t command) const;
  KorvanGuiButton* GetSearchField() const { return search_field_; }
  const std::string& GetStatusTexts() const { return status_texts_; }

 private:
  void Status(const std::string& text);

  std::unique_ptr<CRendererPixelMap> buttons_art_;
  std::unique_ptr<CRendererPixelMap> arrows_art_;
  std::unique_ptr<CRendererPixelMap> input_art_;
  GUI_STYLE status_style_;
  int32_t page_ = 0;
  char search_text_[comm_dialog::FieldBuffer(kSearchCharacters)] = {};
  BitmapButton* buttons_[kNext + 1] = {};
  KorvanGuiButton* search_field_ = nullptr;
  UI_ScrollList* results_scroll_ = nullptr;
  UI_ScrollList* buddies_scroll_ = nullptr;
  BuddyList* results_ = nullptr;
  BuddyList* buddies_ = nullptr;
  LIST_WIDGET* status_line_ = nullptr;
  // Buddies of the comm panel that did not fit into the list's rows.
  std::vector<UI_MemberList::ROW> aside_;
  std::string status_texts_;
  comm_dialog::GamePlayWatch game_play_watch_;
};
