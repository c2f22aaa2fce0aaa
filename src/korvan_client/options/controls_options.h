#pragma once
// The controls page: the mouse sensitivity, the inverted mouse and the key bindings. The page edits
// the key map "temporary", a copy of the player's "custom" made when the page is built; accept
// copies it back into "custom" and writes the user's key and message binding files, cancel copies
// "custom" over it again, restore defaults replaces "custom" by "default" at once.
#include "gui/geometry.h"
#include "korvan_client/options/settings_page.h"

class KEY_BINDING_EDITOR;
class OPTION_CHECK_BUTTON;
class UI_ScrollList;

class CONTROLS_OPTIONS : public SETTINGS_PAGE {
 public:
  CONTROLS_OPTIONS(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                   EVENT_HANDLER* listener, int id);
  ~CONTROLS_OPTIONS() override;

  void OnEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void LoadUserSettings() override;
  void LoadDefaults() override;
  void SaveSettings() override;

  KEY_BINDING_EDITOR* GetEditor() const { return editor_; }
  UI_ScrollList* GetListBar() const { return list_bar_; }
  UI_ScrollList* GetSensitivitySlider() const { return sensitivity_; }
  OPTION_CHECK_BUTTON* GetInverseMouse() const { return inverse_; }
  int GetRowCount() const { return rows_; }
  signed char GetMouseSign() const { return mouse_sign_; }

 private:
  KEY_BINDING_EDITOR* editor_ = nullptr;
  UI_ScrollList* list_bar_ = nullptr;
  UI_ScrollList* sensitivity_ = nullptr;
  OPTION_CHECK_BUTTON* inverse_ = nullptr;
  signed char mouse_sign_ = 1;
  RECT list_rect_;
  int rows_ = 0;
};
