#include "korvan_client/app/main_commands.h"
#include "korvan_client/gameplay/gameplay_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/app/main.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/links/ping_connection.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/tcltk.h"
#include "platform/clock.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"

namespace {

int Fail(Tcl_Interp* interp, const char* usage) {
  tcl::SetResult(interp, usage);
  return TCL_ERROR;
}

// A chat text (a word of a script) as the client's bytes, and why the chat line would not hold it
// (empty when it would): no longer than the line holds, and only characters a key puts in it, ISO
// 8859-1 without control characters. One message never mixes encodings, nor is cut by its packet.
std::string ChatTextBytes(const char* word, std::string& refused) {
  uint32_t beyond = 0;
  std::string text = tcl::WordBytes(word, &beyond);
  if (beyond) {
    char named[96];
    std::snprintf(named, sizeof named, "it holds the character U+%04X, outside ISO 8859-1, the chat line's letters",
                  beyond);
    refused = named;
  } else {
    refused = ChatPanel::RefusedChatText(text);
  }
  return text;
}

int Teleport(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2 && argc != 3) return Fail(interp, "usage: @teleport regionnumber [corporation].  wrong # args");
  const int region = std::atoi(argv[1]);
  if (region < 1) return Fail(interp, "usage: @teleport regionnumber [corporation].  region number must be 1 or more");
  int corporation = 5;
  if (argc == 3) {
    corporation = std::atoi(argv[2]);
    if (corporation < 1 || corporation > 5)
      return Fail(interp, "usage: @teleport regionnumber [corporation].  corporation must be 1 to 5");
  }
  SIMULATION::RequestTeleportChannel(static_cast<uint32_t>(region), static_cast<uint8_t>(corporation), 0);
  return TCL_OK;
}

int InventoryUrlPath(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "usage: wrong # args");
  inventory_url_path = argv[1];
  return TCL_OK;
}

int Ping(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "usage: @ping address/port");
  platform::SocketAddress address = platform::ipv4_address(0, 0);
  KV_ParseAddress(argv[1], address);
  const DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  const uint64_t now = static_cast<uint64_t>(dispatcher ? dispatcher->Now() : platform::monotonic_us());
  REF_HANDLE<PACKET> probe(new PACKET);
  probe->PutLong(static_cast<uint32_t>(now >> 32)).PutLong(static_cast<uint32_t>(now));
  if (SIMULATION::latency_probe) SIMULATION::latency_probe->SendTo(&address, probe);
  return TCL_OK;
}

int Browse(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "usage: wrong # args");
  NC_HelpView::Browse(argv[1]);
  return TCL_OK;
}

// Whether the current region is resolved and is the local player's own camp (the empty id owns
// it when there is no local player).
KV_REGION* OwnCamp() {
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region || region->GetState() != KV_OBJECT_BASE::kResolved) return nullptr;
  const KV_OBJECT_ID player = SIMULATION::local_player ? SIMULATION::local_player.GetId() : KV_OBJECT_ID();
  return region->owner_id == player ? region : nullptr;
}

int RegionName(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "usage: %regionname name.  wrong # args");
  if (KV_REGION* camp = OwnCamp()) {
    camp->SetName(argv[1]);
    if (SIMULATION::manager) {
      REF_HANDLE<PACKET> packet(new PACKET);
      packet->PutByte(KORVAN_MESSAGE_TYPE_REGION_NAME).PutString(argv[1]);
      packet->FinishMessage();
      SIMULATION::manager->Send(packet);
    }
  }
  return TCL_OK;
}

int Trade(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "usage: @trade avatarname.  wrong # args");
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region || region->GetState() != KV_OBJECT_BASE::kResolved) return TCL_OK;
  for (const KV_REFERENCE& member : region->objects) {
    const KV_OBJECT_BASE* object = member.Get();
    if (!object || object->GetState() != KV_OBJECT_BASE::kResolved) continue;
    if (object->GetId().GetType() != OBJECT_TYPE_GHOST) continue;
    auto* avatar = dynamic_cast<KV_AVATAR*>(member.Get());
    std::string name;
    if (avatar) avatar->GetName(name);
    if (!avatar || name != argv[1]) continue;
    if (auto* game = dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get()))
      game->OnTradeRequest(object->GetId());
    break;
  }
  return TCL_OK;
}

