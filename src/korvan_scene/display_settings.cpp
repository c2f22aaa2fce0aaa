// The display's configuration from the display property sets, and the video set in force.
#include <cmath>
#include <strings.h>

#include "engine/ge_math.h"
#include "engine/ge_camera.h"
#include "engine/ge_light.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "korvan_scene/property_set.h"
#include "korvan_scene/video_user_settings.h"
#include "korvan_shared/property_set.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr size_t kMaxAssetFileName = 259;


// A bool value: "true" in any letter case is on; an absent key gives `absent`.
bool GetBool(PROPERTY_SET* set, const char* key, bool absent) {
  const char* value = set->Get(key);
  if (!value) return absent;
  return strcasecmp(value, "true") == 0;
}

// An integer value; an absent key gives `absent`.
int32_t GetIntOr(PROPERTY_SET* set, const char* key, int32_t absent) {
  return set->Get(key) ? PROPERTY_ACCESS(set).GetInt(key) : absent;
}

// Three floats, read only when the key is present.
void GetTriple(PROPERTY_SET* set, const char* key, float* out) {
  if (set->Get(key)) PROPERTY_ACCESS(set).GetFloatList(key, out, 3);
}

void ReadDisplayDefaults(PROPERTY_SET* set, DISPLAY_SETTINGS& s) {
  PROPERTY_ACCESS access(set);
  GetTriple(set, "ambient_color", s.ambient_color);
  GetTriple(set, "sunlight_color", s.sunlight_color);
  if (set->Get("sunlight_vector")) {
    GetTriple(set, "sunlight_vector", s.sunlight_vector);
    geVector v{s.sunlight_vector[0], s.sunlight_vector[1], s.sunlight_vector[2]};
    geNormalize(&v, &v);
    s.sunlight_vector[0] = v.x;
    s.sunlight_vector[1] = v.y;
    s.sunlight_vector[2] = v.z;
  }
  GetTriple(set, "fog_color", s.fog_color);
  s.allow_2d_mode = access.GetInt("allow_2d_mode") != 0;
  s.med_lod_min = set->Get("med_lod_min") != nullptr;  // presence alone decides
  s.fx_detail_level = access.GetTruncated("fx_detail_level", 100.0f);
  s.day_cycle_hours = access.GetFloat("day_cycle", 3.3333333f);
  s.far_clipping = access.GetFloat("far_clipping", 0.0f);
}

// The full-screen sizes the display accepts; any other pair becomes 640 by 480.
bool AcceptedScreenSize(int32_t width, int32_t height) {
  static constexpr int32_t kSizes[][2] = {{640, 480}, {1024, 768}, {800, 600}, {512, 384}, {320, 240}};
  for (const auto& size : kSizes)
    if (size[0] == width && size[1] == height) return true;
  return false;
}

void ReadUserSettings(PROPERTY_SET* set, DISPLAY_SETTINGS& s) {
  s.hardware = GetBool(set, "hardware_on", false);
  s.start_in_main_device = GetBool(set, "start_in_main_device", true);
  int32_t bpp = GetIntOr(set, "full_screen_bpp", 16);
  s.full_screen_bpp = (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) ? bpp : 16;
  GetBool(set, "use_table_fog", false);  // read, without effect: the vertex-fog key decides
  s.use_vertex_fog = GetBool(set, "use_vertex_fog", true);
  s.use_triple_buffering = GetBool(set, "use_triple_buffering", false);
  s.render_to_video_memory = GetBool(set, "render_to_video_memory", false);
  s.allow_window_resize = GetBool(set, "allow_window_resize", false);
  s.full_screen_width = GetIntOr(set, "full_screen_width", 640);
  s.full_screen_height = GetIntOr(set, "full_screen_height", 480);
  if (!AcceptedScreenSize(s.full_screen_width, s.full_screen_height)) {
    s.full_screen_width = 640;
    s.full_screen_height = 480;
  }
  s.use_alpha = GetBool(set, "use_alpha", false);
  s.mipmap_levels = GetIntOr(set, "mipmap_levels", 4);
  s.force_texture_management = GetBool(set, "force_texture_management", true);
  s.use_texture_fonts = GetBool(set, "use_texture_fonts", false);
  s.texture_detail = GetIntOr(set, "texture_detail", 50) < 50 ? 2 : 1;
}

void ReadAssetLogging(PROPERTY_SET* set, DISPLAY_SETTINGS& s) {
  if (const char* name = set->Get("asset_logfile")) s.asset_logfile = std::string(name).substr(0, kMaxAssetFileName);
  s.log_textures = GetBool(set, "log_textures", false);
  s.log_meshes = GetBool(set, "log_meshes", false);
  s.log_animations = GetBool(set, "log_animations", false);
  s.log_gui_bitmaps = GetBool(set, "log_gui_bitmaps", false);
}

}  // namespace

