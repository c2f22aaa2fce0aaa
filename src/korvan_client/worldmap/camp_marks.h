#pragma once
// CampMarksList: the player's marked camps in the world map window. A row per camp (at most one
// per region, the newest at the top), an add and a remove button and a scroll bar; clicking a row
// shows its camp on the map. The marks are written to the player's camp-marks script when the
// list goes and read back through "add_campmark" when the game-play screen starts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/container_widget.h"
#include "korvan_client/ui/listener_face.h"

class BitmapButton;
class CRendererPixelMap;
class SCROLL_BAR;
class WorldView;

class CampMarkRow : public WIDGET {
 public:
  static constexpr int32_t kHeight = 12;
  static constexpr size_t kMaxName = 17;
  CampMarkRow(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, int32_t camp, int32_t region,
              const char* name, int32_t corporation);
  // Reports the click to the list with 'scmk', the row as source and value.
  void OnLBTD(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  int32_t camp;
  int32_t region;
  std::string name;  // at most kMaxName characters
  int32_t corporation;
};

// The text colours of a row by corporation: normal and selected.
uint32_t CampMarkColour(int32_t corporation, bool selected);

// The camp-marks script of a user: "../" + the user name + "marks.tcl", the name kept to letters,
// digits, '_' and '-' (any other character becomes '_'), so that it names a file of the parent
// folder and nothing else.
std::string CampMarksFileName(const std::string& user_name);
// One line of the script; the name is one Tcl word, in printable ASCII, whatever bytes it holds.
std::string CampMarkLine(int32_t camp, int32_t region, const std::string& name, int32_t corporation);

class CampMarksList : public CONTAINER_WIDGET {
 public:
  static constexpr uint32_t kEventSelectMark = GuiFourCC("scmk");
  enum : intptr_t { kAddButton = 12, kRemoveButton = 13, kScrollBar = 14 };

  // owner: the world map window, also the listener.
  CampMarksList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // Saves the marks, then releases the shared art.
  ~CampMarksList() override;

  // A new mark at the top, or at the bottom with `below` (a mark read back from the script, so
  // that the marks come back in the order they were left); nothing when the region is marked
  // already.
  void Add(int32_t camp, int32_t region, const char* name, int32_t corporation, bool below = false);
  // Writes the script for the current user name; a file that cannot be opened is skipped.
  void Save();
  void SaveTo(const std::string& file_name);
  void SetFrame(const RECT& rect) override;
  void SetAddEnabled(bool enabled);
  void Draw(DRAW_PORT* port, RECT rect) override;

  int32_t OnListenerEvent(WIDGET_EVENT* event);
  EVENT_HANDLER* ListenerFace() { return &listener_face_; }

  // The rows from the top.
  std::vector<CampMarkRow*> Rows() const;
  CampMarkRow* GetSelected() const { return selected_; }
  BitmapButton* GetAddButton() const { return add_; }
  BitmapButton* GetRemoveButton() const { return remove_; }
  // The rows' content, moved within the fixed view of the rows' area.
  CONTAINER_WIDGET* GetContent() const { return content_; }
  CLIP_CONTAINER* GetViewport() const { return viewport_; }
  SCROLL_BAR* GetScrollBar() const { return scroll_bar_; }

 private:
  WorldView* View() const;
  void Layout();
  void PlaceChildren();
  void OnRowClicked(CampMarkRow* row);

  LISTENER_FACE<CampMarksList> listener_face_{this};
  std::unique_ptr<CRendererPixelMap> art_;
  BitmapButton* add_ = nullptr;
  BitmapButton* remove_ = nullptr;
  CLIP_CONTAINER* viewport_ = nullptr;
  CONTAINER_WIDGET* content_ = nullptr;
  SCROLL_BAR* scroll_bar_ = nullptr;
  CampMarkRow* selected_ = nullptr;
};
