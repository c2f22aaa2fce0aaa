/*
 * Edits the current camp's name and quote and the player's signature, and makes the camp his home.
 * The constructor remembers which camp and player it was opened for; the apply steps look both up
 * again through OpenedCamp and OpenedFor and do nothing if they no longer match. A change is
 * written to the local object first and then sent, camp texts to the manager, signature and home
 * to the region server. SetTexts fills the fields from outside, and Draw adds a caption worked out
 * afresh each time.
 */
#include "korvan_client/comm/camp_profile_editor.h"

#include <cstdio>

#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/list_widget.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"

namespace {

using namespace comm_dialog;

constexpr RECT kCampProfileEditorCloseRect{247, 168, 42, 22};
constexpr RECT kApplyRect{250, 138, 42, 22};
constexpr RECT kHomeRect{237, 16, 60, 38};
constexpr RECT kNameRect{23, 55, 108, 14};
constexpr RECT kQuoteRect{23, 95, 204, 14};
constexpr RECT kSignatureRect{23, 139, 204, 14};
// The status line: two lines of its letters, so that each reason shows whole ("This is already
// your home region." takes two).
constexpr POINT kCampProfileEditorStatusPlace{26, 171};
constexpr int32_t kCampProfileEditorStatusWidth = 150;
constexpr POINT kCaptionPlace{26, 30};
// Camps of the common areas: a tagged id or a number above this.
constexpr uint32_t kLastOwnedCamp = 999'999;

void PutId(PACKET& packet, const KV_OBJECT_ID& id) { packet.PutObjectId(static_cast<uint16_t>(id.word), id.number); }

void Send(REF_HANDLE<SECURE_CONNECTION>& link, REF_HANDLE<PACKET>& packet) {
  // Without a link the packet is dropped, though the caller's local change stays.
  if (!link) return;
  packet->FinishMessage();
  link->Send(packet);
}

// The message carries name and quote together, so a caller changing one must also pass the current
// value of the other.
void SendCampProfile(const std::string& name, const std::string& quote) {
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_REGION_NAME).PutString(name).PutString(quote);
  Send(SIMULATION::manager, packet);
}

}  // namespace

CampProfileEditor::CampProfileEditor(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
                                     EVENT_HANDLER* listener, intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name),
      status_style_(kFieldText, kFieldText, 0, 0) {
  buttons_art_.reset(LoadInterfaceArt("art\\tradeUI\\trade_buttons.bmp", true));
  home_art_.reset(LoadInterfaceArt("art\\homeregion.bmp", true));
  name_art_.reset(LoadInterfaceArt("art\\comm_input.bmp", false));
  text_art_.reset(LoadInterfaceArt("art\\camp_input.bmp", false));
  PIXEL_MAP* buttons = buttons_art_.get();
  close_button_ = Button(this, kCampProfileEditorCloseRect, buttons, POINT{0, 22}, POINT{0, 66}, POINT{0, 110}, POINT{0, 22}, nullptr,
                         this, kClose);
  apply_button_ = Button(this, kApplyRect, buttons, POINT{44, 0}, POINT{44, 44}, POINT{44, 88}, POINT{44, 0}, nullptr,
                         this, kApply);
  home_button_ = Button(this, kHomeRect, home_art_.get(), POINT{0, 0}, POINT{0, 38}, POINT{0, 76}, POINT{0, 0},
                        nullptr, this, kHomeRegion);
  name_field_ =
      TextField(this, kNameRect, camp_name_, kNameCharacters, name_art_.get(), this, kNameField);
  quote_field_ =
      TextField(this, kQuoteRect, camp_quote_, kQuoteCharacters, text_art_.get(), this, kQuoteField);
  signature_field_ = TextField(this, kSignatureRect, signature_, kSignatureCharacters, text_art_.get(),
                               this, kSignatureField);
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  const KV_OBJECT_ID player = SIMULATION::local_player ? SIMULATION::local_player.GetId() : KV_OBJECT_ID();
  // Only the camp's owner may type in the name and quote fields. The signature belongs to the
  // player, so its field stays open in any camp.
  if (!region || !(region->owner_id == player)) {
    name_field_->SetReadOnly(true);
    quote_field_->SetReadOnly(true);
  }
  status_line_ = StatusLine(this, &status_style_,
                            RECT{kCampProfileEditorStatusPlace.x, kCampProfileEditorStatusPlace.y,
                                 kCampProfileEditorStatusWidth, StatusLinesHeight(2)});
  // Registers this dialog for the record at the region's location; the destructor has to withdraw
  // it with ForgetView.
  if (region) WORLD_DATA::NotifyRecord(region->location, this);
  region_number_ = region ? region->GetId().number : 0;
  // Kept to recognise the camp and player later. Without a region or avatar they stay at their
  // defaults, and OpenedFor refuses an empty player id.
  if (region) camp_ = region->GetId();
  if (KV_AVATAR* avatar = SIMULATION::LocalAvatar()) player_ = avatar->GetId();
  InvalidateSelf();
  game_play_watch_.Announce();
}

