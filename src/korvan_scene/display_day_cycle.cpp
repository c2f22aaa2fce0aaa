// The day cycle: key frames of sun, ambient and fog colours over the day, the sun's path and the
// sky's light level.
#include <numbers>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "korvan_scene/property_set.h"
#include "korvan_shared/property_set.h"
#include "platform/clock.h"
#include "shared_kernel/kernel.h"

namespace {

// A number for a log line, as printf's %g writes it.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}


constexpr float kDefaultDayLength = 3.3333333f;

void Blend(const float* a, const float* b, float f, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + f * (b[i] - a[i]);
}

uint32_t Tick(const DisplayState& s) {
  return s.tick ? s.tick() : static_cast<uint32_t>(platform::monotonic_us() / 1000);
}

}  // namespace

void DISPLAY::LoadDayCycle() {
  DisplayState& s = DisplayStateOf();
  // The day's length in milliseconds must fit 32 bits (about 1193 hours); a longer day, a negative
  // one or one that is not a number is logged and held to that range.
  constexpr float kLongest = 4294967040.0f;  // the largest float below 2^32
  float length = s.settings.day_cycle_hours * 3600000.0f;
  if (!(length >= 0.0f && length <= kLongest)) {
    KERNEL_LOG("day_cycle " << Number(s.settings.day_cycle_hours) << " hours outside 0 to 1193; held to it");
    length = length > 0.0f ? kLongest : 0.0f;
  }
  s.cycle_length = static_cast<uint32_t>(length);
  s.key_count = 0;
  for (int i = 0; i < kDayKeyCapacity; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "day_set_%02d", i);
    PROPERTY_SET* set = FindPropertySet(name);
    if (!set) continue;
    PROPERTY_ACCESS access(set);
    DAY_KEY& key = s.keys[s.key_count++];
    key = DAY_KEY{};
    access.GetFloatList("sunlight_color", key.sun, 3);
    access.GetFloatList("ambient_color", key.ambient, 3);
    access.GetFloatList("fog_color_e", key.fog[0], 3);
    access.GetFloatList("fog_color_n", key.fog[1], 3);
    access.GetFloatList("fog_color_w", key.fog[2], 3);
    access.GetFloatList("fog_color_s", key.fog[3], 3);
    // A fraction of the day: a value outside 0 to 1 (or not a number) is logged and held to the day.
    float fraction = access.GetFloat("key_index", 0.0f);
    if (!(fraction >= 0.0f && fraction <= 1.0f)) {
      KERNEL_LOG("Day key " << name << ": key_index " << Number(fraction) << " outside the day; held to it");
      fraction = fraction > 1.0f ? 1.0f : 0.0f;
    }
    key.time = static_cast<uint32_t>(fraction * static_cast<float>(s.cycle_length));
  }
}

void DISPLAY::UpdateDayCycle() {
  DisplayState& s = DisplayStateOf();
  // A day of no length has no time of day: the keys are left alone.
  if (s.key_count == 0 || s.cycle_length == 0) return;
  uint32_t t;
  if (s.settings.day_cycle_hours == kDefaultDayLength) {
    const int32_t hour = s.game_hour ? s.game_hour() : 0;
    t = static_cast<uint32_t>(static_cast<double>(s.cycle_length) * hour * 0.01);
  } else {
    t = Tick(s) % s.cycle_length;
  }
  // The last key not after t; a time before every key takes the last key, whose span wraps.
  int k = s.key_count - 1;
  while (k > 0 && s.keys[k].time > t) --k;
  if (s.keys[k].time > t) k = s.key_count - 1;
  const int n = k + 1 < s.key_count ? k + 1 : 0;
  double span = static_cast<double>(s.keys[n].time) - s.keys[k].time;
  if (n <= k) span += s.cycle_length;
  double elapsed = static_cast<double>(t) - s.keys[k].time;
  if (elapsed < 0) elapsed += s.cycle_length;
  // Two keys at one time span nothing: the first of them holds.
  const float f = span > 0 ? static_cast<float>(elapsed / span) : 0.0f;
  float ambient[3], sun[3];
  Blend(s.keys[k].ambient, s.keys[n].ambient, f, ambient);
  Blend(s.keys[k].sun, s.keys[n].sun, f, sun);

  if (!s.far_override && s.camera) {
    geVector d{};
    geGetCameraDirection(s.camera, &d);
    float heading = geAcos(d.x);
    if (d.y < 0) heading = static_cast<float>(2 * std::numbers::pi) - heading;
    int q = static_cast<int>(std::floor(heading * 0.63661975f));
    if (q >= 4) {
      q = 0;
      heading -= static_cast<float>(2 * std::numbers::pi);
    }
    if (q < 0) q = 0;
    float c0[3], c1[3], fog[3];
    Blend(s.keys[k].fog[q], s.keys[n].fog[q], f, c0);
    Blend(s.keys[k].fog[(q + 1) % 4], s.keys[n].fog[(q + 1) % 4], f, c1);
    const float x = static_cast<float>((heading - q * std::numbers::pi / 2) * 2 / std::numbers::pi);
    for (int i = 0; i < 3; ++i) {
      fog[i] = c0[i] + x * (c1[i] - c0[i]);
      s.background[i] = fog[i];
      s.contexts[0].word[8 + i].f = fog[i];
      s.contexts[1].word[8 + i].f = fog[i];
    }
    int32_t r = geSetRenderingContext(s.camera, 0x40, &s.contexts[0]);
    if (r != kGeNoError) KERNEL_LOG("SYSTEM FAILED: " << GeErrorName(r));
    r = geSetCameraBackgroundColor(s.camera, s.background);
    if (r != kGeNoError) KERNEL_LOG("SYSTEM FAILED: " << GeErrorName(r));
  }

  const float ratio = static_cast<float>(static_cast<double>(t) / s.cycle_length);
  const float angle = ratio * 240.0f - 30.0f;
  float direction[3] = {-geCosDeg(angle), 0.0f, -geSinDeg(angle)};
  SetSunlight(direction, sun);
  SetAmbientColor(ambient);

  float level;
  if (ratio < 0.125f || ratio > 0.875f) level = 0.3f;
  else if (ratio > 0.375f && ratio < 0.625f) level = 1.0f;
  else if (ratio <= 0.375f) level = (ratio - 0.125f) * 2.8f + 0.3f;
  else level = (0.875f - ratio) * 2.8f + 0.3f;
  s.light_level = level;
  if (s.scene.set_sky_level) s.scene.set_sky_level(level);
}

void DISPLAY::SetGameHourHook(int32_t (*game_hour)()) { DisplayStateOf().game_hour = game_hour; }
void DISPLAY::SetTickHook(uint32_t (*tick)()) { DisplayStateOf().tick = tick; }
int32_t DISPLAY::DayKeyCount() { return DisplayStateOf().key_count; }
float DISPLAY::GetLightLevel() { return DisplayStateOf().light_level; }
