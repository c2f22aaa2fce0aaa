#pragma once
// MdnWindow: the mutual-defence-network window in the game-play state's dialog slot 1. The player
// searches and pages the MDNs by name, asks to join one, creates one, leaves his own and, with a
// privileged rank, accepts or rejects players who ask to join, promotes members and ejects them.
// Every action is a request to the manager; its reply, handed over by the game-play state while
// the window is open, is shown as one green line of the status line.
//
// The member list is a copy of the comm panel's "MDN Members" (filled by the panel when the
// window opens and when a member list arrives); the window changes it only after its own
// requests succeed. The buttons' enabled states follow the player's own rank on every repaint.
#include <cstdint>
#include <memory>
#include <string>

#include "gui/framed_dialog.h"
#include "gui/gui_style.h"
#include "korvan_client/comm/comm_dialog_parts.h"
#include "korvan_datatype/object_id.h"

class BitmapButton;
class CRendererPixelMap;
class KorvanGuiButton;
class LIST_WIDGET;
class PACKET;
class UI_MemberList;
class UI_ScrollList;

// What travels from the MDN window through the promotion dialog back to the window.
struct MdnPromotion {
  uint32_t cost = 0;
  std::string target_name;
  KV_OBJECT_ID own_id;
  std::string own_name;
  uint8_t own_rank = 0;
};

class MdnWindow : public FramedDialog {
 public:
  // The commands of the window's controls.
  enum : intptr_t {
    kClose = 0,
    kSearch = 1,
    kPrevious = 2,
    kNext = 3,
    kJoin = 4,
    kLeave = 5,
    kAccept = 6,
    kReject = 7,
    kPromote = 8,
    kEject = 9,
    kCreate = 10,
    kSearchField = 11,
    kNewNameField = 12,
    kMdnScroll = 13,
    kMdnList = 14,
    kMemberList = 15,
    kMemberScroll = 17,
  };
  // Paging directions of the list request.
  enum : int32_t { kFirstPage = 0, kPreviousPage = 1, kNextPage = 2 };
  static constexpr int32_t kNameCharacters = 21;
  // Rows of rank below this are members; an MDN holds at most kMaxMembers.
  static constexpr int32_t kFirstNonMember = 250;
  static constexpr int32_t kMaxMembers = 20;

  MdnWindow(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
            const char* background_name);
  ~MdnWindow() override;

  // The children's 'VAL0' and 'VCHG'; other events go to the widget base.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  // The buttons' states, then the background and the children.
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The enabled states of the buttons by the player's own rank.
  void UpdateButtonStates();

  // From the comm panel: empties the member list; adds a member row (none of a name already
  // there).
  void Forward();
  void FillRow(const char* name, uint8_t rank, const KV_OBJECT_ID& id, uint8_t flag, int32_t corporation);

  // Manager replies: 144 and 138 (the MDN list), 131, 132, 150, 133, 134, 136 and 135.
  virtual void OnMdnList(PACKET& packet);
  virtual void OnCreateResult(PACKET& packet);
  virtual void OnJoinResult(PACKET& packet);
  virtual void OnLeaveResult(PACKET& packet);
  virtual void OnAcceptResult(PACKET& packet);
  virtual void OnRejectResult(PACKET& packet);
  virtual void OnPromoteResult(PACKET& packet);
  virtual void OnEjectResult(PACKET& packet);
  // Manager message 136, after the player confirmed the promotion.
  virtual void RequestPromote(const MdnPromotion& promotion);

  // The requests of the buttons.
  void RequestMdnList(int32_t direction);
  void RequestCreate();
  void RequestJoin();
  void RequestLeave();
  void RequestAccept();
  void RequestReject();
  void PromoteSelected();
  void RequestEject();
  // The MDN name from the comm panel ("No MDN" without one), centred in the name label.
  void RefreshMdnName();

  UI_MemberList* GetMdnList() const { return mdn_list_; }
  UI_MemberList* GetMemberList() const { return member_list_; }
  BitmapButton* GetButton(intptr_t command) const;
  KorvanGuiButton* GetSearchField() const { return search_field_; }
  KorvanGuiButton* GetNewNameField() const { return new_name_field_; }
  const std::string& GetMdnName() const { return mdn_name_; }
  const std::string& GetNameLabelText() const { return label_text_; }
  LIST_WIDGET* GetNameLabel() const { return name_label_; }
  // Every status text in order, for the player and the tests.
  const std::string& GetStatusTexts() const { return status_texts_; }
  LIST_WIDGET* GetStatusLine() const { return status_line_; }
  int32_t GetPage() const { return page_; }

 private:
  void Status(const std::string& text);
  // The player's own row rank (0 without one) and the row's extra value.
  int32_t OwnRank() const;
  int32_t OwnExtra() const;
  // Reads a string reply and shows it.
  void ShowReplyText(PACKET& packet);
  void SetMdnNameEverywhere(const std::string& name);

  std::unique_ptr<CRendererPixelMap> arrows_art_;
  std::unique_ptr<CRendererPixelMap> buttons_art_;
  std::unique_ptr<CRendererPixelMap> input_art_;
  GUI_STYLE status_style_;
  GUI_STYLE list_style_;
  int32_t page_ = 0;
  char search_text_[comm_dialog::FieldBuffer(kNameCharacters)] = {};
  char new_name_[comm_dialog::FieldBuffer(kNameCharacters)] = {};
  std::string label_text_;
  std::string mdn_name_ = "No MDN";
  std::string status_texts_;
  BitmapButton* buttons_[11] = {};
  KorvanGuiButton* search_field_ = nullptr;
  KorvanGuiButton* new_name_field_ = nullptr;
  UI_ScrollList* mdn_scroll_ = nullptr;
  UI_ScrollList* member_scroll_ = nullptr;
  UI_MemberList* mdn_list_ = nullptr;
  UI_MemberList* member_list_ = nullptr;
  LIST_WIDGET* status_line_ = nullptr;
  LIST_WIDGET* name_label_ = nullptr;
  comm_dialog::GamePlayWatch game_play_watch_;
};
