#pragma once
// The statistic rows of the object panels: each a small widget that shows one value of the
// panel's object (an icon of the statistic cache and a short text, a longer wording as its
// tooltip), and the rows that show something else in the same frame: the readied items' icons,
// the object types a modifier applies to, a container's load and a vertical hit-point gauge.
// The rows keep no copy of the game data: every value is read, when needed, from the object the
// owning panel shows, its prototype or the local player. A row holds the statistic icons (and
// the rows that draw category icons the category icons) while it lives.
//
// KV_ScaleBar draws a value against a maximum as a bar in level colours.
#include <cstdint>
#include <string>

#include "gui/widget.h"

class KV_JITTER;
class PIXEL_MAP;

// Level colours (0xRRGGBB) by level: 0 high, 1 middle, 2 low, 3 no levels.
extern const uint32_t StatBarBright[4];
extern const uint32_t StatBarDim[4];
constexpr uint32_t kStatTextColour = 0x98B78B;

// A maximum of 0 draws nothing. The value is capped at the maximum; the ratio gives the level
// (with by_level: 0 from 0.6666, 1 from 0.3333, else 2; without: 3). A rising bar grows from the
// bottom, any other from the left; it is filled dim (or bright), its leading row or column bright.
void KV_ScaleBar(uint16_t value, uint16_t maximum, const RECT& rect, bool rising, bool by_level, bool bright,
                 DRAW_PORT* port);
// The level KV_ScaleBar gives a ratio with by_level set.
int ScaleLevel(double ratio);

class UI_StatWidget : public WIDGET {
 public:
  // The owner is an object panel; its object is the one shown.
  UI_StatWidget(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value, int32_t icon_key,
                const char* format);
  ~UI_StatWidget() override;

  // The statistic; 0 in the base.
  virtual int16_t GetValue() { return 0; }
  // Re-reads the statistic; a change invalidates the text area and answers true.
  virtual bool Refresh();
  // The tooltip's text; false when the row shows none.
  virtual bool GetTooltip(std::string& text);
  // The text shown right of the icon.
  virtual std::string ShownText();

  // ENTR: to the listener, then the hint re-armed; HINT: the tooltip; other events to the listener.
  void DispatchEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  // The object the owning panel shows, none when it shows none.
  KV_JITTER* GetObject() const;
  int32_t GetIconKey() const { return icon_key_; }

 protected:
  // The icon of the key at (x, y), colour keyed; moves x right by its width + 2. None: nothing.
  static void DrawIcon(DRAW_PORT* port, PIXEL_MAP* icon, int32_t& x, int32_t y);
  // The text in the value colour and the small font, left-aligned and vertically centred.
  void DrawText(DRAW_PORT* port, int32_t x, const std::string& text);
  void InvalidateText();

  int32_t icon_key_;
  std::string format_;
  uint16_t last_value_ = 0;
};

// Formats a row's text: the format with one or two integers.
std::string StatText(const std::string& format, int value, int second = 0);

class UI_BuildCostStat : public UI_StatWidget {
 public:
  UI_BuildCostStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  int16_t GetValue() override;
  bool GetTooltip(std::string& text) override;
};

class UI_DamageStat : public UI_StatWidget {
 public:
  // The format follows the object's type: armor "-%d%%", a weapon of several bullets "%dx%d".
  UI_DamageStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  int16_t GetValue() override;
  std::string ShownText() override;
  bool GetTooltip(std::string& text) override;

 private:
  uint8_t multi_bullet_ = 0;
  int32_t bullet_count_ = 0;
  bool armor_ = false;
};

class UI_FirmPointsStat : public UI_StatWidget {
 public:
  UI_FirmPointsStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  int16_t GetValue() override;
  bool GetTooltip(std::string& text) override;

 private:
  bool armor_ = false;
};

class UI_HitPointsStat : public UI_StatWidget {
 public:
  UI_HitPointsStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // Built and not armor: the current hit points; otherwise the maximum.
  int16_t GetValue() override;
  bool GetTooltip(std::string& text) override;

