// The game-play state's message window: game messages, chat lines, presence notices, the
// teleport-lock notice and the HUD's unit switches.
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/list_widget.h"
#include "gui/widget.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/gameplay/hud/teleport_window.h"
#include "korvan_client/tutorial/tutorial.h"
#include "korvan_shared/avatar.h"
#include "shared_kernel/kernel_debug_stream.h"
#include "shared_kernel/named_object_registry.h"

namespace {

const char* const kMessageColours[] = {"80b780", "ffff00", "ef8f4f"};

// The colour of a chat line's code, and whether the line clicks.
const char* ChatColour(uint8_t code) {
  switch (code) {
    case 1: return "9d0f0f";
    case 2: return "e6b711";
    case 3: return "2e9c00";
    case 4: return "2d6b85";
    case 7: return "c800c8";
    case 8: return "ffffff";
    default: return "80b780";
  }
}

void Append(LIST_WIDGET* window, const std::string& text, bool allow_colour = true) {
  window->AppendMarkup(text.c_str(), -1, allow_colour);
}

// A name from the servers shown as text: the characters that would open a tag or an entity
// become entities.
std::string AsText(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c) {
    switch (*c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += *c;
    }
  }
  return out;
}

void PlayEffect(int effect) {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(effect);
}

}  // namespace

void GamePlayState::PrintMessage(const char* text, int colour_index) {
  if (!text || !*text) return;
  LIST_WIDGET* window = GetMessageWindow();
  if (!window) return;
  const unsigned index = static_cast<uint8_t>(colour_index);
  char colour[64];
  std::snprintf(colour, sizeof colour, "<font color =#%s>", kMessageColours[index < 3 ? index : 0]);
  Append(window, colour);
  PlayEffect(72);
  Append(window, " <b>");
  const size_t length = std::strlen(text);
  if (text[length - 1] == '\n') {
    window->AppendMarkup(text, static_cast<int32_t>(length - 1), true);
    Append(window, "</b>\n");
  } else {
    // A text without its own line end still ends its line: the next message starts on a new one.
    Append(window, text);
    Append(window, "</b>\n");
  }
}

void GamePlayState::PrintBoldText(const char* text) {
  LIST_WIDGET* window = GetMessageWindow();
  if (!window || !text) return;
  Append(window, "<font color=#ffffff><b>");
  PlayEffect(72);
  Append(window, text);
  Append(window, "</b>\n");
}

void GamePlayState::PrintChatLine(int colour_code, const char* sender, const char* text, uint8_t starred) {
  LIST_WIDGET* window = GetMessageWindow();
  if (!window) return;
  const uint8_t code = static_cast<uint8_t>(colour_code);
  Append(window, std::string("<font color =#") + ChatColour(code) + ">");
  if (code != 8) PlayEffect(72);
  if (sender && *sender)
    Append(window, std::string(starred ? "<b>*" : "<b>") + AsText(sender) + (starred ? "*:</b> " : ":</b> "));
  Append(window, text ? text : "", false);
  Append(window, "\n");
}

void GamePlayState::PrintPresenceNotice(const char* name, const char* text) {
  LIST_WIDGET* window = GetMessageWindow();
  if (!window) return;
  Append(window, "<font color=#ffffff> <b> -> ");
  Append(window, AsText(name));
  Append(window, text ? text : "");
  Append(window, "</b> ");
  Append(window, "\n");
}

void GamePlayState::OnLocalPlayerKilled() {
  // The trade window goes with the player, and the trade ends at the server as CANCEL ends it.
  QuitTradeSession();
  RefreshPointerCursor();
}

void GamePlayState::OnTeleportLock(uint8_t emergency) {
  const char* voice = emergency ? "Comp_29" : "Comp_23";
  const char* message = emergency ? "Emergency recovery systems activated.\n" : "Teleport lock established.\n";
  if (GlobalSoundManager) GlobalSoundManager->PlayVoiceOver(voice, 127);
  PrintGameMessage(message, 1);
  // The trade and the sale belong to the region being left: they end here (the trade at that
  // region's server, as CANCEL ends it), and nothing of them reaches the next region's server.
  // Their windows hand back what was offered as they go, which selects it; they go now, while it
  // is still this region's, so that the selection cleared below keeps nothing of it for the next
  // region.
  QuitTradeSession();
  CloseMarketSession();
  // So does the camp profile editor: the camp it renames (message 87) is the current one, which
  // would be the camp of the arrival, given the texts of this one.
  CloseCampProfileEditor();
  GuiDeletePending();
  // So does the item readied for deployment: the slot lets it go, as on entering the nerve center,
  // and the pointer leaves its deployment look.
  if (control_panel) control_panel->ClearReadyItem();
  if (hud_window) hud_window->Repaint();
  if (current_view_mode != kViewFirstPerson && mode_panel) mode_panel->SetMode(kViewFirstPerson);
  // The status window covers the lists: their menus and pop-ups go.
  if (control_panel) control_panel->CloseMenus();
  // Only the newest status window is kept.
  delete status_window;
  status_window = nullptr;
  if (hud_window) {
    status_window = new TeleportStatusWindow(hud_window, gameplay_layout::kStatusWindow, emergency != 0, 0, 0);
    // It lies under the dialogs and panels the frame paints over it, and takes the clicks only
    // where it shows.
    StackInPaintOrder();
  }
  if (GlobalSoundManager) {
    GlobalSoundManager->StopWind();
    GlobalSoundManager->PauseMusic();
    GlobalSoundManager->StopVoiceOver();
  }
  SIMULATION::ClearSelection();
  SIMULATION::camera_pitch = 0.0;
  auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  if (player && !player->_newbie && tutorial) {
    tutorial->Stop();
    tutorial.reset();
  }
}

void GamePlayState::ReleasePanelReferences() {
  if (comm_panel) comm_panel->ClearPlayerPanel();
}

void GamePlayState::SetShowAllyUnits(uint8_t on) {
  show_ally_units = on != 0;
  if (comm_panel) comm_panel->SetUnitButtons(show_ally_units, show_enemy_units);
}

void GamePlayState::SetShowEnemyUnits(uint8_t on) {
  show_enemy_units = on != 0;
  if (comm_panel) comm_panel->SetUnitButtons(show_ally_units, show_enemy_units);
}

