#pragma once
// What the simulation asks of the rest of the client: the shell and its sound manager, the scene
// and display, the game-play screens, the communication screens and the options window. The
// simulation reaches each through one interface here and never includes those subsystems; each
// subsystem installs its implementation in SimulationHooks() when it starts. Until then the base implementations stand in: they do nothing and answer the neutral
// value (false, 0, none), so that the simulation runs headless and in tests.
//
// Every base operation reports itself to HOOK_NOTES::Note as one line ("PlayEffect 60"), which
// passes it to the stand-in watcher when one is set; a recording double overrides Note alone to see
// every call in order.
#include <cstdint>
#include <map>
#include <string>

#include "korvan_client/simulation/wire/packet_fields.h"
#include "shared_kernel/kernel_debug_stream.h"
#include "shared_kernel/vector4d.h"

class PACKET;
class KV_REFERENCE;
struct KV_OBJECT_ID;

class HOOK_NOTES {
 public:
  virtual ~HOOK_NOTES() = default;

  // Sees every call that a base operation answers, that is every call no subsystem implements
  // yet; null (the default) sees nothing. The check of the client's assembly sets it.
  using WATCHER = void (*)(const std::string& call);
  static inline WATCHER stand_in_watcher = nullptr;

 protected:
  virtual void Note(const std::string& call) {
    if (stand_in_watcher) stand_in_watcher(call);
  }
};

// The application shell and its sound manager.
class SHELL_HOOKS : public virtual HOOK_NOTES {
 public:
  // One progress line on the loading screen.
  virtual void ShowLoadingMessage(const std::string& text) { Note("ShowLoadingMessage " + text); }
  // Registers the per-pass handler that ends the program on the next pass.
  virtual void RequestQuit() { Note("RequestQuit"); }
  // A text that ends the run, shown where the player looks: on the loading screen while it is the
  // current screen, else in the global message box over the screen that is.
  virtual void ShowEndingMessage(const std::string& text) { Note("ShowEndingMessage " + text); }
  // The run failed (the manager refused the log-in, or named no server): the program ends with
  // status 1 once it ends, and the text goes to the terminal as one line.
  virtual void FailRun(const std::string& told) { Note("FailRun " + told); }
  // The result code's console text and voice line.
  virtual void PlayErrorCode(uint8_t code, int priority) {
    Note("PlayErrorCode " + std::to_string(code) + " " + std::to_string(priority));
  }
  virtual void PlayEffect(int effect) { Note("PlayEffect " + std::to_string(effect)); }
  virtual void PlayVoiceOver(const std::string& voice, int priority) {
    Note("PlayVoiceOver " + voice + " " + std::to_string(priority));
  }
  virtual void PlayMusicTrack(int track) { Note("PlayMusicTrack " + std::to_string(track)); }
  virtual void ResumeMusic() { Note("ResumeMusic"); }
  virtual void PauseMusic() { Note("PauseMusic"); }
  virtual void StopWind() { Note("StopWind"); }
  // The wind again, endlessly, on arrival in a region.
  virtual void StartWind() { Note("StartWind"); }
};

// The scene, the display and the effects.
class SCENE_HOOKS : public virtual HOOK_NOTES {
 public:
  // Empties the scene's actors and tracking records, the terrain actor included.
  virtual void ClearScene() { Note("ClearScene"); }
  // The renderer's managed textures leave video memory (those of a region left with them).
  virtual void ResetTextureManagement() { Note("ResetTextureManagement"); }
  // Generates the region's terrain; false on failure.
  virtual bool LoadTerrain(uint32_t seed, uint32_t texture_basis, double x, double y) {
    Note("LoadTerrain " + std::to_string(seed) + " " + std::to_string(texture_basis) + " " + std::to_string(x) + " " +
         std::to_string(y));
    return false;
  }
  // Ends the current hit effect and starts a new one at the local player.
  virtual void HitEffect() { Note("HitEffect"); }
  virtual void RestartPulse() { Note("RestartPulse"); }
  virtual void ApplyFrustum() { Note("ApplyFrustum"); }
  // Puts the display's camera at the position with the angles (pitch, heading, roll).
  virtual void PlaceCamera(const VECTOR4D& position, const VECTOR4D& angles) {
    (void)position;
    (void)angles;
    Note("PlaceCamera");
  }
  virtual void SetFarClipping(double distance) { Note("SetFarClipping " + std::to_string(distance)); }
  virtual void UpdateFog(int mode, double value) {
    Note("UpdateFog " + std::to_string(mode) + " " + std::to_string(value));
  }
  virtual void EnsureEngineCallback() { Note("EnsureEngineCallback"); }
  // The fog mode the display's setting selects: 1 vertex fog, 2 table fog.
  virtual int FogMode() {
    Note("FogMode");
    return 1;
  }
  // The display's windowed-software flag, read when the display sets up its renderer.
  virtual void SetWindowedSoftware(uint8_t on) { Note("SetWindowedSoftware " + std::to_string(on)); }
};

