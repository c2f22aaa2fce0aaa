// Chat lines on both links and the region's events: presence notices, the camp's name, its
// conquest, the end of the corporate defenses and two transium and money updates. Texts from the
// servers are shown as text, never as markup of the message window.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// The region kind of a camp open to be conquered, and the corporation its buildings fall to.
constexpr uint8_t kOpenRegionKind = 6;
constexpr uint8_t kNoCorporation = 6;
// The alert sounds: a line from the game itself, and one from the server's own player.
constexpr int kAlertVoicePriority = 3;
constexpr int kServerAlertSound = 80;
// What the sending client appends to every chat text.
const std::string kChatTail = "</i></b>";

struct CHAT_LINE {
  std::string sender;
  KV_OBJECT_ID id;
  uint8_t chat_class = 0;
  uint8_t star = 0;
  std::string text;
};

bool ReadChatLine(PACKET& packet, CHAT_LINE& line) {
  return PacketReadString(packet, line.sender) && PacketReadShortId(packet, line.id) &&
         PacketReadByte(packet, line.chat_class) && PacketReadByte(packet, line.star) &&
         PacketReadString(packet, line.text);
}

// A tag of a chat text that the message window shows: its bold and italic switches. The name is
// matched whole, in any case; what follows it up to the '>' is dropped.
struct CHAT_TAG {
  const char* name;
  uint8_t on;   // the style bit the tag sets, 0 for a closing tag
  uint8_t off;  // the style bit a closing tag clears
};
constexpr CHAT_TAG kChatTags[] = {{"b", 1, 0},      {"/b", 0, 1},       {"strong", 1, 0}, {"/strong", 0, 1},
                                  {"i", 2, 0},      {"/i", 0, 2},       {"em", 2, 0},     {"/em", 0, 2}};
constexpr size_t kChatTagNameMax = 7;  // "/strong"
constexpr const char* kChatEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;"};

bool SameTagName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// The chat text as the message window shows it. A player's line keeps its bold and italic
// switches and the four entities the window reads; its font tags go, as the line keeps the
// sender's colour; any other '<' or '&' is the player's own letter and shows as such (a tag the
// window does not know would swallow the text up to the next '>', an unknown entity its '&').
// The sender's closing tags go with the rest, and the line ends with bold and italic off, so no
// style reaches the lines after it.
std::string ShownChatText(const std::string& text) {
  std::string body = text;
  if (body.size() >= kChatTail.size() && body.compare(body.size() - kChatTail.size(), kChatTail.size(), kChatTail) == 0)
    body.resize(body.size() - kChatTail.size());
  std::string shown;
  shown.reserve(body.size());
  uint8_t style = 0;
  // The next '>' at or after the reading place (none: npos); it only moves on, so the text is read
  // once however many '<' it holds.
  size_t close = body.find('>');
  for (size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c == '&') {
      bool entity = false;
      for (const char* name : kChatEntities)
        entity = entity || body.compare(i, std::strlen(name), name) == 0;
      shown += entity ? "&" : "&amp;";
      ++i;
      continue;
    }
    if (c != '<') {
      shown += c == '>' ? std::string("&gt;") : c == '"' ? std::string("&quot;") : std::string(1, c);
      ++i;
      continue;
    }
    if (close != std::string::npos && close < i) close = body.find('>', i);
    // The tag's name: up to a space or the '>', no longer than the longest name known.
    std::string name;
    for (size_t j = i + 1; close != std::string::npos && j < close && body[j] != ' ' && name.size() <= kChatTagNameMax; ++j)
      name += body[j];
    const CHAT_TAG* tag = nullptr;
    for (const CHAT_TAG& known : kChatTags)
      if (SameTagName(name, known.name)) tag = &known;
    if (tag) {
      shown += std::string("<") + tag->name + ">";
      style = static_cast<uint8_t>((style | tag->on) & ~tag->off);
      i = close + 1;
    } else if (SameTagName(name, "font") || SameTagName(name, "/font")) {
      i = close + 1;
    } else {
      shown += "&lt;";
      ++i;
    }
  }
  if (style) shown += kChatTail;
  return shown;
}

bool BeginsWithAlert(const std::string& text) {
  static const char kAlert[] = "ALERT";
  if (text.size() < 5) return false;
  for (int i = 0; i < 5; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != kAlert[i]) return false;
  return true;
}

uint64_t WireForm(const KV_OBJECT_ID& id) { return (static_cast<uint64_t>(id.word) << 32) | id.number; }

