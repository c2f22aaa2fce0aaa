#pragma once
// ChatRecipientList: one of the comm panel's named lists of players ("Entire Camp", "MDN Members",
// "Buddy List", "UN Support", "Recent List"), rows of 12 units in a scrolled container beside an
// art scroll bar. ChatRecipientEntry is one row: a player with his mute, selection and presence
// flags, his status (the MDN rank in "MDN Members", 0 elsewhere) and his corporation colour.
// The "Buddy List" is kept between sessions in the shout list file, a Tcl script of
// add_shoutlist_member lines that the game-play state runs when it builds the comm panel.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/container_widget.h"
#include "korvan_datatype/object_id.h"

class MdnWindow;
class UI_ScrollList;

class ChatRecipientEntry : public WIDGET {
 public:
  static constexpr int32_t kHeight = 12;
  static constexpr int32_t kMuteBoxWidth = 13;

  ChatRecipientEntry(CHILD_OWNER* container, const RECT& frame, const std::string& name, const KV_OBJECT_ID& id,
                     const std::string& text2, uint8_t status, bool muted, uint8_t same_corporation,
                     EVENT_HANDLER* listener, uint8_t present, int32_t corporation);

  // The mute box toggles the mute; elsewhere the row's selection follows the click (plain: this
  // present row alone, or none when it was selected; Control: this row toggled).
  void OnLBTD(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  const std::string& GetName() const { return name_; }
  const KV_OBJECT_ID& GetId() const { return id_; }
  const std::string& GetText2() const { return text2_; }
  uint8_t GetStatus() const { return status_; }
  bool IsMuted() const { return muted_; }
  uint8_t GetSameCorporation() const { return same_corporation_; }
  uint8_t IsPresent() const { return present_; }
  void SetPresent(bool present) { present_ = present ? 1 : 0; }
  bool IsChosen() const { return chosen_; }
  void SetChosen(bool chosen) { chosen_ = chosen; }
  int32_t GetCorporation() const { return corporation_; }
  // The name's colour: by corporation, grey for an absent player.
  uint32_t RowColour() const;

 private:
  uint8_t muted_;
  uint8_t same_corporation_;
  bool chosen_ = false;
  uint8_t present_;
  std::string name_;
  KV_OBJECT_ID id_;
  std::string text2_;
  uint8_t status_;
  int32_t corporation_;
};

class ChatRecipientList : public CLIP_CONTAINER {
 public:
  static constexpr uint8_t kMissingStatus = 128;
  static constexpr uint8_t kFirstNonMember = 250;
  static constexpr int32_t kScrollWidth = 9;

  struct SNAPSHOT {
    KV_OBJECT_ID id;
    std::string name;
    uint8_t status = 0;
    uint8_t present = 0;
  };

  // Holds the PDA art (its slider draws the scroll bar) while it lives.
  ChatRecipientList(CHILD_OWNER* panel, const RECT& frame, const char* name, uint8_t kind, EVENT_HANDLER* listener,
                    intptr_t command);
  ~ChatRecipientList() override;

  // Adds a row unless one of the same name exists; a row of status above 100 is kept hidden.
  // `ignored` is accepted and not used.
  ChatRecipientEntry* AddEntry(const char* name, const KV_OBJECT_ID& id, const char* text2, uint8_t status,
                               bool muted, int32_t ignored, uint8_t same_corporation, uint8_t present,
                               int32_t corporation);
  // Deletes every row, or those of one name.
  void Clear();
  void RemoveByName(const char* name);

  bool Contains(const KV_OBJECT_ID& id) const;
  // The status of the first row of the id; kMissingStatus without one.
  uint8_t GetStatus(const KV_OBJECT_ID& id) const;
  // The rows whose status is below 250, counted in a byte.
  uint8_t CountMembers() const;
  void SetPresent(const KV_OBJECT_ID& id, bool present);
  // "none", the one chosen row's name, or "multiple".
  std::string Summary() const;
  // The present rows first, then the others, each in list order.
  std::vector<SNAPSHOT> SnapshotByPresence() const;
  // Hands the rows to the MDN window, ordered by status, then by id (word, then number): the
  // window is cleared and takes one row each, with the local player's corporation.
  void CopyToMdnWindow(MdnWindow* window, int32_t corporation) const;
  // A chat line to this list's present players, or to the chosen present ones when any row is
  // chosen (the local player always among them), sent by the owning comm panel in its two parts.
  // Nothing without a local player or a panel. The group code is not used.
  void SendLine(const std::string& text, int32_t group);
  // Unchooses every present row and redraws.
  void UnchooseAll();
  // Stacks the visible rows, keeps the scroll offset within the rows and sets the bar's range.
  void Relayout();
  // The shout list script: the header with the log-in name, then one add_shoutlist_member line
  // per row, each name quoted as one Tcl word. False when the file could not be written.
  bool WriteShoutList(const char* path) const;
  // The same text, for the file.
  std::string ShoutListText(const char* user_name) const;

  // The scroll bar's position is the rows' offset.
  void DispatchEvent(WIDGET_EVENT* event) override;

  const std::string& GetName() const { return name_; }
  uint8_t GetKind() const { return kind_; }
  std::vector<ChatRecipientEntry*> Entries() const;
  UI_ScrollList* GetScrollBar() const { return scroll_; }
  CONTAINER_WIDGET* GetEntryContainer() const { return entries_; }

 private:
  UI_ScrollList* scroll_ = nullptr;
  CONTAINER_WIDGET* entries_ = nullptr;
  std::string name_;
  uint8_t kind_;
};
