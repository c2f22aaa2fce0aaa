/*
 * Draws the small stat rows and bars that describe the object of the panel they sit in, and
 * supplies their hover hints. A widget keeps no object of its own: GetObject asks the owning panel
 * whenever a value, text or hint is needed. Refresh compares the current figures with the
 * remembered ones and invalidates only on a change, so a later Draw shows the new state. Draw
 * usually puts an icon down first and the text to its right, while the load and hit point bars go
 * through KV_ScaleBar. Icon sets are loaded in constructors and released in the matching
 * destructors.
 */
#include "korvan_client/objects/stat_widgets.h"

#include <cstdio>

#include "gui/buttons.h"
#include "gui/container_widget.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"

// Entries 0 to 2 are the levels ScaleLevel returns, from nearly full to nearly empty. Entry 3 is
// the fixed colour KV_ScaleBar takes when a bar is not coloured by level. Both tables share these
// indices, so they must keep the same order and length.
const uint32_t StatBarBright[4] = {0x45FF00, 0xFFFF00, 0xCF0000, 0x4500FF};
const uint32_t StatBarDim[4] = {0x1D6D00, 0x8A8A00, 0x750000, 0x1D006D};

namespace {

// The colour left undrawn when a stat icon is copied. Category icons use black for this instead,
// which is why DrawCategory sets its own key.
constexpr uint32_t kIconKey = 0x121B17;
// A tooltip is at most 79 characters; a longer one (a long item name) is cut.
constexpr size_t kTooltipLength = 79;

// A null object is of no type, so callers may pass GetObject's result unchecked.
bool IsType(KV_JITTER* object, uint16_t type) { return object && object->GetId().GetType() == type; }

// Answers 0 without an object or a prototype; the damage row then falls back to its plain format,
// since it needs more than one bullet for the other.
uint16_t BulletCount(KV_JITTER* object) {
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  return prototype ? prototype->bullet_count : 0;
}

uint16_t Scope(KV_JITTER* object) {
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  return prototype ? prototype->scope_to_mod : 0;
}

// Stays empty when the reference yields no item, so a hint built from it shows just its label.
std::string NameOf(const KV_REFERENCE& reference) {
  std::string name;
  if (KV_JITTER* item = AsJitter(reference)) item->GetName(name);
  return name;
}

// Draws a category icon at (x, y) with black transparent, answering its rectangle; moves x on.
RECT DrawCategory(DRAW_PORT* port, int category, int32_t& x, int32_t y) {
  // Without an icon x stays where it is, so the next icon closes the gap, and the empty rectangle
  // gives the hint lookup nothing to hit.
  PIXEL_MAP* icon = GetCategoryIcon(category);
  if (!icon) return RECT{};
  const RECT covered{x, y, icon->NominalWidth(), icon->NominalHeight()};
  port->SetKeyColor(0);
  port->SetTransferMode(kTransferKeyed);
  port->CopyBits(icon, 0, 0, x, y, covered.width, covered.height);
  x += covered.width + 2;
  return covered;
}

}  // namespace

// The format must hold no more than two integer conversions. One with a single conversion ignores
// the second number, which lets the damage row pass its bullet count every time. Output longer
// than 127 characters is cut by snprintf, which still terminates it.
std::string StatText(const std::string& format, int value, int second) {
  char text[128];
  std::snprintf(text, sizeof text, format.c_str(), value, second);
  return text;
}

// The limits sit just under two thirds and one third, so exact thirds land in the better level: 2
// of 3 gives 0.66667 and level 0, 1 of 3 gives 0.33333 and level 1.
int ScaleLevel(double ratio) {
  if (ratio >= 0.6666) return 0;
  if (ratio >= 0.3333) return 1;
  return 2;
}

