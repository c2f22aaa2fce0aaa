/*
 * Looks each video setting up in the player's property set first and falls back to the game's,
 * with level names checked against a fixed list.
 */
#include "korvan_scene/video_user_settings.h"

#include <string.h>
#include <strings.h>

const char* VideoSetOfLevel(const char* level) {
  if (!level) return nullptr;
  if (strcasecmp(level, "custom") == 0) return "video_custom_set";
  if (strcasecmp(level, "low") == 0) return "video_low_set";
  if (strcasecmp(level, "med") == 0) return "video_med_set";
  if (strcasecmp(level, "high") == 0) return "video_high_set";
  return nullptr;
}

USER_VIDEO_SETTINGS::USER_VIDEO_SETTINGS()
    : user_(FindPropertySet("video_user_settings")), game_(FindPropertySet("video_Korvan_settings")) {}

const char* USER_VIDEO_SETTINGS::Get(const char* key) {
  const char* value = user_ ? user_->Get(key) : nullptr;
  const bool usable = value && (strcmp(key, "level") != 0 || VideoSetOfLevel(value));
  // Without a game set an unknown level is returned as it stands, so VideoSetOfLevel can still
  // give null for it.
  if (usable || !game_) return value;
  return game_->Get(key);
}
