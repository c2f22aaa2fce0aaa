#pragma once
// The display's services to the rest of the client and the client's to the display, installed
// once before the display is acquired: the input devices the display starts and stops with the
// window, the loading screen that shows its errors in full screen, the game hour of the day cycle,
// the texture-font hooks of the interface fonts, the asset log of interface bitmaps, the mesh
// view's display, the input mode the actors choose their level of detail by, the engine's calls
// that build a building's collision boxes from its model, and the display operations of the
// simulation's scene hooks.
void KV_InstallDisplayServices();
// Puts the stand-ins back (the mirror, for the orderly shutdown and tests).
void KV_RemoveDisplayServices();