// Fills the part of the rectangle that value takes of maximum, from the bottom up when rising,
// else from the left, and marks the moving end with a bright line one pixel thick. With 50 of 200
// in a rising bar 27 high, r is 0.25, the top moves down by 20 and 7 rows are filled, in the
// colour of level 2 if by_level is set.
void KV_ScaleBar(uint16_t value, uint16_t maximum, const RECT& rect, bool rising, bool by_level, bool bright,
                 DRAW_PORT* port) {
  // A zero maximum would divide by zero below; such a bar is left undrawn.
  if (maximum == 0 || !port) return;
  // A value above the maximum counts as full, so the bar can't grow past its rectangle.
  const uint16_t v = value < maximum ? value : maximum;
  const double r = static_cast<double>(v) / maximum;
  const int level = by_level ? ScaleLevel(r) : 3;
  RECT bar = rect;
  if (rising) {
    // Truncating the empty part rounds the filled part up, so a small non-zero value still shows a
    // row. The horizontal case truncates the filled part itself and may show nothing.
    const int32_t top = rect.y + static_cast<int32_t>((1.0 - r) * rect.height);
    bar.height -= top - rect.y;
    bar.y = top;
  } else {
    bar.width = static_cast<int32_t>(rect.width * r);
  }
  // This has to come before BeginDeferred: leaving after it would skip the matching EndDeferred.
  // It also keeps the end line from being drawn for an empty bar.
  if (bar.width <= 0 || bar.height <= 0) return;
  port->BeginDeferred();
  port->SetForeColor(bright ? StatBarBright[level] : StatBarDim[level]);
  port->FillRect(bar.x, bar.y, bar.width, bar.height);
  port->SetForeColor(StatBarBright[level]);
  if (rising)
    port->FillRect(bar.x, bar.y, bar.width, 1);
  else
    port->FillRect(bar.x + bar.width - 1, bar.y, 1, bar.height);
  port->EndDeferred();
}

// ---------------------------------------------------------------------------------------------
// The base

UI_StatWidget::UI_StatWidget(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
                             int32_t icon_key, const char* format)
    : WIDGET(owner, frame, listener, value), icon_key_(icon_key), format_(format) {
  // Balanced by ReleaseStatIcons in the destructor, one call for each widget.
  LoadStatIcons();
}

UI_StatWidget::~UI_StatWidget() { ReleaseStatIcons(); }

// Null when the owner is not an object panel or the panel has no object. The value rows therefore
// handle null themselves, mostly by showing 0.
KV_JITTER* UI_StatWidget::GetObject() const {
  auto* panel = dynamic_cast<UI_ObjectPanel*>(GetOwnerWidget());
  return panel ? panel->GetObject() : nullptr;
}

// The cast to 16 unsigned bits serves only the comparison: a value of -5 is remembered as 65531
// and still compares equal to the next -5. Widgets that watch more than one figure, or a different
// one, replace this method.
bool UI_StatWidget::Refresh() {
  const uint16_t value = static_cast<uint16_t>(GetValue());
  if (value == last_value_) return false;
  last_value_ = value;
  InvalidateText();
  return true;
}

// Leaves out the leftmost 10 pixels, where the icon starts, because only the text changes with the
// value.
void UI_StatWidget::InvalidateText() {
  InvalidateRect(RECT{frame_.x + 10, frame_.y, frame_.width - 10, frame_.height});
}

// The base has no hint; a false answer makes DispatchEvent show none.
bool UI_StatWidget::GetTooltip(std::string&) { return false; }

std::string UI_StatWidget::ShownText() { return StatText(format_, GetValue()); }

// Entering the widget is handled as usual and then rearms the hint. The hint event itself is used
// up here and does not reach HandleEvent, whether or not there is a text to show.
void UI_StatWidget::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code == kEventENTR) {
    HandleEvent(event);
    GuiRearmHint(this);
  } else if (event->code == kEventHINT) {
    std::string text;
    if (GetTooltip(text)) {
      if (text.size() > kTooltipLength) text.resize(kTooltipLength);
      GuiShowHint(this, text.c_str());
    }
  } else {
    HandleEvent(event);
  }
}

// Moves x past the icon and a gap of 2 pixels, so the caller can draw its text there. A missing
// icon leaves x alone and the text starts at the frame's edge.
void UI_StatWidget::DrawIcon(DRAW_PORT* port, PIXEL_MAP* icon, int32_t& x, int32_t y) {
  if (!icon) return;
  port->SetTransferMode(kTransferKeyed);
  port->SetKeyColor(kIconKey);
  port->CopyBits(icon, 0, 0, x, y, icon->NominalWidth(), icon->NominalHeight());
  x += icon->NominalWidth() + 2;
}

void UI_StatWidget::DrawText(DRAW_PORT* port, int32_t x, const std::string& text) {
  port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(kStatTextColour);
  port->SetTransferMode(kTransferKeyed);
  port->DrawStringInRect(RECT{x, frame_.y, frame_.width, frame_.height}, kAlignLeft, 0, 0, text.c_str(), -1);
}

