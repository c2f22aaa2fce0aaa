#pragma once
// CampProfileEditor: the editor of the camp's name, the player's signature and the camp's quote,
// in the game-play state's dialog slot 3. What is here so far keeps the three texts it is given;
// its text fields and its save are still to come.
#include <string>

#include "gui/framed_dialog.h"

class CampProfileEditor : public FramedDialog {
 public:
  CampProfileEditor(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                    intptr_t value, const char* background_name)
      : FramedDialog(owner, draw_port, frame, listener, value, background_name) {}

  void SetTexts(const std::string& camp_name, const std::string& signature, const std::string& quote) {
    camp_name_ = camp_name;
    signature_ = signature;
    quote_ = quote;
  }
  const std::string& CampName() const { return camp_name_; }
  const std::string& Signature() const { return signature_; }
  const std::string& Quote() const { return quote_; }

 private:
  std::string camp_name_;
  std::string signature_;
  std::string quote_;
};