// The game-play screen, its views and its head-up panels. Every hook does nothing while the
// screen does not exist. An object id passed as a 64-bit value has the type/tag word in the high
// 32 bits and the number in the low 32 bits.
class GAMEPLAY_HOOKS : public virtual HOOK_NOTES {
 public:
  virtual bool GamePlayStateExists() {
    Note("GamePlayStateExists");
    return false;
  }
  virtual bool IsGamePlayStateCurrent() {
    Note("IsGamePlayStateCurrent");
    return false;
  }
  // Switches to the game-play screen on the next pass.
  virtual void SwitchToGamePlay() { Note("SwitchToGamePlay"); }
  virtual bool IsTradeSessionOpen() {
    Note("IsTradeSessionOpen");
    return false;
  }
  // The message window's lines. Until the screen that shows them installs its own, each line
  // goes to the log ("GAME MESSAGE: ", "CHAT: "). The sender's and the player's names are plain
  // text as the server sent them: the screen shows them as text (their markup characters become
  // entities there). The game message and the chat text are markup.
  virtual void PrintGameMessage(const std::string& text, int colour);
  // A game message built on a log stream, in the first colour.
  virtual void PrintGameMessageText(const KERNEL_DEBUG_STREAM& stream);
  virtual void PrintChatLine(int chat_class, const std::string& sender, const std::string& text, bool star);
  virtual void PrintPresenceNotice(const std::string& name, const std::string& text);
  virtual void SetTransiumDisplay(uint32_t count) { Note("SetTransiumDisplay " + std::to_string(count)); }
  virtual void SetMode(int view_mode) { Note("SetMode " + std::to_string(view_mode)); }
  virtual void EnterNerveCenter() { Note("EnterNerveCenter"); }
  virtual void ReturnToPlayfield() { Note("ReturnToPlayfield"); }
  // The local player stands on foot again out of the nerve center.
  virtual void LeftNerveCenter() { Note("LeftNerveCenter"); }
  virtual void ResetChatLists() { Note("ResetChatLists"); }
  virtual void ReleasePanelReferences() { Note("ReleasePanelReferences"); }
  // Mouse look measured afresh from the pointer's present position.
  virtual void UpdateMouseLook() { Note("UpdateMouseLook"); }
  virtual void AddChatPlayer(const std::string& list, uint64_t player, const std::string& name, uint8_t corporation,
                             bool same_corporation) {
    Note("AddChatPlayer " + list + " " + std::to_string(player) + " " + name + " " + std::to_string(corporation) +
         (same_corporation ? " same" : ""));
  }
  // Puts a sender on a named recipient list of the comm panel ("Recent List").
  virtual void ShowChatToGroup(const std::string& group, const std::string& name, uint64_t id) {
    Note("ShowChatToGroup " + group + " " + name + " " + std::to_string(id));
  }
  virtual void RemoveChatPlayer(const std::string& list, const std::string& name) {
    Note("RemoveChatPlayer " + list + " " + name);
  }
  virtual void OnRegionConquered() { Note("OnRegionConquered"); }
  virtual void OnCorporateDefenseExpired(uint8_t value) {
    Note("OnCorporateDefenseExpired " + std::to_string(value));
  }
  virtual void OnTeleportLock(bool emergency) { Note(std::string("OnTeleportLock ") + (emergency ? "1" : "0")); }
  // The local player was killed: the screens end what the player had open with another player.
  virtual void OnLocalPlayerKilled() { Note("OnLocalPlayerKilled"); }
  // Warns a newbie before a teleport into another corporation's camp; accepted, the request is
  // made again for the region, with kind 5 and the emergency flag.
  virtual void OpenNewbieTeleportWarning(uint32_t region, uint8_t kind, uint8_t emergency) {
    Note("OpenNewbieTeleportWarning " + std::to_string(region) + " " + std::to_string(kind) + " " +
         std::to_string(emergency));
  }
  virtual void OpenNewbieBuildWarning() { Note("OpenNewbieBuildWarning"); }
  virtual void AddCampMark(uint32_t quadrant, uint32_t camp, const std::string& name, uint32_t value) {
    Note("AddCampMark " + std::to_string(quadrant) + " " + std::to_string(camp) + " " + name + " " +
         std::to_string(value));
  }
  // The market records of manager message 111, by escrow id.
  virtual void OnMarketData(const std::map<uint64_t, MARKET_RECORD>& records) {
    std::string call = "OnMarketData";
    for (const auto& [id, record] : records)
      call += " " + std::to_string(id) + ":" + record.item_name + "@" + record.time_stamp;
    Note(call);
  }
  virtual void ShowFoundCamp(uint32_t region) { Note("ShowFoundCamp " + std::to_string(region)); }
  // The MDN replies: each takes the packet after the type byte and reads the rest.
  enum MDN_REPLY { MDN_CREATE, MDN_JOIN, MDN_ACCEPT, MDN_REJECT, MDN_EJECT, MDN_PROMOTE, MDN_LEAVE, MDN_MEMBERS, MDN_ROSTER };
  virtual void OnMdnReply(MDN_REPLY reply, PACKET& packet) {
    (void)packet;
    Note("OnMdnReply " + std::to_string(reply));
  }
  virtual void OnRecycleReply(uint32_t paid) { Note("OnRecycleReply " + std::to_string(paid)); }
  virtual void OnRecyclePrice(uint32_t price) { Note("OnRecyclePrice " + std::to_string(price)); }
  // The trade window.
  virtual void OpenTradeDialog(uint64_t partner) { Note("OpenTradeDialog " + std::to_string(partner)); }
  virtual void OnTradeUpdate() { Note("OnTradeUpdate"); }
  virtual void OnTradeQuit() { Note("OnTradeQuit"); }
  virtual void OnTradeDecline() { Note("OnTradeDecline"); }
  virtual void OnTradeBid(uint32_t transium, uint32_t dollars) {
    Note("OnTradeBid " + std::to_string(transium) + " " + std::to_string(dollars));
  }
  virtual void OnTradeRequestReceived(uint64_t partner) {
    Note("OnTradeRequestReceived " + std::to_string(partner));
  }
  virtual void OnTradeAccept() { Note("OnTradeAccept"); }
  virtual void OnTradeClosed() { Note("OnTradeClosed"); }
  virtual void OnTradeFailed() { Note("OnTradeFailed"); }
  // The market view's pack purchase state.
  virtual void MarketViewUpdate(bool in_progress, bool failed) {
    Note(std::string("MarketViewUpdate ") + (in_progress ? "1" : "0") + " " + (failed ? "1" : "0"));
  }
  // The world map.
  virtual void CloseTeleportInfo() { Note("CloseTeleportInfo"); }
  virtual void OnStakeClaimResult(uint8_t result) { Note("OnStakeClaimResult " + std::to_string(result)); }
  virtual void RequestQuadrantUpdate() { Note("RequestQuadrantUpdate"); }
  // Whether the local player stands in the current region's teleport perimeter.
  virtual int UpdateTarget() {
    Note("UpdateTarget");
    return 0;
  }
  // The head-up panels.
  virtual void SetButtonPanelSelection(const KV_REFERENCE& object, bool several) {
    (void)object;
    Note(std::string("SetButtonPanelSelection") + (several ? " several" : ""));
  }
  virtual void RefreshButtonPanel() { Note("RefreshButtonPanel"); }
  virtual void RefreshSelection() { Note("RefreshSelection"); }
  virtual void RefreshItemPanel() { Note("RefreshItemPanel"); }
  virtual void RefreshLists() { Note("RefreshLists"); }
  virtual void RefreshPlayerPanel() { Note("RefreshPlayerPanel"); }
  // The placement box of a building proxy, drawn with this frame in a colour (red, green, blue).
  virtual void DrawPlacementBox(const KV_REFERENCE& object, const float colour[3]) {
    (void)object;
    (void)colour;
    Note("DrawPlacementBox");
  }
  virtual void SetCurrentObject(const KV_REFERENCE& object) {
    (void)object;
    Note("SetCurrentObject");
  }
};