CampProfileEditor::~CampProfileEditor() {
  // The world data's notifier must not keep a dialog that is gone as its target.
  WORLD_DATA::ForgetView(this);
  while (WIDGET* child = FrontChild()) delete child;
}

void CampProfileEditor::SetTexts(const char* camp_name, const char* signature, const char* quote) {
  // A null text leaves its field as it is; a longer one is cut to the field's character limit
  // before it is set.
  auto put = [](KorvanGuiButton* field, const char* text, int32_t characters) {
    if (text) field->SetText(std::string(text).substr(0, static_cast<size_t>(characters)).c_str(), -1);
  };
  put(name_field_, camp_name, kNameCharacters);
  put(signature_field_, signature, kSignatureCharacters);
  put(quote_field_, quote, kQuoteCharacters);
}

std::string CampProfileEditor::CampName() const { return camp_name_; }
std::string CampProfileEditor::Signature() const { return signature_; }
std::string CampProfileEditor::Quote() const { return camp_quote_; }

void CampProfileEditor::Status(const std::string& text) {
  status_texts_ += text;
  AppendStatus(status_line_, text);
}

int32_t CampProfileEditor::HandleEvent(WIDGET_EVENT* event) {
  if (!event || event->code != kEventVAL0 || !event->source) return FramedDialog::HandleEvent(event);
  switch (event->source->GetValue()) {
    case kClose:
      Click();
      if (GAME_SCREEN* game = GameScreen()) game->CloseCampProfileEditor();
      break;
    case kApply:
      Click();
      // The quote goes first, sent with the camp's old name. ApplyCampName then sends the new name
      // with the signature just set on the region, so the second message carries both edits.
      // Changing "Alpha" to "Beta" and the quote to "Hi" sends "Alpha", "Hi" and then "Beta",
      // "Hi".
      ApplyCampQuote();
      ApplyCampName();
      ApplySignature();
      Status("Done.\n");
      // Closing comes last, and no member of the dialog is touched after it.
      if (GAME_SCREEN* game = GameScreen()) game->CloseCampProfileEditor();
      break;
    case kHomeRegion:
      Click();
      SetHomeRegion();
      break;
    default:
      break;
  }
  return 0;
}

// Answers null once the player is in another region, so texts typed for one camp are never applied
// to the next.
KV_REGION* CampProfileEditor::OpenedCamp() const {
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  return region && region->GetId() == camp_ ? region : nullptr;
}

KV_AVATAR* CampProfileEditor::OpenedFor() const {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  return player && !player_.IsEmpty() && player->GetId() == player_ ? player : nullptr;
}

void CampProfileEditor::ApplyCampQuote() {
  KV_REGION* region = OpenedCamp();
  if (!region) return;
  const std::string quote = camp_quote_;
  region->SetSignature(quote);
  SendCampProfile(region->name, quote);
  Status("Changed camp quote.\n");
}