void UI_StatWidget::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  int32_t x = frame_.x;
  DrawIcon(port, GetStatIcon(icon_key_), x, frame_.y);
  DrawText(port, x, ShownText());
}

// ---------------------------------------------------------------------------------------------
// The value rows

UI_BuildCostStat::UI_BuildCostStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 1, "%d") {}

int16_t UI_BuildCostStat::GetValue() {
  KV_JITTER* object = GetObject();
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  return static_cast<int16_t>(prototype ? prototype->build_cost : 0);
}

bool UI_BuildCostStat::GetTooltip(std::string& text) {
  text = StatText("Build Cost: %d", GetValue());
  return true;
}

UI_DamageStat::UI_DamageStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 4, "%d") {
  // The type and bullet count are read once, here, and fix the format for the widget's life; only
  // the damage figure is read again later. Armor with 15 shows "-15%", a weapon with damage 12 and
  // 3 bullets shows "12x3".
  KV_JITTER* object = GetObject();
  if (IsType(object, OBJECT_TYPE_ARMOR)) {
    armor_ = true;
    format_ = "-%d%%";
  } else if (IsType(object, OBJECT_TYPE_WEAPON) && BulletCount(object) > 1) {
    format_ = "%dx%d";
    multi_bullet_ = 1;
    bullet_count_ = BulletCount(object);
  }
}

int16_t UI_DamageStat::GetValue() {
  KV_JITTER* object = GetObject();
  return static_cast<int16_t>(object ? object->damage : 0);
}

// The bullet count matters only to the "%dx%d" format; the others ignore it.
std::string UI_DamageStat::ShownText() { return StatText(format_, GetValue(), bullet_count_); }

bool UI_DamageStat::GetTooltip(std::string& text) {
  if (!GetObject()) return false;
  if (armor_)
    text = StatText("Damage Reduction: %d%%", GetValue());
  else if (multi_bullet_)
    text = StatText("Damage: %dx%d", GetValue(), bullet_count_);
  else
    text = StatText("Damage: %d", GetValue());
  return true;
}

UI_FirmPointsStat::UI_FirmPointsStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                     intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 5, "%d"), armor_(IsType(GetObject(), OBJECT_TYPE_ARMOR)) {
  // Armor's figure is an addition, so it carries its sign: 5 shows as "+5".
  if (armor_) format_ = "%+d";
}

int16_t UI_FirmPointsStat::GetValue() {
  KV_JITTER* object = GetObject();
  return static_cast<int16_t>(object ? object->firmpoints : 0);
}

bool UI_FirmPointsStat::GetTooltip(std::string& text) {
  if (!GetObject()) return false;
  text = StatText(armor_ ? "Firm Points Added: %d" : "Firm Points: %d", GetValue());
  return true;
}

UI_HitPointsStat::UI_HitPointsStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 6, "%d"), armor_(IsType(GetObject(), OBJECT_TYPE_ARMOR)) {
  if (armor_) format_ = "%+d";
}

int16_t UI_HitPointsStat::GetValue() {
  KV_JITTER* object = GetObject();
  if (!object) return 0;
  // The condition groups as built and not armor. Only a built object that isn't armor shows its
  // current hit points; armor and unbuilt objects show their maximum.
  return static_cast<int16_t>(object->IsBuilt() && !armor_ ? object->GetHitPoints() : object->GetMaxHitPoints());
}

// Reads the object directly instead of using GetValue, because a built object's hint gives both
// the current and the maximum figure.
bool UI_HitPointsStat::GetTooltip(std::string& text) {
  KV_JITTER* object = GetObject();
  if (!object) return false;
  if (armor_)
    text = StatText("Hit Points Addition: %d", object->GetMaxHitPoints());
  else if (object->IsBuilt())
    text = StatText("Hit Points: %d/%d", object->GetHitPoints(), object->GetMaxHitPoints());
  else
    text = StatText("Maximum Hit Points: %d", object->GetMaxHitPoints());
  return true;
}

