#pragma once
// The modal choice of one entry of a list, as a small dialog: the list box above, OK and Cancel
// below, laid out in the units of the classic 8-point dialog font (a unit is 1.5 pixels across and
// 1.625 down). This class holds the layout, the selection and the answers to clicks and keys and
// paints the dialog into a surface; the SDL window that shows it is show_choice_window.
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/message_box.h"
#include "platform/surface.h"

namespace platform {

class ChoiceDialog {
 public:
  enum class Key { Up, Down, Home, End, PageUp, PageDown, Ok, Cancel };

  explicit ChoiceDialog(const ChoiceRequest& request, int row_height);

  int width() const { return width_; }
  int height() const { return height_; }
  // The list box (its border included), the two buttons and an entry's row; a row scrolled out of
  // the list is empty.
  Rect list() const { return list_; }
  Rect ok_button() const { return ok_; }
  Rect cancel_button() const { return cancel_; }
  Rect row(int index) const;
  int selected() const { return selected_; }
  int top() const { return top_; }
  int visible_rows() const;

  // Whether a button (or the window's close) has ended the dialog, and its answer: the entry
  // selected for OK, -1 for Cancel.
  bool done() const { return done_; }
  int result() const { return result_; }

  // A left click at a point of the dialog: a row selects its entry, a button ends the dialog.
  void Click(int x, int y);
  // A key: the arrows, Home, End and the page keys move the selection; Ok is Return, Cancel is
  // Escape.
  void Press(Key key);
  // The mouse wheel: rows up (negative) or down.
  void Scroll(int rows);
  // The window's close button: Cancel.
  void Close();

  // Draws the whole dialog; without a font the texts are left out.
  void Paint(Surface& surface, const Font* font) const;

 private:
  void Select(int index);
  void Finish(int result);
  Rect Inner() const;  // the list's rows area, inside its border and beside its scroll bar
  bool HasScrollBar() const;

  std::vector<std::string> entries_;
  int row_height_;
  int width_, height_;
  Rect list_, ok_, cancel_;
  int selected_ = -1;
  int top_ = 0;
  bool done_ = false;
  int result_ = -1;
};

// What show_choice answers when the choice could not be shown to anyone.
constexpr int kChoiceNotShown = -2;
// What show_choice answers when the terminal asked the program to end (SIGINT, SIGTERM) while the
// dialog waited.
constexpr int kChoiceInterrupted = -3;

// Shows the dialog in a window of its own on the window system and waits for the answer: the
// entry chosen, -1 for Cancel, kChoiceNotShown when no window can be opened, kChoiceInterrupted
// when a signal from the terminal came first.
int show_choice_window(const ChoiceRequest& request);

}  // namespace platform