// The communication screens.
class COMM_HOOKS : public virtual HOOK_NOTES {
 public:
  virtual bool ChatPanelExists() {
    Note("ChatPanelExists");
    return false;
  }
  // The sender's id in the hooks' 64-bit form.
  virtual bool IsMuted(uint64_t sender) {
    Note("IsMuted " + std::to_string(sender));
    return false;
  }
  // Read manager messages 137 and 146 after the type byte.
  virtual void OnMdnAlertReply(PACKET& packet) {
    (void)packet;
    Note("OnMdnAlertReply");
  }
  virtual void OnMdnMemberStatus(PACKET& packet) {
    (void)packet;
    Note("OnMdnMemberStatus");
  }
};

// The options window's global message box.
class OPTIONS_HOOKS : public virtual HOOK_NOTES {
 public:
  // Opens the message box with the text; with `return_to_splash`, answering it returns to the
  // loading screen.
  virtual void ShowMessage(bool return_to_splash, const std::string& text, int first, int second) {
    Note(std::string("ShowMessage ") + (return_to_splash ? "splash " : "") + text + " " + std::to_string(first) + " " +
         std::to_string(second));
  }
};

struct SIMULATION_HOOKS {
  SHELL_HOOKS* shell;
  SCENE_HOOKS* scene;
  GAMEPLAY_HOOKS* gameplay;
  COMM_HOOKS* comm;
  OPTIONS_HOOKS* options;
};

// The installed hooks; never null (the stand-ins until a subsystem installs its own).
SIMULATION_HOOKS& SimulationHooks();
// Puts the stand-ins back.
void ResetSimulationHooks();
