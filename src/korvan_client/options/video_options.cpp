/*
 * Lets the player choose graphics detail, resolution and renderer, hands detail changes to the
 * display as they are made and writes the choices out as Tcl property sets. Slots 0 to 2 of
 * presets_ hold the low, medium and high sets, slot 3 the custom set as read or kept, and slot 4
 * the custom set being edited; current_ points at the slot in force. OnEvent changes user_ or the
 * slot behind current_, and EnsureCustom must run before such a write or a fixed preset would be
 * altered. The controls must exist before SelectLevel or SelectResolution, as both end in
 * UpdateControls.
 */
#include "korvan_client/options/video_options.h"

#include <cstdio>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_scene/display.h"
#include "korvan_scene/video_user_settings.h"
#include "korvan_shared/property_set.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr POINT kRadioPictures[3] = {{0, 37}, {0, 19}, {0, 1}};
constexpr POINT kCheckPictures[3] = {{92, 37}, {92, 19}, {92, 1}};
// Both arrays are indexed by level minus 400: level 402 is "HIGH" on its button and "High" in the
// section title.
const char* const kLevelLabels[4] = {"LOW", "MEDIUM", "HIGH", "CUSTOM"};
const char* const kLevelWords[4] = {"Low", "Medium", "High", "Custom"};
struct CHECK_SPEC {
  int command;
  RECT rect;
  RECT box;
  const char* label;
};
// The order is that of details_, which UpdateControls addresses by fixed index: 0 shadows, 1
// dynamic lights, 2 fog, 3 translucency. The commands skip 22, so GetButton searches this table
// instead of subtracting a base.
constexpr CHECK_SPEC kDetailChecks[4] = {
    {20, {29, 116, 158, 17}, {153, 116, 34, 17}, "Shadows"},
    {21, {29, 141, 158, 17}, {153, 141, 34, 17}, "Dynamic Lights"},
    {23, {230, 116, 158, 17}, {344, 116, 34, 17}, "Fogging"},
    {24, {230, 141, 158, 17}, {344, 141, 34, 17}, "Translucency"},
};
// The commands run without a gap from 28, in the order of kWidths and kHeights, so command minus
// 28 indexes all three: 30 gives 2, which is 800 by 600.
constexpr CHECK_SPEC kResolutionChecks[4] = {
    {28, {29, 242, 70, 17}, {79, 242, 20, 17}, "512x384"},
    {29, {120, 242, 70, 17}, {160, 242, 20, 17}, "640x480"},
    {30, {211, 242, 70, 17}, {251, 242, 20, 17}, "800x600"},
    {31, {302, 242, 70, 17}, {342, 242, 20, 17}, "1024x768"},
};
// The renderer: the Direct3D back end on the main device when ticked, else the software renderer.
// The display reads the choice ("display_device" 1000 or 1002) when it starts, so it takes
// effect at the next start, as the page says of its device choices.
constexpr CHECK_SPEC kRendererCheck = {26, {309, 66, 90, 17}, {375, 66, 20, 17}, "Direct3D"};
constexpr int32_t kDirect3DMainDevice = 1000;
constexpr int32_t kSoftwareRenderer = 1002;
constexpr int kWidths[4] = {512, 640, 800, 1024};
constexpr int kHeights[4] = {384, 480, 600, 768};
struct VIDEO_OPTIONS_SLIDER_SPEC {
  int command;
  RECT rect;
  int page;
  const char* name;
};
// Command minus 16 is the index into sliders_, so the commands must stay consecutive and in this
// order.
constexpr VIDEO_OPTIONS_SLIDER_SPEC kVideoOptionsSliders[4] = {
    {16, {197, 169, 152, 9}, 40, "Effects Detail"},
    {17, {197, 187, 152, 9}, 15, "Brightness"},
    {18, {197, 205, 152, 9}, 15, "Viewable Distance"},
    {19, {197, 225, 152, 9}, 15, "Texture Detail"},
};

const char* Bool(bool value) { return value ? "true" : "false"; }