void DISPLAY::ReadDisplaySettings() {
  DisplayState& st = DisplayStateOf();
  DISPLAY_SETTINGS& s = st.settings;
  st.windowed_software = 0;
  if (PROPERTY_SET* defaults = FindPropertySet("display_defaults"))
    ReadDisplayDefaults(defaults, s);
  else
    s.day_cycle_hours = 1.0f / 60.0f;
  st.effects_detail_level = s.fx_detail_level;
  for (int i = 0; i < 3; ++i) {
    st.ambient[i] = s.ambient_color[i];
    st.sun_description.color[i] = s.sunlight_color[i];
    st.sun_description.direction[i] = s.sunlight_vector[i];
    st.contexts[0].word[8 + i].f = s.fog_color[i];
    st.background[i] = s.fog_color[i];
  }

  // The player's settings over the game's: a file without a level (a display_device alone) draws
  // at the game's level, not with the record as it stood, which before any level was read is all
  // zero, and so a session all but black (brightness 0).
  USER_VIDEO_SETTINGS user;
  if (user.Exists()) {
    const char* own_level = user.Own() ? user.Own()->Get("level") : nullptr;
    if (own_level && !VideoSetOfLevel(own_level)) KERNEL_LOG("Unrecognized video setting");
    const char* video_set = VideoSetOfLevel(user.Get("level"));
    DISPLAY_VIDEO_SET video = st.video;
    if (video_set)
      ReadVideoSet(video_set, &video);
    else if (!own_level)
      KERNEL_LOG("Unrecognized video setting");
    ApplyVideoSet(video, true);
    ReadUserSettings(&user, s);
  }
  if (PROPERTY_SET* assets = FindPropertySet("asset_logging")) ReadAssetLogging(assets, s);
}

void DISPLAY::ReadVideoSet(const char* set_name, DISPLAY_VIDEO_SET* out) {
  PROPERTY_SET* set = set_name ? FindPropertySet(set_name) : nullptr;
  if (!set) {
    KERNEL_LOG("Couldn't find " << (set_name ? set_name : "") << " property set");
    return;
  }
  if (!out) return;
  PROPERTY_ACCESS access(set);
  out->shadows = GetBool(set, "shadows", false);
  out->dynamic_lights = GetBool(set, "dynamic_lights", false);
  out->model_detail = GetBool(set, "model_detail", false);
  out->effects_detail = access.GetInt("effects_detail");
  out->brightness = access.GetInt("brightness");
  out->viewable_distance = access.GetInt("viewable_distance");
}

void DISPLAY::ApplyVideoSet(const DISPLAY_VIDEO_SET& set, bool force) {
  DisplayState& st = DisplayStateOf();
  const DISPLAY_VIDEO_SET& current = st.video;
  if (force || set.dynamic_lights != current.dynamic_lights) {
    for (geLight* light : st.lights) geEnableLight(light, set.dynamic_lights ? 1 : 0);
    if (geTerrain* heightfield = DisplayTerrainHeightfield(st))
      geEnableTerrainLighting(set.dynamic_lights ? 1 : 0, heightfield);
    st.lights_enabled = set.dynamic_lights;
  }
  if (force || set.effects_detail != current.effects_detail) {
    st.effects_detail_level = set.effects_detail;
    if (st.scene.set_effects_detail) st.scene.set_effects_detail(set.effects_detail);
  }
  if (force || set.brightness != current.brightness) {
    st.gamma = std::pow(4.0f, static_cast<float>(set.brightness - 50) * 0.02f);
    if (st.full_screen && st.camera) geSetCameraGamma(st.camera, st.gamma, st.gamma, st.gamma);
  }
  if (force || set.viewable_distance != current.viewable_distance) {
    float far = static_cast<float>(set.viewable_distance) * 0.01f * 27050.0f + 15000.0f;
    st.settings.far_clipping = far;
    if (st.far_override) {
      // A view that holds its own far clipping (the camp views, fog off, the sky behind the
      // ground) keeps it, and its fog: the new distance is the display's for the views that take
      // it (ApplyFrustum, UpdateFog) when they are entered. Taking it at once cut the camp view's
      // ground short and put the fog's colour in place of its sky whenever the video page's
      // CANCEL or a detail change applied the settings.
      st.far_distance = far;
    } else {
      SetViewDistance(far);
    }
  }
  st.video = set;
}

void DISPLAY::ApplySettings(const DISPLAY_VIDEO_SET& set, bool force) { ApplyVideoSet(set, force); }

const DISPLAY_VIDEO_SET& DISPLAY::GetVideoSet() { return DisplayStateOf().video; }
const DISPLAY_SETTINGS& DISPLAY::GetSettings() { return DisplayStateOf().settings; }
float DISPLAY::GetGamma() { return DisplayStateOf().gamma; }
float DISPLAY::GetFarDistance() { return DisplayStateOf().far_distance; }
bool DISPLAY::LightsEnabled() { return DisplayStateOf().lights_enabled; }
int32_t DISPLAY::GetEffectsDetailLevel() { return DisplayStateOf().effects_detail_level; }
