#pragma once
// The player's video settings as the display, its driver choice and the video page read them:
// "video_user_settings" (the player's file, ../videouser.tcl) over the game's own
// "video_Korvan_settings". A setting the player's set lacks, or a level it names that is none of
// the four, is the game's: a file that holds only some settings (a display_device of 0 or 1001
// written by hand) keeps them, and draws and is written back with the game's level and the rest.
#include "korvan_shared/property_set.h"

// The video set a level names ("custom", "low", "med" or "high" in any letter case); null for
// any other text and for none.
const char* VideoSetOfLevel(const char* level);

class USER_VIDEO_SETTINGS : public PROPERTY_SET {
 public:
  // Both sets as the scripts defined them, either or both missing.
  USER_VIDEO_SETTINGS();
  // Whether either set exists: without both there are no user settings at all.
  bool Exists() const { return user_ || game_; }
  // The player's own set, or null.
  PROPERTY_SET* Own() const { return user_; }
  // The player's value of the key when he has a usable one, else the game's (null when neither
  // has the key).
  const char* Get(const char* key) override;

 private:
  PROPERTY_SET* user_;
  PROPERTY_SET* game_;
};
