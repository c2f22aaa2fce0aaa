#pragma once
// DISPLAY: the game window and the video device that shows it. Acquire creates the window with a
// window procedure that forwards every message to the game's procedure, opens the video device
// with the window as its presenter, and makes the device's primary surface and the camera surface
// the frame is drawn into. Present copies the camera surface to the primary, which the window
// then shows at the display's next vertical blank (60 frames per second at most).
#include <cstdint>
#include <string>

#include "platform/game_window.h"
#include "platform/video_device.h"
#include "platform/window.h"
#include "shared_kernel/vector4d.h"

struct geCamera;
struct geMaterial;
struct geObject;
struct geRenderer;
struct geTexture;
struct utHeap;
class TERRAIN;

// The display's quality settings: the video set in force, replaced by the options window.
struct DISPLAY_VIDEO_SET {
  bool shadows = false;         // actors' shadow meshes are drawn
  bool dynamic_lights = false;  // the display's lights and the terrain's lighting are on
  bool model_detail = false;    // actor level of detail follows the detail factor
  int32_t effects_detail = 0;   // detail level of the effects
  int32_t brightness = 0;       // full-screen gamma; 50 gives 1.0
  int32_t viewable_distance = 0;  // far clipping distance, a percentage
};

// The display's configuration read from the display property sets at acquisition.
struct DISPLAY_SETTINGS {
  // "display_defaults"
  float ambient_color[3] = {0.3828125f, 0.3828125f, 0.40625f};
  float sunlight_color[3] = {0.98828125f, 0.92578125f, 0.76171875f};
  float sunlight_vector[3] = {1.0f, 0.0f, -0.5f};  // normalised when read
  float fog_color[3] = {0.0f, 0.0f, 0.0f};
  bool allow_2d_mode = false;
  bool med_lod_min = false;
  int32_t fx_detail_level = 100;
  float day_cycle_hours = 3.3333333f;
  float far_clipping = 0.0f;  // 0: the renderer's default
  // The user's video settings
  bool hardware = false;
  bool start_in_main_device = true;
  int32_t full_screen_bpp = 16;
  bool use_vertex_fog = true;  // false: table fog
  bool use_triple_buffering = false;
  bool render_to_video_memory = false;
  bool allow_window_resize = false;
  int32_t full_screen_width = 640;
  int32_t full_screen_height = 480;
  bool use_alpha = false;
  int32_t mipmap_levels = 4;
  bool force_texture_management = true;
  bool use_texture_fonts = false;
  int32_t texture_detail = 1;  // 1 full, 2 reduced
  // "asset_logging"
  std::string asset_logfile = "assetlog.txt";
  bool log_textures = false;
  bool log_meshes = false;
  bool log_animations = false;
  bool log_gui_bitmaps = false;

  // The fog mode of the rendering context: 1 vertex fog, 2 table fog.
  int32_t FogMode() const { return use_vertex_fog ? 1 : 2; }
};

// A rectangle of the window in pixels: left, top, right, bottom.
using DISPLAY_RECT = platform::Rect;

class DISPLAY {
 public:
  // Counted: the first call creates the window (class and title as given) that forwards to
  // `proc`, with the 3D view in `view`. Answers whether the display is up.
  static bool Acquire(const char* class_name, const char* title, platform::WindowProc proc, DISPLAY_RECT view,
                      bool flag);
  // Drops one use; the last one closes the window.
  static void Release();
  // Sets or clears the procedure the display forwards messages to.
  static void SetWinProc(platform::WindowProc proc);
  // For WM_SIZE: while the display is up, presents the frame again and answers true.
  static bool Redraw(uintptr_t wparam, int width, int height);
  // Switches to full screen (the device's exclusive 640 x 480 x 16 mode) with the given rasterizer
  // flag (the request byte is not read).
  static void SetFullScreen(uint8_t request, uint8_t hardware);
  static void SetViewport(DISPLAY_RECT rect);
  // The surface the frame is drawn into; null while the display is down.
  static platform::Surface* GetCameraSurface();
  static void Present();

  static bool IsFullScreen();
  static bool IsHardware();
  static DISPLAY_RECT GetViewport();
  static platform::WindowHandle GetWindow();
  static platform::GameWindow* GetGameWindow();
  static platform::VideoDevice* GetVideoDevice();
  static platform::Surface* GetPrimarySurface();
  static int UseCount();