int Version(Tcl_Interp*, int, const char*[]) {
  PrintGameMessageText(KERNEL_DEBUG_STREAM() << "KORVAN VERSION: " << build_stamp << "\n");
  return TCL_OK;
}

int BrowserShutdown(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) {
    KERNEL_LOG("browser_shutdown command FAILED");
    return Fail(interp, "wrong # args");
  }
  if (std::strcmp(argv[1], "off") == 0) {
    browser_shutdown_on = false;
  } else if (std::strcmp(argv[1], "on") == 0) {
    browser_shutdown_on = true;
  } else {
    return Fail(interp, "usage: browser_shutdown {on,off}");
  }
  return TCL_OK;
}

int Bind(Tcl_Interp* interp, int argc, const char* argv[]) {
  static const char kUsage[] = "usage: bind add universe key action [arg]\n       bind delete universe key";
  if (argc < 4) return Fail(interp, kUsage);
  const char form = argv[1][0];
  const bool add = form == 'A' || form == 'a';
  const bool remove = form == 'D' || form == 'd';
  if (!(add && (argc == 5 || argc == 6)) && !(remove && argc == 4)) return Fail(interp, kUsage);
  KEY_MAP* map = FindKeyMap(argv[2]);
  if (!map) map = CreateKeyMap(argv[2]);
  // A key's name and a bound chat text are in the client's bytes (ISO 8859-1): "Ö" names the key
  // that types the byte 0xD6, whatever encoding the script was read with, and a chat text keeps
  // the bytes it is sent and written with.
  const std::string key = tcl::WordBytes(argv[3]);
  const uint16_t code = ParseKeyChord(key.c_str());
  if (add) {
    // A name that names no key of the keyboard (a letter no key types) binds nothing: each such
    // name would be one key and take it from the others.
    if (code == 0) {
      KERNEL_LOG("BIND: no key is named " << key << " (" << argv[4] << " left without it)");
      return TCL_OK;
    }
    // A chat text the chat line would not hold is not bound: its bytes could not be sent as the
    // line sends them (a character beyond ISO 8859-1 would go out as bytes of another encoding).
    std::string refused;
    const std::string text = argc == 6 ? ChatTextBytes(argv[5], refused) : std::string();
    if (!refused.empty()) {
      KERNEL_LOG("BIND: the chat text of " << key << " is not bound: " << refused);
      return TCL_OK;
    }
    map->Bind(code, argv[4], argc == 6 ? text.c_str() : nullptr);
  } else {
    map->Unbind(code);
  }
  return TCL_OK;
}

// send_chat_line text: the text to the comm panel's current chat group, as a typed chat line is
// sent (message 3, markup and all); nothing without a game screen. The shipped scripts' "chat",
// which a key bound to a chat text runs, sends with it. A text the chat line would not hold is not
// sent: the log says why, and the command fails with the reason.
int SendChatLine(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "usage: send_chat_line text");
  std::string refused;
  const std::string text = ChatTextBytes(argv[1], refused);
  if (!refused.empty()) {
    KERNEL_LOG("CHAT: a chat text was not sent: " << refused);
    return Fail(interp, ("send_chat_line: the text was not sent: " + refused).c_str());
  }
  if (GamePlayState* game = GetGamePlayState())
    if (game->comm_panel) game->comm_panel->SendChatText(text);
  return TCL_OK;
}

}  // namespace

void KV_RegisterMainCommands(Tcl_Interp* interp) {
  RegisterDebugCommands(interp);
  RegisterReservedNameCommands(interp);
  static const struct {
    const char* name;
    tcl::StringCommand procedure;
  } kCommands[] = {
      {"teleport", &Teleport},       {"inventoryURLPath", &InventoryUrlPath},
      {"ping", &Ping},               {"browse", &Browse},
      {"regionname", &RegionName},   {"trade", &Trade},
      {"version", &Version},         {"browser_shutdown", &BrowserShutdown},
      {"bind", &Bind},               {"send_chat_line", &SendChatLine},
  };
  for (const auto& command : kCommands) tcl::CreateCommand(interp, command.name, command.procedure);
  RegisterSimTclCommands(interp);
  RegisterPrototypeCommands(interp);  // kv_add_prototype and kv_add_property_set
  RegisterCommandDescriptionCommands(interp);
}