// Fog, translucency and texture detail are not passed on here; SettingsText puts them into the
// settings file.
DISPLAY_VIDEO_SET ToDisplay(const VIDEO_DETAIL_SETTINGS& s) {
  DISPLAY_VIDEO_SET set;
  set.shadows = s.shadows;
  set.dynamic_lights = s.dynamic_lights;
  set.model_detail = s.model_detail;
  set.effects_detail = s.effects_detail;
  set.brightness = s.brightness;
  set.viewable_distance = s.viewable_distance;
  return set;
}

// A width that is not offered falls to index 1, so 1280 would be shown and saved as 640 by 480.
int ResolutionIndex(int width) {
  switch (width) {
    case 512: return 0;
    case 800: return 2;
    case 1024: return 3;
    default: return 1;
  }
}

}  // namespace

// Rounds an effects value to the nearer multiple of 20 and gives one less, with -1 for zero and
// below and 99 from 80 up. A result fed back in comes out unchanged (39 stays 39), so repeated
// saving does not make the value drift.
int VIDEO_OPTIONS::EffectsStep(int v) {
  if (v <= 0) return -1;
  if (v >= 80) return 99;
  static constexpr int kSteps[] = {0, 20, 40, 60, 80};
  for (int i = 1; i < 5; ++i) {
    const int e = kSteps[i];
    if (v < e) {
      const int d = kSteps[i - 1];
      // A tie goes down: 30 lies 10 from both 20 and 40 and gives 19, while 35 gives 39.
      return e - v < v - d ? e - 1 : d - 1;
    }
  }
  return 99;
}

void VIDEO_OPTIONS::ReadPreset(const char* set_name, VIDEO_DETAIL_SETTINGS* r) {
  PROPERTY_SET* set = FindPropertySet(set_name);
  // Without the set the page still gets usable values: the defaults of the structure, with a
  // viewable distance of 25.
  if (!set) {
    *r = VIDEO_DETAIL_SETTINGS{};
    r->viewable_distance = 25;
    return;
  }
  r->shadows = PROPERTY_SET::GetBool(set, "shadows");
  r->dynamic_lights = PROPERTY_SET::GetBool(set, "dynamic_lights");
  r->model_detail = PROPERTY_SET::GetBool(set, "model_detail");
  r->brightness = PROPERTY_SET::GetInt(set, "brightness");
  r->viewable_distance = PROPERTY_SET::GetInt(set, "viewable_distance");
  r->effects_detail = PROPERTY_SET::GetInt(set, "effects_detail");
  r->table_fog = PROPERTY_SET::GetBool(set, "use_table_fog");
  r->alpha = PROPERTY_SET::GetBool(set, "use_alpha");
}

// Writes both sets in full. The custom values go in whatever the level is, so a player on Low
// keeps them in the file. Windowed mode and the mipmap levels are fixed text, since no control or
// field here holds them. The arguments must follow the order of the format's placeholders.
std::string VIDEO_OPTIONS::SettingsText(const VIDEO_DETAIL_SETTINGS& c, const VIDEO_USER_SETTINGS& u) {
  const char* level = u.level == 400 ? "low" : u.level == 401 ? "med" : u.level == 402 ? "high" : "custom";
  // Width and height are both taken by this one index, so the file holds a matching pair even when
  // the stored width is not offered.
  const int r = ResolutionIndex(u.full_screen_width);
  char text[2048];
  std::snprintf(text, sizeof text,
                "#### These are the User's Video Settings ####\n"
                "kv_add_property_set video_custom_set { \n"
                "\t{ shadows\t\t%s }\n"
                "\t{ dynamic_lights\t%s }\n"
                "\t{ model_detail\t\t%s }\n"
                "\t{ effects_detail\t%d }\n"
                "\t{ brightness\t\t%d }\n"
                "\t{ viewable_distance\t%d }\n"
                "\t{ use_table_fog\t%s }\n"
                "\t{ use_alpha\t%s } \n"
                "}\n"
                "\n"
                "kv_add_property_set video_user_settings { \n"
                "\t{ level\t\t%s }\n"
                "\t{ hardware_on\t%s }\n"
                "\t{ start_in_main_device\t\t%s }\n"
                "\t{ use_vertex_fog\t\t%s }\n"
                "\t{ use_triple_buffering\t\t%s }\n"
                "\t{ render_to_video_memory\t\t%s }\n"
                "\t{ display_device\t%d }\n"
                "\t{ full_screen_width\t %d }\n"
                "\t{ full_screen_height\t %d }\n"
                "\t{ start_in_windowed_mode \t false }\n"
                "\t{ mipmap_levels 8 }\n"
                "\t{ texture_detail\t%d }\n"
                "}\n",
                Bool(c.shadows), Bool(c.dynamic_lights), Bool(c.model_detail), EffectsStep(c.effects_detail),
                c.brightness, c.viewable_distance, Bool(c.table_fog), Bool(c.alpha), level, Bool(u.hardware_on),
                Bool(u.start_in_main_device), Bool(u.vertex_fog), Bool(u.triple_buffering),
                Bool(u.render_to_video_memory), u.display_device, kWidths[r], kHeights[r], u.texture_detail);
  return text;
}

