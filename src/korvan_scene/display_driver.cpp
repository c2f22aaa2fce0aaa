// The choice of display driver: one of the video devices with Direct3D, or the software renderer,
// written back into the user's video settings so that the question is asked once.
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "engine/ge_errors.h"
#include "engine/ge_video_devices.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "korvan_scene/property_set.h"
#include "korvan_scene/video_user_settings.h"
#include "korvan_shared/property_set.h"
#include "platform/choice_dialog.h"
#include "platform/message_box.h"
#include "shared_kernel/kernel.h"

namespace {

bool GetBool(PROPERTY_SET* set, const char* key) { return PROPERTY_SET::GetBool(set, key); }

}  // namespace

int32_t DISPLAY::ChooseDisplayDriver() {
  platform::ChoiceRequest request;
  request.title = "Korvan DisplayDriver Selection";
  int32_t count = 0;
  geGetNumVideoDevices(&count);
  // The list holds the desktop at index 0, so the last entry asked for always reads as software.
  for (int32_t i = 1; i <= count; ++i) {
    const char* name = nullptr;
    if (geGetVideoDevice(i, &name) == kGeNoError && name)
      request.entries.emplace_back(name, strnlen(name, kGeVideoDeviceNameSize - 1));
    else
      request.entries.emplace_back("Software Renderer");
  }
  request.selected = 0;
  const int index = platform::show_choice(request);
  if (index == platform::kChoiceInterrupted) return kDriverChoiceInterrupted;
  if (index == platform::kChoiceNotShown) {
    // Nobody to ask: the last entry, the software renderer, which needs no graphics device.
    KERNEL_LOG("DISPLAY: no display to show the driver choice on; the software renderer is taken.");
    return 1000 + static_cast<int32_t>(request.entries.size()) - 1;
  }
  return index < 0 ? -1 : 1000 + index;
}

bool DISPLAY::SaveDriverChoice(int32_t choice) {
  DisplayState& s = DisplayStateOf();
  USER_VIDEO_SETTINGS settings;
  if (!settings.Exists()) return false;
  PROPERTY_SET* user = &settings;
  DISPLAY_USER_RECORD u{};
  u.level = PROPERTY_SET::GetLevel(user);
  u.hardware_on = GetBool(user, "hardware_on");
  u.start_in_main_device = GetBool(user, "start_in_main_device");
  u.use_vertex_fog = GetBool(user, "use_vertex_fog");
  u.use_triple_buffering = GetBool(user, "use_triple_buffering");
  u.render_to_video_memory = GetBool(user, "render_to_video_memory");
  u.display_device = choice;
  u.full_screen_width = s.settings.full_screen_width;
  u.texture_detail = PROPERTY_SET::GetInt(user, "texture_detail");
  const char* set_name = VideoSetOfLevel(user->Get("level"));
  PROPERTY_SET* video = set_name ? FindPropertySet(set_name) : nullptr;
  if (!video) return false;
  PROPERTY_ACCESS video_access(video);
  DISPLAY_VIDEO_RECORD v{};
  v.shadows = GetBool(video, "shadows");
  v.dynamic_lights = GetBool(video, "dynamic_lights");
  v.model_detail = GetBool(video, "model_detail");
  v.use_table_fog = GetBool(video, "use_table_fog");
  v.use_alpha = GetBool(video, "use_alpha");
  v.brightness = video_access.GetInt("brightness");
  v.viewable_distance = video_access.GetInt("viewable_distance");
  v.effects_detail = video_access.GetInt("effects_detail");
  if (!s.settings_writer) return false;
  s.settings_writer(v, u);
  return true;
}

void DISPLAY::SetSettingsWriter(DISPLAY_SETTINGS_WRITER writer) { DisplayStateOf().settings_writer = writer; }
