/*
 * Ends the current view, chooses the help page, returns to the loading splash and prints game
 * messages. The last three find their screen by name in the object registry and do nothing when it
 * is not there.
 */
#include "korvan_client/screens.h"

#include <cstring>

#include "korvan_client/sound_manager.h"
#include "korvan_scene/display.h"
#include "shared_kernel/named_object_registry.h"

FirstPersonView::~FirstPersonView() {
  // The view must leave and unload while the handle still holds it, so the resets come last.
  if (current_) {
    current_->Leave();
    current_->Unload();
  }
  pending_.Reset();
  current_.Reset();
}

std::string inventory_url_path = "file://html/inventory";

void NC_HelpView::Browse(const char* url) {
  if (auto* view = dynamic_cast<NC_HelpView*>(NAMED_OBJECT_REGISTRY::Find("NC_HelpView").Get()))
    view->page = url ? url : "";
}

void SplashReturnListener::OnEvent(uint32_t code, uint32_t flags) {
  constexpr uint32_t kConfirm = ('e' << 24) | ('r' << 16) | ('r' << 8) | 'O';
  // Both bits are needed: flags 10 passes, 8 alone does not.
  if (code != kConfirm || (flags & 8) == 0 || (flags & 2) == 0) return;
  REF_HANDLE<STATE> splash(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get()));
  if (splash && STATE::Manager()) STATE::Manager()->SetNext(splash);
}

void PrintGameMessage(const char* text, int colour) {
  if (!text || !*text) return;
  auto* game = dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  if (!game) return;
  static const char* kColours[] = {"80b780", "ffff00", "ef8f4f"};
  // A colour outside 0 to 2, such as 7, falls back to index 0.
  const char* c = kColours[(colour >= 0 && colour <= 2) ? colour : 0];
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(72);  // the message click
  std::string body = text;
  // The early return for empty text makes back() valid here.
  const bool line_end = body.back() == '\n';
  if (line_end) body.pop_back();
  game->message_window.push_back(std::string("<font color =#") + c + "> <b>" + body + (line_end ? "</b>\n" : "</b>"));
}
