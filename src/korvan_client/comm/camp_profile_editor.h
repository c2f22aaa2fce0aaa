#pragma once
// CampProfileEditor: the dialog in the game-play state's dialog slot 3 in which the player
// renames the camp he stands in, changes its quote (both to the manager, message 87), changes his
// signature (region message 151) and makes the camp his home region (region message 162, after
// the local checks). Nothing is read back: every step reports itself in the green status line.
// Without a current region or local player the steps that need them report nothing and send
// nothing; so do the camp's steps (its name, quote and home region) once the current region is
// no longer the camp the editor was opened in, since message 87 names no camp.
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
class KV_AVATAR;
class KV_REGION;

class CampProfileEditor : public FramedDialog {
 public:
  enum : intptr_t { kClose = 0, kApply = 1, kHomeRegion = 2, kNameField = 3, kQuoteField = 4, kSignatureField = 5 };
  static constexpr int32_t kNameCharacters = 21;
  static constexpr int32_t kQuoteCharacters = 99;
  static constexpr int32_t kSignatureCharacters = 21;

  // The name and quote fields are read-only unless the player runs the camp.
  CampProfileEditor(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                    intptr_t value, const char* background_name);
  ~CampProfileEditor() override;

  // Each given text replaces its field's text (cut to the field); none leaves it.
  void SetTexts(const char* camp_name, const char* signature, const char* quote);
  std::string CampName() const;
  std::string Signature() const;
  std::string Quote() const;

  int32_t HandleEvent(WIDGET_EVENT* event) override;
  // The background, the children, then the caption "Region #n" (with " (Your Home Region)").
  void Draw(DRAW_PORT* port, RECT rect) override;
  std::string Caption() const;

  void ApplyCampQuote();
  void ApplyCampName();
  void ApplySignature();
  void SetHomeRegion();

  BitmapButton* CloseButton() const { return close_button_; }
  BitmapButton* ApplyButton() const { return apply_button_; }
  BitmapButton* HomeRegionButton() const { return home_button_; }
  KorvanGuiButton* NameField() const { return name_field_; }
  KorvanGuiButton* QuoteField() const { return quote_field_; }
  KorvanGuiButton* SignatureField() const { return signature_field_; }
  const std::string& GetStatusTexts() const { return status_texts_; }
  LIST_WIDGET* GetStatusLine() const { return status_line_; }
  uint32_t RegionNumber() const { return region_number_; }

 private:
  void Status(const std::string& text);
  // The current region while it is the camp the editor was opened in; none otherwise.
  KV_REGION* OpenedCamp() const;
  // The local player while he is the one the editor was opened for (its signature field holds his
  // signature); none otherwise.
  KV_AVATAR* OpenedFor() const;

  std::unique_ptr<CRendererPixelMap> buttons_art_;
  std::unique_ptr<CRendererPixelMap> name_art_;
  std::unique_ptr<CRendererPixelMap> text_art_;
  std::unique_ptr<CRendererPixelMap> home_art_;
  GUI_STYLE status_style_;
  uint32_t region_number_ = 0;
  KV_OBJECT_ID camp_;
  KV_OBJECT_ID player_;
  char camp_name_[comm_dialog::FieldBuffer(kNameCharacters)] = {};
  char camp_quote_[comm_dialog::FieldBuffer(kQuoteCharacters)] = {};
  char signature_[comm_dialog::FieldBuffer(kSignatureCharacters)] = {};
  BitmapButton* close_button_ = nullptr;
  BitmapButton* apply_button_ = nullptr;
  BitmapButton* home_button_ = nullptr;
  KorvanGuiButton* name_field_ = nullptr;
  KorvanGuiButton* quote_field_ = nullptr;
  KorvanGuiButton* signature_field_ = nullptr;
  LIST_WIDGET* status_line_ = nullptr;
  std::string status_texts_;
  comm_dialog::GamePlayWatch game_play_watch_;
};