UI_MovementStat::UI_MovementStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 9, "%d"), sign_format_("%d") {
  // Armor and weapons show movement as a signed change, so 3 becomes "+3"; other types show the
  // plain number.
  KV_JITTER* object = GetObject();
  if (IsType(object, OBJECT_TYPE_ARMOR) || IsType(object, OBJECT_TYPE_WEAPON)) sign_format_ = "%+d";
}

// For a hoverboard the row gives the local player's movement, not the board's own figure, so
// Refresh also reacts when the player's movement changes.
int32_t UI_MovementStat::Movement() {
  KV_JITTER* object = GetObject();
  if (IsType(object, OBJECT_TYPE_HOVERBOARD)) object = AsJitter(local_player);
  return object ? object->movement : 0;
}

// Replaces the base version because the figure comes from Movement and is remembered in its own
// field.
bool UI_MovementStat::Refresh() {
  const uint16_t value = static_cast<uint16_t>(Movement());
  if (value == last_movement_) return false;
  last_movement_ = value;
  InvalidateText();
  return true;
}

std::string UI_MovementStat::ShownText() { return StatText(sign_format_, Movement()); }

bool UI_MovementStat::GetTooltip(std::string& text) {
  if (!GetObject()) return false;
  text = StatText(sign_format_ == "%+d" ? "Movement: %+d" : "Movement: %d", Movement());
  return true;
}

UI_RangeStat::UI_RangeStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 10, "%d") {}

int16_t UI_RangeStat::GetValue() {
  KV_JITTER* object = GetObject();
  return static_cast<int16_t>(object ? object->range : 0);
}

// Answers even without an object, with a range of 0.
bool UI_RangeStat::GetTooltip(std::string& text) {
  text = StatText("Range: %d", GetValue());
  return true;
}

UI_TransiumUseStat::UI_TransiumUseStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                       intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 11, "%d") {}

int16_t UI_TransiumUseStat::GetValue() {
  KV_JITTER* object = GetObject();
  return static_cast<int16_t>(object ? object->transiumBurnRate : 0);
}

bool UI_TransiumUseStat::GetTooltip(std::string& text) {
  text = StatText("Transium Use: %d", GetValue());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Damage classes and weapon kinds

namespace {

// The position in kDamageClasses is the bit number in the low half of classByte, so the order of
// the rows is fixed by that byte. The icon number is a GetStatIcon key.
struct DAMAGE_CLASS {
  const char* short_name;
  const char* long_name;
  int icon;
};
constexpr DAMAGE_CLASS kDamageClasses[4] = {
    {"Bl", "Ballistic", 18}, {"Be", "Beam", 19}, {"Fl", "Flame", 20}, {"Fr", "Freeze", 21}};

struct WEAPON_KIND {
  const char* short_name;
  const char* long_name;
};
// Indexed by ProjectileType. The row count must agree with the limit tested in
// UI_WeaponKindStat::BuildTexts.
constexpr WEAPON_KIND kWeaponKinds[10] = {
    {"None", "None"},       {"Cannon", "Small Cannon"},   {"Grenade", "Grenade Launcher"},
    {"Laser", "Laser"},     {"Rocket", "Rocket Launcher"}, {"Pulse", "Pulse Laser"},
    {"Bullet", "Bullet"},   {"Flame", "Flame Thrower"},   {"Missile", "Missile Launcher"},
    {"Arty", "Artillery"},
};

}  // namespace

UI_DamageClassStat::UI_DamageClassStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                       intptr_t value, bool long_names, bool class_icons, bool no_vs)
    : UI_StatWidget(owner, frame, listener, value, 14, ""),
      long_names_(long_names),
      class_icons_(class_icons),
      no_vs_(no_vs) {}

// Rebuilds both texts from the object's class bits and answers whether the long one should be
// shown in the row. That takes long_names_ and a single class other than bit 0. With long names
// and no icons or no_vs, mask 0x02 shows "vs. Beam", while 0x06 shows "vs. Be/Fl" and 0x01 shows
// "vs. Bl".
bool UI_DamageClassStat::BuildTexts() {
  short_text_.clear();
  long_text_.clear();
  KV_JITTER* object = GetObject();
  if (!object) return false;
  // Tests the whole byte, not just the four class bits: "None" appears only when no bit at all is
  // set. With only high bits set the loop adds nothing and both texts stay empty.
  if (object->classByte == 0) {
    short_text_ = long_text_ = "None";
    return false;
  }
  const uint8_t mask = object->classByte & 0x0F;
  bool show_long = long_names_ != 0;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(mask & (1 << bit))) continue;
    // The first class gets the lead-in, "vs. " or a space, and later ones a slash. The short text
    // serves as the sign that a class was already added, so it must be tested before anything is
    // appended.
    const char* separator = !short_text_.empty() ? "/" : (!class_icons_ && !no_vs_ ? "vs. " : " ");
    if (!short_text_.empty() || bit == 0) show_long = false;
    short_text_ += separator;
    short_text_ += kDamageClasses[bit].short_name;
    long_text_ += separator;
    long_text_ += kDamageClasses[bit].long_name;
  }
  return show_long;
}

