// The world map window's own panel: the level title, the entry boxes' labels, the quadrant's name
// or the sector's code, and either the ownership shares or the selected camp's data.
#include <cstdio>

#include "gui/draw_port.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_shared/property_set.h"

namespace {

constexpr uint32_t kLabelColour = 0x7BC87B;
constexpr uint32_t kValueColour = 0x00FF00;
constexpr int32_t kMargin = 11;
constexpr int32_t kDataTop = 138;  // the bottom of "Zoom Out" plus 4
// Drawn from the last share to the first.
constexpr const char* kOwnershipRows[] = {"Zeriduvedav", "Brute Force", "DirIv", "Ziridor", "Visitor"};

// Text starting at x on the baseline y of the panel, as the draw port places text: the entry
// boxes' labels then sit beside their boxes, and the camp data's last row clears the camp-marks
// bar below it.
void Text(DRAW_PORT* port, const RECT& frame, int32_t x, int32_t y, uint32_t colour, const std::string& text) {
  port->SetForeColor(colour);
  port->SetTransferMode(kTransferKeyed);  // no background behind the text
  port->MoveTo(frame.x + x, frame.y + y);
  port->DrawString(text.c_str(), -1);
}

void Copy(DRAW_PORT* port, PIXEL_MAP* art, int32_t sx, int32_t sy, const RECT& frame, int32_t x, int32_t y,
          int32_t width, int32_t height) {
  port->SetTransferMode(kTransferCopy);
  if (art) port->CopyBits(art, sx, sy, frame.x + x, frame.y + y, width, height);
}

}  // namespace

std::string WorldView::AgeText(uint32_t age) {
  char text[32];
  std::snprintf(text, sizeof text, "%d Day%s", static_cast<int>(age), age == 1 ? "" : "s");
  return text;
}

std::string WorldView::LevelText() const {
  const int32_t quadrant = QuadrantNumber(quadrant_);
  if (level_ == 0) {
    char key[16];
    std::snprintf(key, sizeof key, "%d", quadrant);
    PROPERTY_SET* names = FindPropertySet("quadrant");
    const char* name = names ? names->Get(key) : nullptr;
    return name ? name : "";
  }
  if (level_ == 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%03d-%02d", "Sector", quadrant, BlockIndex(sector_));
    return text;
  }
  return "";
}

void WorldView::Draw(DRAW_PORT* port, RECT rect) {
  const RECT frame = GetFrame();
  if (IntersectRect(frame, rect).IsEmpty()) return;
  const int32_t saved_mode = port->GetTransferMode();
  FONT* saved_font = port->GetFont();
  if (InterfaceFonts().arial9) port->SetFont(InterfaceFonts().arial9);
  // The whole frame is filled first at every level: one level's texts do not stay under the next
  // one's, and where the background art leaves a margin (above it, at its right edge) nothing of
  // the map behind the panel (the sector and camp levels' terrain) shows through.
  port->SetForeColor(0x000000);
  port->FillRect(frame.x, frame.y, frame.width, frame.height);
  port->SetTransferMode(kTransferCopy);
  Copy(port, background_art_.get(), 0, 0, frame, 0, 7, 190, 340);
  if (level_ >= 0 && level_ <= 2) Copy(port, header_art_.get(), 0, 12 * level_, frame, 11, 40, 108, 12);
  if (level_ == 2 && record_) {
    // The owner's corporation, in its special-camp form for the special camps.
    const bool special = WORLD_DATA::IsSpecial(record_->region_number);
    Copy(port, special ? GetLargeCorpIconC(record_->corporation) : GetLargeCorpIcon(record_->corporation), 1, 1,
         frame, frame.width - 63, 156, 43, 35);
  }
  Text(port, frame, 16, 76, kValueColour, "Player Info:");
  Text(port, frame, 16, 97, kValueColour, "Find Camp #:");
  Text(port, frame, 63, 118, kValueColour, LevelText());
  if (level_ == 0 || level_ == 1) {
    float shares[5];
    WORLD_DATA::GetRegionInfo(QuadrantNumber(quadrant_), level_ == 1 ? BlockIndex(sector_) : 0, shares);
    for (int i = 0; i < 5; ++i) {
      const int32_t y = 146 + 12 * i;
      char value[32];
      std::snprintf(value, sizeof value, "%.2f%%", static_cast<double>(shares[4 - i]));
      Text(port, frame, kMargin, y, kLabelColour, kOwnershipRows[i]);
      Text(port, frame, kMargin + 60, y, kValueColour, value);
    }
  } else if (level_ == 2 && !data_mode_) {
    if (record_) {
      Copy(port, data_info_art_.get(), 0, 12, frame, kMargin, kDataTop, 156, 12);
      char camp[32];
      std::snprintf(camp, sizeof camp, "Camp%d", static_cast<int>(record_->camp_number));
      const std::string rows[4][2] = {{"Camp Id: ", camp},
                                      {"Availability: ", record_->locked ? "LOCKED" : "OPEN"},
                                      {"Owner: ", record_->owner},
                                      {"Age of camp:", AgeText(record_->age)}};
      for (int i = 0; i < 4; ++i) {
        Text(port, frame, kMargin, kDataTop + 26 + 12 * i, kLabelColour, rows[i][0]);
        Text(port, frame, kMargin + 66, kDataTop + 26 + 12 * i, kValueColour, rows[i][1]);
      }
    }
  } else if (level_ == 2) {
    Copy(port, data_info_art_.get(), 0, 0, frame, kMargin, kDataTop, 156, 12);
    int32_t y = kDataTop + 26;
    auto row = [&](const char* label, int32_t value) {
      Text(port, frame, kMargin, y, kLabelColour, label);
      Text(port, frame, kMargin + 95, y, kValueColour, std::to_string(value));
      y += 12;
    };
    if (record_) row("Teleport Cost: ", TeleportCost());
    row("Transport Bulk: ", TransportBulk());
    row("Rovers In Paddock: ", rovers_in_paddock_);
    if (teleport_info_) {
      const RECT box = teleport_info_->GetFrame();
      Copy(port, teleport_group_art_.get(), 0, 0, frame, box.x, box.y - 16, box.width, 16);
      Copy(port, teleport_group_art_.get(), 0, 16, frame, box.x, box.y + box.height, box.width, 16);
      port->SetForeColor(0x4DB37D);
      port->FillRect(frame.x + box.x - 1, frame.y + box.y, 1, box.height);
      port->FillRect(frame.x + box.x + box.width, frame.y + box.y, 1, box.height);
    }
  }
  port->SetTransferMode(saved_mode);
  port->SetFont(saved_font);
  CONTAINER_WIDGET::Draw(port, rect);
}