  // The engine's host services. Acquire installs them on its first use and Release removes them on
  // its last: the file callbacks below and a 128 KB per-frame engine heap.
  static void InstallEngineServices();
  static void RemoveEngineServices();
  // The engine's error callback: logs "Graphics Engine: " and a non-empty text; answers 0.
  static int32_t EngineErrorCallback(const char* text);
  // Engine file callbacks over the resource archives: a file is read whole at open and served from
  // memory, so seeks never touch the archive. Open (mode 1) answers kGeCantOpenFile for a file
  // found nowhere; the existence test (mode 4) asks the archives; writing modes open nothing.
  static int32_t FileOpenCallback(const char* name, int32_t mode, void** out);
  // Close, size, seeks (to, by, from the end) and tell; a seek outside 0..size answers
  // kGeIndexOutOfRange and keeps the position.
  static int32_t FileControlCallback(void* file, int32_t operation, int32_t* value);
  // Mode 1 copies count bytes from the position and advances it; a read past the end answers
  // kGeIndexOutOfRange and reads nothing.
  static int32_t FileReadCallback(void* file, int32_t operation, int32_t count, void* destination);
  // Per-frame scratch memory: blocks live until FreeEngineHeap, which the scene calls at the end of
  // every frame. Without a heap, allocation answers null and the others do nothing.
  static void* AllocFromEngineHeap(uint32_t size);
  static void FreeToEngineHeap(void* block);
  static void FreeEngineHeap();
  static utHeap* GetEngineHeap();
  // Reads the display property sets ("display_defaults", the user's video settings and the video
  // set their level names, "asset_logging") into the display's settings, then applies the video set.
  static void ReadDisplaySettings();
  // Fills `out` from the named video set; a missing set is logged and leaves `out` unchanged.
  static void ReadVideoSet(const char* set_name, DISPLAY_VIDEO_SET* out);
  // Applies what differs from the current video set (everything when `force`) and makes it current.
  static void ApplyVideoSet(const DISPLAY_VIDEO_SET& set, bool force);
  // The options window's entry: the same as ApplyVideoSet.
  static void ApplySettings(const DISPLAY_VIDEO_SET& set, bool force);
  static const DISPLAY_VIDEO_SET& GetVideoSet();
  static const DISPLAY_SETTINGS& GetSettings();
  // What the video set in force decided: display gamma (4 ^ ((brightness - 50) / 50)), the far
  // distance (15000 to 42050 with the viewable distance), whether dynamic lights are on, and the
  // effects' detail level.
  static float GetGamma();
  static float GetFarDistance();
  static bool LightsEnabled();
  static int32_t GetEffectsDetailLevel();

  // Records an interface bitmap's file name in the asset list's "GUI_Bitmaps" category.
  static bool LogGuiBitmapAsset(const char* file_name);

  // The engine camera the scene draws with and the two renderers (index 0 Direct3D, 1 software;
  // null entries are skipped) that every drawable thing is registered with.
  static geCamera* GetCamera();
  static geRenderer* GetRenderer(int index);
  static void SetEngineCamera(geCamera* camera, geRenderer* direct3d, geRenderer* software);
  // Registration with both renderers, in index order, stopping at the first failure.
  static bool AddMaterialToRenderers(geMaterial* material, int32_t keep);
  static bool AddTextureToRenderers(geTexture* texture);
  static bool RemoveTextureFromRenderers(geTexture* texture);
  static bool RemoveMesh(geObject* mesh);
  // Sets the shading model and registers the mesh hierarchy (with the keep flag) when both the
  // mesh and the camera exist; otherwise does nothing. Answers the engine code.
  static int32_t AttachMesh(geObject* mesh, int32_t shading_model);
  // Unregisters and destroys a mesh hierarchy; 0 for none.
  static int32_t DestroyMesh(geObject* mesh);
  // Conversions between the view in interface units and the world through the display camera:
  // the ray from the camera through a point of the view (origin, and its point at the far
  // distance; false without a camera), and the view points of n world points (behind flags
  // optional: 1 for a point at or behind the camera).
  static bool ScreenToWorldRay(double x, double y, VECTOR4D* origin, float point[3]);
  static void ProjectToScreen(const float* points, int32_t* out, int32_t n, int32_t* behind);
  // The terrain actor drawn each frame, or none.
  static void SetTerrain(TERRAIN* terrain);
  static TERRAIN* GetTerrain();
  // Draws the terrain with the camera when it exists and is visible; answers 0.
  static int32_t RenderTerrain(TERRAIN* terrain);
};