std::string UI_DamageClassStat::ShownText() {
  const bool show_long = BuildTexts();
  return show_long ? long_text_ : short_text_;
}

// The hint uses the long names whatever the row shows; BuildTexts is called for the text and its
// answer is not needed.
bool UI_DamageClassStat::GetTooltip(std::string& text) {
  BuildTexts();
  text = long_text_;
  return true;
}

// With class icons the row becomes a column: each set bit's icon goes below the last with a gap of
// 1 pixel, and no text is drawn. A missing icon takes up no space.
void UI_DamageClassStat::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  KV_JITTER* object = GetObject();
  if (class_icons_) {
    const uint8_t mask = object ? object->classByte & 0x0F : 0;
    int32_t y = frame_.y;
    for (int bit = 0; bit < 4; ++bit) {
      if (!(mask & (1 << bit))) continue;
      PIXEL_MAP* icon = GetStatIcon(kDamageClasses[bit].icon);
      if (!icon) continue;
      // Set anew for each icon, since DrawIcon moves x to the right and the column would otherwise
      // slant.
      int32_t x = frame_.x;
      DrawIcon(port, icon, x, y);
      y += icon->NominalHeight() + 1;
    }
    return;
  }
  int32_t x = frame_.x;
  // Long names start at the frame's left edge, without the icon.
  if (!long_names_) DrawIcon(port, GetStatIcon(icon_key_), x, frame_.y);
  DrawText(port, x, ShownText());
}

UI_WeaponKindStat::UI_WeaponKindStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                     intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 14, "") {}

// Goes from the weapon's prototype to the prototype of its projectile, whose type picks the short
// text and whose "name" entry becomes the hint. Without a projectile both texts are "None".
// Anything but a weapon leaves both empty.
void UI_WeaponKindStat::BuildTexts() {
  short_text_.clear();
  long_text_.clear();
  KV_JITTER* object = GetObject();
  if (!IsType(object, OBJECT_TYPE_WEAPON)) return;
  if (object->classByte == 0) {
    short_text_ = "None";
    return;
  }
  PROTOTYPE* weapon = object->GetPrototype();
  PROTOTYPE* projectile = weapon ? FindPrototype(weapon->projectile_model) : nullptr;
  const int kind = projectile ? projectile->ProjectileType() : 0;
  // Kinds from 10 up have no row in kWeaponKinds; leaving here keeps the index inside the table
  // and both texts empty.
  if (kind >= 10) return;
  short_text_ = kWeaponKinds[kind].short_name;
  if (!projectile) {
    long_text_ = kWeaponKinds[0].long_name;
  } else if (const char* name = projectile->Get("name")) {
    long_text_ = name;
  }
}

std::string UI_WeaponKindStat::ShownText() {
  BuildTexts();
  return short_text_;
}

bool UI_WeaponKindStat::GetTooltip(std::string& text) {
  BuildTexts();
  text = long_text_;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Readied items and modification scope

UI_ReadyItemsStat::UI_ReadyItemsStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                     intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 13, "") {
  LoadCategoryIcons();
  // Sets the three presence flags before the first Draw, which relies on them and not on the
  // object.
  Refresh();
}

UI_ReadyItemsStat::~UI_ReadyItemsStat() { ReleaseCategoryIcons(); }

