#pragma once
// The display's state, shared by the files that implement DISPLAY. Not for use outside it.
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/ge_light.h"
#include "engine/ge_renderer.h"
#include "korvan_scene/display.h"

// One key frame of the day cycle.
struct DAY_KEY {
  float sun[3];
  float ambient[3];
  float fog[4][3];  // east, north, west, south
  uint32_t time;    // milliseconds into the cycle
};

constexpr int kDayKeyCapacity = 15;

struct DisplayState {
  // Acquisition and the window.
  int acquire_count = 0;
  platform::WindowProc game_proc = nullptr;
  bool resizable_window = false;
  platform::WindowHandle window = nullptr;
  std::string class_name;
  bool class_registered = false;
  std::unique_ptr<platform::GameWindow> game_window;
  int windowed = 0;
  uint8_t windowed_software = 0;
  geDisplayRect presentation{0, 0, 640, 480};
  geCamera* camera = nullptr;
  geRenderer* renderers[2] = {nullptr, nullptr};
  bool hardware_device_present = false;
  bool direct3d_usable = false;  // the Direct3D renderer has a graphics device
  int32_t device_count_less_one = 0;
  bool second_device_present = false;
  geObject* first_person_mesh = nullptr;
  std::list<geLight*> lights;  // newest first
  std::list<std::unique_ptr<FONT>> fonts;  // newest first
  bool released = false;
  bool asset_logging = false;
  bool hardware_on = false;
  bool start_in_main_device = true;
  DISPLAY_RECT view{0, 0, 640, 360};

  // Frame timing.
  uint64_t frequency = 1000000;
  uint64_t last_counter = 0;
  float frames_per_second = 0.0f;
  float detail_factor = 1.0f;
  int32_t presented_area = 0;
  int32_t viewport_area = 0;
  bool scene_in_video_memory = false;
  bool display_changed = false;

  // Camera, fog and lights.
  double position[4] = {0, 0, 0, 1};
  double angles[4] = {0, 0, 0, 1};
  double cos_z = 1, nsin_z = 0, cos_x = 1, nsin_x = 0, cos_y = 1, nsin_y = 0;
  float up[3] = {0, 0, 1};
  float direction[3] = {1, 0, 0};
  float near_distance = 40.0f;
  float far_distance = 10000.0f;
  float stored_far = 10000.0f;
  float fov = 1.0471976f;
  bool far_override = false;
  bool hardware_in_use = false;
  geRenderingContext contexts[2]{};  // Direct3D, software
  float background[3] = {0.523f, 0.504f, 0.406f};
  float ambient[3] = {0.3828125f, 0.3828125f, 0.40625f};
  geLightDescription sun_description{2, 0, 1, {0.98828125f, 0.92578125f, 0.76171875f}, {0, 0, 0}, {1.0f, 0.0f, -0.5f},
                                     0, {0, 1, 0}};
  geLight* sun = nullptr;
  bool lights_enabled = false;
  TERRAIN* terrain = nullptr;
  DISPLAY_RECT edges{0, 0, 640, 360};
  float aspect[2] = {1.0f, 0.5625f};

  // Modes.
  bool full_screen = false;
  bool secondary_mode = false;
  int32_t renderer_index = 1;
  float gamma = 1.0f;
  double sx = 1.0, sy = 1.0, inv_sx = 1.0, inv_sy = 1.0, ratio_x = 1.0, ratio_y = 1.0;
  bool screen_scaled = false;

  // Settings and the video set.
  DISPLAY_SETTINGS settings;
  DISPLAY_VIDEO_SET video;
  int32_t effects_detail_level = 100;

  // Day cycle.
  uint32_t cycle_length = 0;
  DAY_KEY keys[kDayKeyCapacity]{};
  int32_t key_count = 0;
  float light_level = 0.3f;

  // Mesh cache: name to the loaded mesh, for the whole run.
  std::map<std::string, geObject*> mesh_cache;

  // Hooks of the layers around the display.
  DISPLAY_INPUT_HOOKS input;
  DISPLAY_SCENE_HOOKS scene;
  DISPLAY_TERRAIN_HOOKS terrain_hooks;
  void (*loading_message)(const char*) = nullptr;
  void (*exit_process)(int) = nullptr;
  DISPLAY_SETTINGS_WRITER settings_writer = nullptr;
  uint64_t (*counter)() = nullptr;
  int32_t (*game_hour)() = nullptr;
  uint32_t (*tick)() = nullptr;
};

DisplayState& DisplayStateOf();

// The current renderer's rendering context: the Direct3D one with hardware, else the software one.
inline geRenderer* CurrentRenderer(DisplayState& s) { return s.renderers[s.renderer_index]; }

// The terrain's heightfield, when a terrain with one is set.
geTerrain* DisplayTerrainHeightfield(DisplayState& s);

// The engine failure's name and text, logged as the frame operations do.
void LogEngineFailure(int32_t code);