 private:
  bool armor_ = false;
};

class UI_MovementStat : public UI_StatWidget {
 public:
  UI_MovementStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // The object's movement; a hoverboard shows the local player's.
  int32_t Movement();
  bool Refresh() override;
  std::string ShownText() override;
  bool GetTooltip(std::string& text) override;

 private:
  std::string sign_format_;
  uint16_t last_movement_ = 0;
};

class UI_RangeStat : public UI_StatWidget {
 public:
  UI_RangeStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  int16_t GetValue() override;
  bool GetTooltip(std::string& text) override;
};

class UI_TransiumUseStat : public UI_StatWidget {
 public:
  UI_TransiumUseStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  int16_t GetValue() override;
  bool GetTooltip(std::string& text) override;
};

// The damage classes of a weapon's class byte: "Bl", "Be", "Fl", "Fr", with "vs. " before them.
class UI_DamageClassStat : public UI_StatWidget {
 public:
  UI_DamageClassStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value, bool long_names,
                     bool class_icons, bool no_vs);
  // Rebuilds the short and the long text; answers whether the long one is shown.
  bool BuildTexts();
  bool Refresh() override { return false; }
  std::string ShownText() override;
  bool GetTooltip(std::string& text) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  const std::string& ShortText() const { return short_text_; }
  const std::string& LongText() const { return long_text_; }

 private:
  std::string short_text_;
  std::string long_text_;
  uint8_t long_names_;
  uint8_t class_icons_;
  uint8_t no_vs_;
};

// The kind of a weapon's projectile: "Cannon", "Laser" ... and the projectile's own name.
class UI_WeaponKindStat : public UI_StatWidget {
 public:
  UI_WeaponKindStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  void BuildTexts();
  bool Refresh() override { return false; }
  std::string ShownText() override;
  bool GetTooltip(std::string& text) override;
  const std::string& ShortText() const { return short_text_; }
  const std::string& LongText() const { return long_text_; }

 private:
  std::string short_text_;
  std::string long_text_;
};

// The category icons of the readied weapon, armor and modifier; the tooltip names the one under
// the pointer.
class UI_ReadyItemsStat : public UI_StatWidget {
 public:
  UI_ReadyItemsStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~UI_ReadyItemsStat() override;
  bool Refresh() override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void DispatchEvent(WIDGET_EVENT* event) override;
  // The tooltip for a point in frame space.
  bool TooltipAt(POINT point, std::string& text);
  bool HasWeapon() const { return weapon_; }
  bool HasArmor() const { return armor_; }
  bool HasModifier() const { return modifier_; }

 private:
  uint8_t weapon_ = 0;
  uint8_t armor_ = 0;
  uint8_t modifier_ = 0;
  RECT weapon_rect_;
  RECT armor_rect_;
  RECT modifier_rect_;
};

// "Modifies:" and the category icons of the object types in the modification scope.
class UI_ModifiesStat : public UI_StatWidget {
 public:
  UI_ModifiesStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~UI_ModifiesStat() override;
  bool Refresh() override { return false; }
  bool GetTooltip(std::string& text) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
};

// A container's load against its capacity: "%d/%d" in a level colour, or a bar.
class UI_CapacityStat : public UI_StatWidget {
 public:
  UI_CapacityStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value, bool bar);
  bool Refresh() override;
  bool GetTooltip(std::string& text) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The colour of the text form for a load and a capacity.
  static uint32_t TextColour(int load, int capacity);

 private:
  uint8_t load_ = 0;
  uint8_t capacity_ = 0;
  uint8_t bar_;
};

// A vertical hit-point gauge: in the record art's frame at height 33, else in a coloured outline.
class UI_HitPointBar : public UI_StatWidget {
 public:
  UI_HitPointBar(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  bool Refresh() override;
  bool GetTooltip(std::string& text) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

 private:
  void Read(uint16_t* hit_points, uint16_t* maximum);
  uint16_t hit_points_ = 0;
  uint16_t maximum_ = 0;
};