// An item counts as present only while its reference is resolved, so the row also changes when a
// reference resolves or is lost later. Without an object all three flags go to 0.
bool UI_ReadyItemsStat::Refresh() {
  KV_JITTER* object = GetObject();
  auto present = [](const KV_REFERENCE& item) -> uint8_t { return item.GetState() == KV_OBJECT_BASE::kResolved; };
  const uint8_t weapon = object ? present(object->GetWeapon()) : 0;
  const uint8_t armor = object ? present(object->GetArmor()) : 0;
  const uint8_t modifier = object ? present(object->GetModifier()) : 0;
  bool changed = false;
  // Goes through all three flags without stopping at the first difference, so one call brings the
  // whole row up to date.
  for (auto [field, now] : {std::pair{&weapon_, weapon}, std::pair{&armor_, armor}, std::pair{&modifier_, modifier}}) {
    if (*field == now) continue;
    *field = now;
    changed = true;
    InvalidateSelf();
  }
  return changed;
}

// The icons are packed to the left, so an icon's place depends on which items come before it. The
// rectangles are stored for TooltipAt, and an absent item gets an empty one.
void UI_ReadyItemsStat::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  int32_t x = frame_.x;
  weapon_rect_ = weapon_ ? DrawCategory(port, 6, x, frame_.y) : RECT{};
  armor_rect_ = armor_ ? DrawCategory(port, 0, x, frame_.y) : RECT{};
  modifier_rect_ = modifier_ ? DrawCategory(port, 4, x, frame_.y) : RECT{};
}

// Finds the item by the rectangles of the last Draw. The flags are tested too, because Refresh can
// clear one before the next Draw has emptied its rectangle.
bool UI_ReadyItemsStat::TooltipAt(POINT point, std::string& text) {
  KV_JITTER* object = GetObject();
  if (!object) return false;
  if (armor_ && armor_rect_.Contains(point))
    text = "Armor: " + NameOf(object->GetArmor());
  else if (weapon_ && weapon_rect_.Contains(point))
    text = "Weapon: " + NameOf(object->GetWeapon());
  else if (modifier_ && modifier_rect_.Contains(point))
    text = "Modifier: " + NameOf(object->GetModifier());
  else
    return false;
  return true;
}

// Only the hint differs from the base: it needs the pointer's position to tell which icon is
// meant, which GetTooltip does not receive.
void UI_ReadyItemsStat::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code != kEventHINT) return UI_StatWidget::DispatchEvent(event);
  std::string text;
  if (!TooltipAt(POINT{event->x, event->y}, text) || text.empty()) return;
  if (text.size() > kTooltipLength) text.resize(kTooltipLength);
  GuiShowHint(this, text.c_str());
}

UI_ModifiesStat::UI_ModifiesStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 3, "") {
  LoadCategoryIcons();
}

UI_ModifiesStat::~UI_ModifiesStat() { ReleaseCategoryIcons(); }

bool UI_ModifiesStat::GetTooltip(std::string& text) {
  text = "Modifier Recipient";
  return true;
}

void UI_ModifiesStat::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  port->SetFont(InterfaceFonts().arial9);
  port->SetTransferMode(kTransferKeyed);
  port->DrawStringInRect(frame_, kAlignLeft, 0, 0, "Modifies:", -1);
  // Each set bit of the scope that appears in the table below draws one icon, in the table's
  // order. A scope of 0x18 has bits 3 and 4 set and shows category 5, then category 6 to its
  // right.
  const uint16_t scope = Scope(GetObject());
  // Rover, building, armor, weapon, hoverboard: the object type's bit and its category.
  constexpr int kOrder[5][2] = {{3, 5}, {2, 1}, {6, 0}, {4, 6}, {13, 7}};
  // Leaves room for the "Modifies:" label; DrawCategory moves x on from here.
  int32_t x = frame_.x + 48;
  for (const auto& [bit, category] : kOrder)
    if (scope & (1u << bit)) DrawCategory(port, category, x, frame_.y);
}

// ---------------------------------------------------------------------------------------------
// Load and hit points

UI_CapacityStat::UI_CapacityStat(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
                                 bool bar)
    : UI_StatWidget(owner, frame, listener, value, 3, "%d/%d"), bar_(bar) {
  Refresh();
}

// Draw and GetTooltip use the stored load and capacity, so what they show changes only through
// this method. The whole widget is invalidated because the bar form has no separate text area.
bool UI_CapacityStat::Refresh() {
  KV_JITTER* object = GetObject();
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  const uint8_t load = static_cast<uint8_t>(object ? object->GetBulk() : 0);
  const uint8_t capacity = prototype ? prototype->inventory_capacity : 0;
  if (load == load_ && capacity == capacity_) return false;
  load_ = load;
  capacity_ = capacity;
  InvalidateSelf();
  return true;
}