// The chat line shown, its sender put on "Recent List" when asked, and the alert sounded.
void ShowChatLine(const CHAT_LINE& line, bool show, bool recent) {
  SIMULATION_HOOKS& hooks = SimulationHooks();
  const KV_OBJECT_ID local = SIMULATION::local_player.GetId();
  const std::string& sender = line.sender;
  if (show) {
    hooks.gameplay->PrintChatLine(line.chat_class, sender, ShownChatText(line.text), line.star != 0);
    if (recent && !(line.id == local) && !line.id.IsEmpty())
      hooks.gameplay->ShowChatToGroup("Recent List", sender, WireForm(line.id));
  }
  const bool from_local = line.id.number == local.number && line.id.GetTag() == local.GetTag();
  if (!BeginsWithAlert(line.text) || from_local) return;
  if (line.id.IsEmpty()) {
    hooks.shell->PlayVoiceOver("comp_33", kAlertVoicePriority);
  } else if (line.id == KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1, 0)) {
    hooks.shell->PlayEffect(kServerAlertSound);
  }
}

// Whether a chat line is shown: a player's line needs the comm panel and is not shown when its
// sender is muted there; a line of the game itself (the empty id) is always shown.
bool ChatLineShown(const CHAT_LINE& line) {
  if (line.id.IsEmpty()) return true;
  COMM_HOOKS* comm = SimulationHooks().comm;
  return comm->ChatPanelExists() && !comm->IsMuted(WireForm(line.id));
}

// Region message 3: a chat line within the camp. A muted sender is muted on this link too.
void OnRegionChat(PACKET& packet) {
  CHAT_LINE line;
  if (!ReadChatLine(packet, line)) return LOG_MESSAGE_ENDED_EARLY("CHAT");
  if (!SimulationHooks().gameplay->GamePlayStateExists()) return;
  ShowChatLine(line, ChatLineShown(line), true);
}

// Messages 15 and 16: a player arrived or was removed.
template <bool kHere>
void OnPresence(PACKET& packet) {
  GAMEPLAY_HOOKS* gameplay = SimulationHooks().gameplay;
  if (!gameplay->GamePlayStateExists() || !gameplay->IsGamePlayStateCurrent()) return;
  std::string name;
  if (!PacketReadString(packet, name)) return LOG_MESSAGE_ENDED_EARLY(kHere ? "PLAYER_HERE" : "PLAYER_NIXED");
  gameplay->PrintPresenceNotice(name, kHere ? " is here." : " has been nixed.");
}

// Message 87: the camp's name.
void OnRegionName(PACKET& packet) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_REGION_NAME");
  std::string name;
  if (!PacketReadString(packet, name)) return LOG_MESSAGE_ENDED_EARLY("REGION_NAME");
  if (KV_REGION* region = SIMULATION::CurrentRegion()) region->SetName(name);
}

template <typename APPLY>
void ForEachBuilding(KV_REGION& region, APPLY apply) {
  for (const KV_REFERENCE& object : region.objects) {
    auto* building = dynamic_cast<KV_BUILDING*>(object.Get());
    if (building && building->GetState() == KV_OBJECT_BASE::kResolved && building->IsBuilt()) apply(*building);
  }
}

void PrintRegionMessage(const std::string& text) { SimulationHooks().gameplay->PrintGameMessage(text, 0); }

// Message 97, kind 1: the camp is open to be conquered.
void OpenRegion(KV_REGION& region) {
  if (region.corporation != kOpenRegionKind) PrintRegionMessage("The region is now open to be conquered!\n");
  region.corporation = kOpenRegionKind;
  region.SetCoOwnerId(KV_OBJECT_ID());
  region.co_owner_present = 0;
  region.owner_id = KV_OBJECT_ID(0, 0, 0);
  region.home_owner_id = KV_OBJECT_ID();
  region.camp_locked = 0;
  ForEachBuilding(region, [](KV_BUILDING& building) {
    building.SetOwnerId(KV_OBJECT_ID(0, 0, 0));
    building.Store(building._Corporation, kNoCorporation);
    building.MarkChanged();
  });
  region.Notify();
}