void VIDEO_OPTIONS::SaveUserSettings(const VIDEO_DETAIL_SETTINGS& custom, const VIDEO_USER_SETTINGS& user) {
  KV_SavePlayerFile(kVideoSettingsFile, SettingsText(custom, user));
}

VIDEO_OPTIONS::VIDEO_OPTIONS(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                             EVENT_HANDLER* listener, int id)
    : SETTINGS_PAGE(owner, parent, canvas, layout, listener, id) {
  // Paired with ReleasePdaArt in the destructor.
  AcquirePdaArt();
  // The range used when there is no sound manager to ask.
  int minimum = 0;
  int maximum = 100;
  if (GlobalSoundManager) GlobalSoundManager->GetVolumeRange(minimum, maximum);
  // The player's settings over the game's, as the display reads them: a file holding only some
  // shows (and is written back with) the game's for the others, its level among them.
  USER_VIDEO_SETTINGS settings;
  ReadUser(settings.Exists() ? &settings : nullptr, true);
  ReadPreset("video_low_set", &presets_[0]);
  ReadPreset("video_med_set", &presets_[1]);
  ReadPreset("video_high_set", &presets_[2]);
  ReadPreset("video_custom_set", &presets_[3]);
  // Editing works on the copy in slot 4, so slot 3 keeps the custom values as read until an
  // accept.
  presets_[4] = presets_[3];
  for (int i = 0; i < 4; ++i)
    levels_[i] = new OPTION_CHECK_BUTTON(this, RECT{29 + 70 * i, 66, 56, 17}, RECT{29 + 70 * i, 66, 56, 17},
                                         kRadioPictures[0], kRadioPictures[1], kRadioPictures[2], nullptr,
                                         kLevelLabels[i], kLevelLabels[i], Sink(), 400 + i);
  for (int i = 0; i < 4; ++i) {
    const CHECK_SPEC& c = kDetailChecks[i];
    details_[i] = new OPTION_CHECK_BUTTON(this, c.rect, c.box, kCheckPictures[0], kCheckPictures[1], kCheckPictures[2],
                                          c.label, nullptr, nullptr, Sink(), c.command);
  }
  for (int i = 0; i < 4; ++i) {
    const CHECK_SPEC& c = kResolutionChecks[i];
    resolutions_[i] = new OPTION_CHECK_BUTTON(this, c.rect, c.box, kCheckPictures[0], kCheckPictures[1],
                                              kCheckPictures[2], c.label, nullptr, nullptr, Sink(), c.command);
  }
  for (int i = 0; i < 4; ++i) {
    // Brightness and viewable distance run over the sound manager's volume range, the other two
    // from 0 to 100.
    const bool volume_range = i == 1 || i == 2;
    sliders_[i] = NewOptionSlider(this, kVideoOptionsSliders[i].rect, volume_range ? minimum : 0, volume_range ? maximum : 100,
                                  kVideoOptionsSliders[i].page, false, Sink(), kVideoOptionsSliders[i].command);
  }
  renderer_ = new OPTION_CHECK_BUTTON(this, kRendererCheck.rect, kRendererCheck.box, kCheckPictures[0], kCheckPictures[1],
                                      kCheckPictures[2], kRendererCheck.label, nullptr, nullptr, Sink(),
                                      kRendererCheck.command);
  // These come last because UpdateControls touches the check boxes, the sliders and the renderer
  // box, and reads its values through current_, which SelectLevel sets.
  SelectLevel(user_.level);
  SelectResolution(28 + ResolutionIndex(user_.full_screen_width));
}