void CampProfileEditor::ApplyCampName() {
  KV_REGION* region = OpenedCamp();
  if (!region) return;
  const std::string name = camp_name_;
  region->SetName(name);
  SendCampProfile(name, region->signature);
  // The name is the player's text: shown as text.
  Status("Renamed camp to " + AsMessageText(name) + ".\n");
}

void CampProfileEditor::ApplySignature() {
  // An editor opened without the player has no signature of his in its field: sending its empty
  // field would wipe the one his next arrival gives him.
  KV_AVATAR* player = OpenedFor();
  if (!player) return;
  player->_extra_text = signature_;
  // The avatar is updated and marked before sending, and the packet takes its text from the avatar
  // rather than from the field.
  player->MarkChanged();
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_PLAYER_SIGNATURE).PutString(player->_extra_text);
  Send(SIMULATION::regionserver, packet);
  Status("Changed player signature.\n");
}

void CampProfileEditor::SetHomeRegion() {
  KV_REGION* region = OpenedCamp();
  KV_AVATAR* player = OpenedFor();
  if (!region || !player) return;
  const KV_OBJECT_ID here = region->GetId();
  // Both sides must agree before this counts as done. If the player names this camp but the camp
  // names another home owner, the checks go on and the pair can be set again.
  const KV_OBJECT_ID self = player->GetId();
  if (player->_home_region == here && region->home_owner_id == self)
    return Status("This is already your home region.\n");
  // Number 999,999 with tag 0 passes; 1,000,000, or any number with a tag, is refused.
  if (here.GetTag() != 0 || here.number > kLastOwnedCamp) return Status("Error - in a common area!\n");
  if (region->corporation != player->_Corporation) return Status("Error - wrong corporation!\n");
  if (player->_newbie == 1) return Status("Error - you are a newbie.\n");
  if (!(region->owner_id == self)) return Status("Error - don't own this region.\n");
  // The number and tag of the camp; the type bits of the old home id stay.
  player->_home_region.number = here.number;
  // The mask clears the low four bits and the camp's tag takes their place. The common-area test
  // above let only tag 0 through, so an old word of 0x23 becomes 0x20.
  player->_home_region.word = (player->_home_region.word & ~0xFu) | here.GetTag();
  region->home_owner_id = self;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_SET_HOME_REGION);
  // The merged home id is sent, not the region's own id, so the server receives the same type bits
  // the avatar now holds.
  PutId(*packet, player->_home_region);
  PutId(*packet, self);
  Send(SIMULATION::regionserver, packet);
  Status("Changed your home region.\n");
}

std::string CampProfileEditor::Caption() const {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  // Number and tag are compared, not the type bits, which may differ from the region's. The camp
  // number is the one from opening, while the home is read live, so the caption changes after
  // SetHomeRegion succeeds.
  const bool home = player && player->_home_region.number == region_number_ && player->_home_region.GetTag() == 0;
  // The longest caption is 8 characters, up to 11 for a signed number and 19 for the suffix: 38,
  // well within the buffer.
  char text[64];
  std::snprintf(text, sizeof text, home ? "Region #%d (Your Home Region)" : "Region #%d",
                static_cast<int32_t>(region_number_));
  return text;
}

void CampProfileEditor::Draw(DRAW_PORT* port, RECT rect) {
  // The frame is drawn first so that the caption lies on top of it.
  FramedDialog::Draw(port, rect);
  DRAW_PORT* canvas = GetCanvas();
  if (!canvas) return;
  const std::string caption = Caption();
  canvas->SetFont(GuiFont());
  canvas->SetForeColor(kFieldText);
  canvas->SetTransferMode(kTransferKeyed);
  canvas->MoveTo(kCaptionPlace.x, kCaptionPlace.y);
  canvas->DrawString(caption.c_str(), -1);
}