// Message 97, another kind: the camp was conquered by the player of the id.
void ConquerRegion(KV_REGION& region, KV_OBJECT_ID owner_id) {
  const KV_OBJECT_ID local = SIMULATION::local_player.GetId();
  if (owner_id.GetType() != OBJECT_TYPE_PLAYER) {
    KERNEL_LOG("ERROR! the new owner of this camp isn't a player!");
  } else {
    owner_id = GhostIdUnlessLocal(owner_id, local);
  }
  if (owner_id == region.owner_id) return;
  region.owner_id = owner_id;
  KV_AVATAR* owner = dynamic_cast<KV_AVATAR*>(::Resolved(FindMessageObject(owner_id, false)));
  if (!owner) {
    KERNEL_LOG("ERROR! the new owner of the camp is unresolved");
    return;
  }
  region.corporation = owner->_Corporation;
  region.SetCoOwnerId(KV_OBJECT_ID());
  region.co_owner_present = 0;
  region.Notify();
  if (!(region.GetActingOwnerId() == owner_id))
    KERNEL_LOG("ERROR: region operator is " << region.GetActingOwnerId() << " should be " << owner_id);
  ForEachBuilding(region, [&](KV_BUILDING& building) {
    building.SetOwnerId(owner_id);
    building.Store(building._Corporation, owner->_Corporation);
  });
  region.Notify();
  const bool local_owner = owner_id == local;
  SIMULATION_HOOKS& hooks = SimulationHooks();
  if (local_owner && hooks.gameplay->GamePlayStateExists()) hooks.gameplay->OnRegionConquered();
  std::string name;
  owner->GetName(name);
  PrintRegionMessage("The region has been conquered by " + AsMessageText(name) + "!\n");
  // Only the new owner's deed, newbie flag and home change.
  if (!local_owner) return;
  if (owner->_land_deed) {
    owner->ClearLandDeed();
    owner->_home_region = region.GetId();
  } else if (owner->_newbie) {
    owner->_newbie = 0;
    PrintRegionMessage("\n  Corporate defenses are now disabled.  Good luck!  \n");
  }
}

void OnRegionOwner(PACKET& packet) {
  uint8_t kind = 0;
  KV_OBJECT_ID owner;
  if (!PacketReadByte(packet, kind) || (kind != 1 && !PacketReadShortId(packet, owner)))
    return LOG_MESSAGE_ENDED_EARLY("REGION_OWNER");
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (!region) return;
  region->open_for_conquest = kind == 1;
  if (kind == 1) {
    OpenRegion(*region);
  } else {
    ConquerRegion(*region, owner);
  }
}

// Message 160: the corporate defenses have expired.
void OnDefensesExpired(PACKET& packet) {
  uint8_t value = 0;
  if (!PacketReadByte(packet, value)) return LOG_MESSAGE_ENDED_EARLY("DEFENSES_EXPIRED");
  GAMEPLAY_HOOKS* gameplay = SimulationHooks().gameplay;
  if (gameplay->GamePlayStateExists()) gameplay->OnCorporateDefenseExpired(value);
}

// Message 167: transium an object spent.
void OnObjectValue(PACKET& packet) {
  KV_OBJECT_ID id;
  uint32_t amount = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadLong(packet, amount)) return LOG_MESSAGE_ENDED_EARLY("OBJECT_VALUE");
  if (KV_JITTER* object = AsJitter(FindMessageObject(id, false)))
    object->SpendTransium(static_cast<int32_t>(amount));
}

// Message 170: the local player's Visitor dollars.
void OnSetVisitorDollars(PACKET& packet) {
  uint32_t amount = 0;
  if (!PacketReadLong(packet, amount)) return LOG_MESSAGE_ENDED_EARLY("SET_VISITOR_DOLLARS");
  if (auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get())) {
    player->SetVisitorDollars(static_cast<int32_t>(amount));
    player->Notify();
  }
}

}  // namespace

// Manager message 3: a chat line between regions or to named recipients.
void OnManagerChat(PACKET& packet) {
  CHAT_LINE line;
  if (!ReadChatLine(packet, line)) return LOG_MESSAGE_ENDED_EARLY("CHAT");
  SIMULATION_HOOKS& hooks = SimulationHooks();
  if (!hooks.gameplay->GamePlayStateExists()) return;
  if (!line.id.IsEmpty() && !hooks.comm->ChatPanelExists()) return;
  // A line whose whole text is the alert word is an alert, not a chatter to remember.
  ShowChatLine(line, ChatLineShown(line), line.text != "ALERT");
}

REGION_MESSAGE_HANDLER RegionEventMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_CHAT:
      return &OnRegionChat;
    case KORVAN_MESSAGE_TYPE_PLAYER_HERE:
      return &OnPresence<true>;
    case KORVAN_MESSAGE_TYPE_PLAYER_NIXED:
      return &OnPresence<false>;
    case KORVAN_MESSAGE_TYPE_REGION_NAME:
      return &OnRegionName;
    case KORVAN_MESSAGE_TYPE_REGION_OWNER:
      return &OnRegionOwner;
    case KORVAN_MESSAGE_TYPE_DEFENSES_EXPIRED:
      return &OnDefensesExpired;
    case KORVAN_MESSAGE_TYPE_OBJECT_VALUE:
      return &OnObjectValue;
    case KORVAN_MESSAGE_TYPE_SET_VISITOR_DOLLARS:
      return &OnSetVisitorDollars;
    default:
      return nullptr;
  }
}