VIDEO_OPTIONS::~VIDEO_OPTIONS() { ReleasePdaArt(); }

// Copies a settings set into user_; a null set gives false and leaves user_ as it was. Without
// with_width the chosen resolution is kept, as restore defaults wants. The height is not read,
// because it follows from the width.
bool VIDEO_OPTIONS::ReadUser(PROPERTY_SET* set, bool with_width) {
  if (!set) return false;
  user_.level = PROPERTY_SET::GetLevel(set);
  user_.hardware_on = PROPERTY_SET::GetBool(set, "hardware_on");
  user_.start_in_main_device = PROPERTY_SET::GetBool(set, "start_in_main_device");
  user_.vertex_fog = PROPERTY_SET::GetBool(set, "use_vertex_fog");
  user_.triple_buffering = PROPERTY_SET::GetBool(set, "use_triple_buffering");
  user_.render_to_video_memory = PROPERTY_SET::GetBool(set, "render_to_video_memory");
  user_.display_device = PROPERTY_SET::GetInt(set, "display_device");
  if (with_width) user_.full_screen_width = PROPERTY_SET::GetInt(set, "full_screen_width");
  user_.texture_detail = PROPERTY_SET::GetInt(set, "texture_detail");
  return true;
}

// Level 403 and anything outside 400 to 402 give slot 4, the custom values as edited, not slot 3.
const VIDEO_DETAIL_SETTINGS& VIDEO_OPTIONS::GetPreset(int level) const {
  return presets_[level >= 400 && level <= 402 ? level - 400 : 4];
}

OPTION_CHECK_BUTTON* VIDEO_OPTIONS::GetButton(int command) const {
  if (command >= 400 && command <= 403) return levels_[command - 400];
  if (command >= 28 && command <= 31) return resolutions_[command - 28];
  if (command == kRendererCheck.command) return renderer_;
  for (int i = 0; i < 4; ++i)
    if (kDetailChecks[i].command == command) return details_[i];
  return nullptr;
}

UI_ScrollList* VIDEO_OPTIONS::GetSlider(int command) const {
  return command >= 16 && command <= 19 ? sliders_[command - 16] : nullptr;
}

// Choosing a level moves the pointer and copies no values. Custom edits in slot 4 therefore
// outlast a look at Low and are back when 403 is chosen, unless a detail was changed in between,
// since EnsureCustom then overwrites the slot.
void VIDEO_OPTIONS::SelectLevel(int level) {
  if (level >= 400 && level <= 403) {
    for (int i = 0; i < 4; ++i) levels_[i]->SetSelected(400 + i == level, true);
    current_ = &presets_[level == 403 ? 4 : level - 400];
  }
  user_.level = level;
  UpdateControls();
  InvalidateSelf();
}

void VIDEO_OPTIONS::SelectResolution(int command) {
  if (command >= 28 && command <= 31) {
    for (int i = 0; i < 4; ++i) resolutions_[i]->SetSelected(28 + i == command, true);
    // Only the width is kept; command 31 stores 1024, and the height 768 is looked up when saving.
    user_.full_screen_width = kWidths[command - 28];
  }
  resolution_ = command;
  UpdateControls();
  InvalidateSelf();
}