// Here a high ratio is the bad end, the reverse of ScaleLevel. Both limits are exclusive: 13 of 20
// is still entry 0, 17 of 20 is entry 1, and 18 of 20 is entry 2.
uint32_t UI_CapacityStat::TextColour(int load, int capacity) {
  // No capacity: an empty container is fine, anything in it is over.
  if (capacity == 0) return StatBarBright[load == 0 ? 0 : 2];
  const double ratio = static_cast<double>(load) / capacity;
  return StatBarBright[ratio > 0.85 ? 2 : ratio > 0.65 ? 1 : 0];
}

bool UI_CapacityStat::GetTooltip(std::string& text) {
  if (!GetObject()) return false;
  text = StatText("Inventory Capacity: %d/%d", load_, capacity_);
  return true;
}

void UI_CapacityStat::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  if (bar_) {
    if (PIXEL_MAP* record = GetRecordArt(false)) {
      port->SetTransferMode(kTransferCopy);
      port->CopyBits(record, 1, 39, frame_.x + 1, frame_.y + 1, 80, 6);
    }
    // Not coloured by level, so the bar keeps the colour of entry 3 however full it is. A load of
    // 10 of 40 fills 18 of the 74 pixels, the last of them bright.
    KV_ScaleBar(load_, capacity_, RECT{frame_.x + 4, frame_.y + 2, 74, 4}, false, false, false, port);
    return;
  }
  int32_t x = frame_.x;
  DrawIcon(port, GetStatIcon(icon_key_), x, frame_.y);
  port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(TextColour(load_, capacity_));
  port->SetTransferMode(kTransferKeyed);
  const std::string text = StatText(format_, load_, capacity_);
  port->DrawStringInRect(RECT{x, frame_.y, frame_.width, frame_.height}, kAlignLeft, 0, 0, text.c_str(), -1);
}

UI_HitPointBar::UI_HitPointBar(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_StatWidget(owner, frame, listener, value, 3, "") {
  // Fills the fields directly, so the first Refresh reports a change only if the figures have
  // moved since.
  Read(&hit_points_, &maximum_);
}

void UI_HitPointBar::Read(uint16_t* hit_points, uint16_t* maximum) {
  KV_JITTER* object = GetObject();
  *hit_points = object ? object->GetHitPoints() : 0;
  *maximum = object ? object->GetMaxHitPoints() : 0;
}

bool UI_HitPointBar::Refresh() {
  uint16_t hit_points = 0, maximum = 0;
  Read(&hit_points, &maximum);
  if (hit_points == hit_points_ && maximum == maximum_) return false;
  hit_points_ = hit_points;
  maximum_ = maximum;
  InvalidateSelf();
  return true;
}

bool UI_HitPointBar::GetTooltip(std::string& text) {
  if (!GetObject()) return false;
  text = StatText("Hit Points: %d/%d", hit_points_, maximum_);
  return true;
}

void UI_HitPointBar::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  const RECT& f = frame_;
  RECT bar;
  // A height of exactly 33 selects the form with the record art behind the bar. Any other height
  // draws a plain frame in the bar's own level colour.
  if (f.height == 33) {
    if (PIXEL_MAP* record = GetRecordArt(false)) {
      port->SetTransferMode(kTransferCopy);
      port->CopyBits(record, 81, 3, f.x, f.y, f.width, f.height);
    }
    bar = RECT{f.x + 1, f.y + 3, f.width - 2, f.height - 6};
  } else {
    // Clamped as in KV_ScaleBar, so the frame and the fill get the same level. With a maximum of 0
    // the ratio is 0: the frame takes the lowest level's colour and KV_ScaleBar leaves the inside
    // empty.
    const double ratio = maximum_ ? static_cast<double>(std::min(hit_points_, maximum_)) / maximum_ : 0.0;
    port->SetForeColor(StatBarBright[ScaleLevel(ratio)]);
    port->FrameRect(f.x, f.y, f.width - 2, f.height - 5, 1, 1);
    bar = RECT{f.x + 1, f.y + 1, f.width - 4, f.height - 8};
  }
  KV_ScaleBar(hit_points_, maximum_, bar, true, true, false, port);
}