void VIDEO_OPTIONS::UpdateControls() {
  renderer_->SetSelected(UsesDirect3D(), true);
  details_[0]->SetSelected(current_->shadows, true);
  details_[1]->SetSelected(current_->dynamic_lights, true);
  // Direct3D decides fog and translucency itself. The renderer can change on the page (its box,
  // restore defaults, cancel), so the two boxes come back whenever the choice is software again.
  details_[2]->SetEnabled(!user_.hardware_on, true);
  details_[3]->SetEnabled(!user_.hardware_on, true);
  // With Direct3D the two marks are not refreshed, but the flags stay in the preset, so going back
  // to software shows the stored choice again.
  if (!user_.hardware_on) {
    details_[2]->SetSelected(current_->table_fog, true);
    details_[3]->SetSelected(current_->alpha, true);
  }
  sliders_[0]->SetScrollPos(current_->effects_detail, false, false);
  sliders_[1]->SetScrollPos(current_->brightness, false, false);
  sliders_[2]->SetScrollPos(current_->viewable_distance, false, false);
  // Texture detail belongs to user_ and not to a preset, so a change of level leaves it alone.
  sliders_[3]->SetScrollPos(user_.texture_detail, false, false);
}

bool VIDEO_OPTIONS::UsesDirect3D() const {
  // What draws, as the start found it and noted it in "hardware_on" (the box sets the two
  // together): the second device (1001) is the driver dialog's software renderer on a machine
  // with one video device.
  return user_.hardware_on;
}

// Makes the values in force the start of a custom set: on Medium, slot 1 is copied to slot 4 and
// the level becomes 403, so the edit that follows changes one value and the rest stay as on
// Medium. On custom already it does nothing, or earlier edits would be at risk.
void VIDEO_OPTIONS::EnsureCustom() {
  if (user_.level == 403) return;
  presets_[4] = *current_;
  SelectLevel(403);
}

void VIDEO_OPTIONS::ApplyCurrent(bool force) { DISPLAY::ApplySettings(ToDisplay(*current_), force); }

void VIDEO_OPTIONS::OnEvent(WIDGET_EVENT* event) {
  const int command = event->source ? static_cast<int>(event->source->GetValue()) : 0;
  if (event->code != kEventVAL0 || !event->source) {
    SETTINGS_PAGE::OnEvent(event);
    return;
  }
  // The number alone is not enough: the event must come from this page's own slider with that
  // command.
  if (command >= 16 && command <= 19 && event->source == GetSlider(command)) {
    const int v = static_cast<int>(event->value);
    KERNEL_LOG("Got ScrollValue: " << v);
    EnsureCustom();
    if (command == 16) current_->effects_detail = v;
    else if (command == 17) current_->brightness = v;
    else if (command == 18) current_->viewable_distance = v;
    else user_.texture_detail = v;
    // When EnsureCustom changes the level, UpdateControls sets the sliders from the stored values,
    // which still lack v, so the position is set again here.
    GetSlider(command)->SetScrollPos(v, false, false);
    ApplyCurrent(false);
    return;
  }
  if (command == 20 || command == 21 || command == 23 || command == 24) {
    EnsureCustom();
    // The reference is bound after EnsureCustom has moved current_ to slot 4; bound earlier, the
    // flip would land in the Low, Medium or High preset.
    bool& flag = command == 20   ? current_->shadows
                 : command == 21 ? current_->dynamic_lights
                 : command == 23 ? current_->table_fog
                                 : current_->alpha;
    flag = !flag;
    event->source->SetSelected(flag, true);
    ApplyCurrent(false);
    return;
  }
  if (command == kRendererCheck.command) {
    // The box toggles the page's choice: the press has already cleared the button's own selected
    // flag, so the flag cannot tell what the box showed.
    const bool direct3d = !UsesDirect3D();
    // These three fields change together, and the level stays as it is, since the renderer is no
    // part of a preset.
    user_.display_device = direct3d ? kDirect3DMainDevice : kSoftwareRenderer;
    user_.hardware_on = direct3d;
    user_.start_in_main_device = direct3d;
    UpdateControls();
    InvalidateSelf();
    return;
  }
  if (command >= 28 && command <= 31) {
    SelectResolution(command);
    ApplyCurrent(false);
    return;
  }
  if (command >= 400 && command <= 403) {
    SelectLevel(command);
    ApplyCurrent(false);
    return;
  }
  // What is left, such as the tabs and the accept, cancel and defaults buttons, is the base
  // page's; its values 1 to 3 and 7 to 9 do not meet the numbers used above.
  SETTINGS_PAGE::OnEvent(event);
}

void VIDEO_OPTIONS::LoadUserSettings() {
  // What was last kept: the player's settings, or before his first OK the game's, which the page
  // opened on. The resolution and the custom values come back too, so that an OK on another page
  // does not save what was cancelled here.
  USER_VIDEO_SETTINGS settings;
  if (!ReadUser(settings.Exists() ? &settings : nullptr, true)) return;
  // Both custom slots are refilled before SelectLevel, which shows the values behind current_;
  // later, the controls would keep showing the cancelled edits.
  ReadPreset("video_custom_set", &presets_[3]);
  presets_[4] = presets_[3];
  SelectLevel(user_.level);
  SelectResolution(28 + ResolutionIndex(user_.full_screen_width));
  ApplyCurrent(false);
  DISPLAY::ApplySettings(ToDisplay(presets_[3]), true);
}

void VIDEO_OPTIONS::LoadDefaults() {
  // Without the defaults set nothing on the page changes.
  if (!ReadUser(FindPropertySet("video_Korvan_settings"), false)) return;
  // If the defaults name the custom level, unsaved edits in slot 4 give way to the values last
  // read or kept.
  if (user_.level == 403) presets_[4] = presets_[3];
  SelectLevel(user_.level);
  ApplyCurrent(false);
}

void VIDEO_OPTIONS::SaveSettings() {
  // On the custom level the edits now become the kept values, which restore defaults may copy
  // back.
  if (user_.level == 403) presets_[3] = presets_[4];
  SaveUserSettings(presets_[4], user_);
  // The script runs again after the write, so that a later cancel reads sets that match the saved
  // file.
  SourceOptionsScript("options.tcl");
}

void VIDEO_OPTIONS::Draw(DRAW_PORT* port, RECT rect) {
  SETTINGS_PAGE::Draw(port, rect);
  // The bars and texts go to the page's own canvas alone; for another port the base drawing is
  // all.
  if (!port || port != GetCanvas()) return;
  DrawSection(port, 53, kSolidBlack, 0xff00, "Graphics Quality", nullptr);
  // Custom is assumed unless one of the first three buttons is marked: with the second marked, the
  // title reads "Medium Graphics Setting".
  int selected = 3;
  for (int i = 0; i < 3; ++i)
    if (levels_[i]->IsSelected()) selected = i;
  const std::string title = std::string(kLevelWords[selected]) + " Graphics Setting";
  const bool custom = levels_[3]->IsSelected();
  DrawSection(port, 96, custom ? kSolidBlack : 0xff00, custom ? 0xff00 : 0x4c50, title.c_str(), nullptr);
  CANVAS_STATE saved(port);
  port->SetFont(OptionsFont());
  port->SetForeColor(0x2bb88);
  port->SetTransferMode(kTransferKeyed);
  if (port->GetFont()) {
    // The labels are placed from the slider's rectangle: one at x 197 and 152 wide has MIN from
    // 166 to 191 and MAX from 355, 6 units clear on either side.
    for (const VIDEO_OPTIONS_SLIDER_SPEC& s : kVideoOptionsSliders) {
      const RECT r = s.rect;
      port->DrawStringInRect(RECT{r.x - 6 - 25, r.y, 25, r.height}, kAlignRight, 0, 0, "MIN", -1);
      port->DrawStringInRect(RECT{r.Right() + 6, r.y, 40, r.height}, kAlignLeft, 0, 0, "MAX", -1);
      port->DrawStringInRect(RECT{29, r.y, r.x - 29, r.height}, kAlignLeft, 0, 0, s.name, -1);
    }
    port->DrawStringInRect(RECT{27, 264, 152, 12}, kAlignLeft, 0, 0,
                           "These settings will take effect the next time that you log in.", -1);
  }
  port->SetForeColor(0xff00);
  // The frame reaches from y 220 to 280 and so takes in the texture detail slider, the resolution
  // boxes and the note about the next log-in.
  port->FrameRect(24, 220, 356, 60, 1, 1);
}
