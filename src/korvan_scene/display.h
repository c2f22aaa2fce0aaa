#pragma once
// DISPLAY: the one process-wide display of the client. It owns the game window, the life of the 3D
// engine (with its error callback, its file callbacks over the resource archives and a per-frame
// engine heap), the camera, the two renderers (index 0 Direct3D, index 1 software), the display's
// lights and fonts, the full-screen and window modes, the frame timing with its adaptive detail
// factor, the day cycle and the mesh cache. There is one display: every operation is static.
#include <cstdint>
#include <string>

#include "engine/ge_renderer.h"
#include "platform/game_window.h"
#include "platform/video_device.h"
#include "platform/window.h"

struct utHeap;
struct geCamera;
struct geRenderer;
struct geObject;
struct geLight;
struct geMaterial;
struct geTexture;
struct geFont;
struct geParticleSystem;
struct geTerrain;
class FONT;
class ACTOR;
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

// A rectangle: left, top, right, bottom.
using DISPLAY_RECT = platform::Rect;

// The services of the layers above that the display starts and stops with the window: the input
// devices (mouse and joysticks) of the game window. The client installs them.
struct DISPLAY_INPUT_HOOKS {
  bool (*start)(platform::WindowHandle window) = nullptr;  // after the window exists
  void (*release)() = nullptr;                             // at release
  void (*acquire_mouse)() = nullptr;                       // after a full-screen switch
  void (*unacquire_mouse)() = nullptr;                     // before window mode and at release
};

// What the display asks of the region's terrain actor; the terrain installs it.
struct DISPLAY_TERRAIN_HOOKS {
  geTerrain* (*heightfield)(TERRAIN* terrain) = nullptr;
  bool (*visible)(TERRAIN* terrain) = nullptr;
  int32_t (*draw)(TERRAIN* terrain, geCamera* camera) = nullptr;
};

// What the display asks of the scene: its sky and stars follow the renderer and the day's light.
struct DISPLAY_SCENE_HOOKS {
  void (*release_sky)() = nullptr;
  void (*load_sky)() = nullptr;
  void (*set_sky_level)(float level) = nullptr;
  void (*purge_effects)() = nullptr;
  void (*set_effects_detail)(int32_t level) = nullptr;
};

// What the driver choice hands the options' settings writer: the video record and the user record.
struct DISPLAY_VIDEO_RECORD {
  bool shadows, dynamic_lights, model_detail, use_table_fog, use_alpha;
  int32_t effects_detail, brightness, viewable_distance;
};
struct DISPLAY_USER_RECORD {
  int32_t level;  // 400 low, 401 med, 402 high, 403 any other
  bool hardware_on, start_in_main_device, use_vertex_fog, use_triple_buffering, render_to_video_memory;
  int32_t display_device, full_screen_width, texture_detail;
};
// Writes the user's video settings script; the options window installs it.
using DISPLAY_SETTINGS_WRITER = void (*)(const DISPLAY_VIDEO_RECORD& video, const DISPLAY_USER_RECORD& user);

class DISPLAY {
 public:
  // ---- Acquisition, window and release.
  // Counted: the first call reads the settings, starts the engine, opens the window that forwards
  // to `proc`, creates the camera, both renderers and the fonts and goes full screen; `view` is
  // the 3D view in 640 by 480 interface units. Success is told by the log and by GetCamera.
  static void Acquire(const char* class_name, const char* title, platform::WindowProc proc, DISPLAY_RECT view,
                      bool force_driver_dialog);
  // Releases everything Acquire made (even when the count is above 1); answers whether the count
  // reached 0.
  static bool Release();
  // Sets or clears the procedure the display forwards messages to; answers it.
  static platform::WindowProc SetWinProc(platform::WindowProc proc);
  static intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  // A font of the interface (kind 2 platform, 3 texture), kept on the display's font list.
  static FONT* CreateFont(const char* face, int16_t size, int32_t kind);
  // Logs the text and shows it (loading screen in full screen, a box in window mode); with
  // `fall_back`, leaves Direct3D or the second device for software full screen on the main one.
  static void ReportError(bool fall_back, const char* text);
  // The camera's drawing surface (the one the interface also draws into); null without one.
  static platform::Surface* GetCameraSurface();
  static void GetVideoMemory(uint32_t* video, uint32_t* texture, uint32_t* local_texture);
  static void ResetTextureManagement();
  static void SetInputHooks(const DISPLAY_INPUT_HOOKS& hooks);
  static void SetSceneHooks(const DISPLAY_SCENE_HOOKS& hooks);
  static void SetTerrainHooks(const DISPLAY_TERRAIN_HOOKS& hooks);
  // Where the loading screen shows an error text in full screen; the client installs it.
  static void SetLoadingMessageHook(void (*show)(const char* text));

  // ---- Frame timing, adaptive detail, and the frame's begin, clear and present.
  // Measures the frame rate, moves the detail factor and presents the frame.
  static void UpdateFrameRate();
  static int32_t BeginFrame();
  static int32_t ClearFrame();
  static int32_t EndFrame();
  // The performance counter the timing reads (microseconds from the monotonic clock unless a test
  // installs its own) and its frequency.
  static void SetPerformanceCounter(uint64_t (*counter)(), uint64_t frequency);
  static float GetDetailFactor();
  static void SetDetailFactor(float factor);
  static float GetFramesPerSecond();
  static int32_t GetPresentedArea();
  static int32_t GetViewportArea();
  static bool DisplayChanged();

  // ---- Camera, projection, fog and lights.
  static int32_t SetCameraOrientation(const double position[4], const double angles[4]);
  // Moves the camera to x, y, z, keeping where it looks.
  static void SetCameraPosition(const double position[4]);
  // The camera's position as last placed (x, y, z, w).
  static void GetCameraPosition(double position[4]);
  // The camera's angles as last placed (pitch, heading, roll, w).
  static void GetCameraAngles(double angles[4]);
  static void ApplyFrustum();
  // The field of view, radians; the next ApplyFrustum projects with it.
  static void SetFieldOfView(float radians);
  static float GetFieldOfView();
  static void SetFarClipping(float far);
  static void SetViewDistance(float far);
  static float ApplyFrustumFar(float far);
  static void UpdateFog(int32_t fog_mode, float fog_end);
  static void ComputeFogRange(geRenderingContext* context, float far);
  static int32_t SetViewport(DISPLAY_RECT rect);
  static int32_t SetBackgroundColor(double r, double g, double b);
  static void GetBackgroundColor(double out[4]);
  static void ScreenToWorldRay(int32_t x, int32_t y, double origin[4], float point[3]);
  static bool ProjectActorBounds(ACTOR* actor, int32_t rect[4]);
  static bool ProjectActorCenter(ACTOR* actor, double* x, double* y, double* width, double* height);
  // Each point is an x, y, z triple; each result an x, y pair; `behind` may be null.
  static void ProjectToScreen(const float* points, int32_t* screen, int32_t count, int32_t* behind);
  static bool AddLight(geLight* light);
  static bool RemoveLight(geLight* light);
  // Adds the light back as the display's main light (one that RemoveLight took out).
  static bool RestoreSunLight(geLight* light);
  static void EnableLights(bool on);
  static void SetSunlight(float* direction, const float* color);
  static void SetAmbientColor(const float* color);
  static int32_t SetTerrain(TERRAIN* terrain);

  // ---- Display-driver selection.
  // Runs the driver dialog: 1000 + the chosen entry, -1 when cancelled, kDriverChoiceInterrupted
  // when the terminal asked the client to end (Ctrl+C, SIGTERM) while it waited; Acquire then
  // throws, so that the start-up ends through the orderly shutdown.
  static constexpr int32_t kDriverChoiceInterrupted = -2;
  static int32_t ChooseDisplayDriver();
  // Writes the choice into the user's video settings script; false when nothing was written. A
  // setting the user's set lacks (or a level it does not know) is written as the game's own
  // settings have it.
  static bool SaveDriverChoice(int32_t choice);
  // The exit taken when the dialog is cancelled; tests install one that does not end the process.
  static void SetExitHook(void (*exit_process)(int code));
  static void SetSettingsWriter(DISPLAY_SETTINGS_WRITER writer);

  // ---- Display modes, renderer selection and screen size.
  static bool SetToFullScreen(bool full_screen, bool hardware, bool secondary);
  static void SetFullScreen(uint8_t request, uint8_t hardware);
  static void SetHardwareRasterizer(bool hardware);
  static bool SetScreenSize(int32_t width, int32_t height);
  static bool OnWindowSize(uintptr_t ignored, int32_t width, int32_t height);
  static int32_t GetBufferCount();
  static bool GetScreenScale(double* sx, double* sy);
  static bool IsDeviceUsable(int32_t index, const char** description);
  // The windowed-software flag (0 at start): the `windowed_software` command sets it and reading
  // the video settings clears it. Set when the acquisition chooses its mode, the display starts in
  // a window with the software renderer.
  static void SetWindowedSoftware(uint8_t on);
  static uint8_t GetWindowedSoftware();

  // ---- Day cycle.
  static void LoadDayCycle();
  static void UpdateDayCycle();
  // The game's hour (0 to 99) that the default day length follows; the simulation installs it.
  static void SetGameHourHook(int32_t (*game_hour)());
  // The millisecond tick the other day lengths follow; tests install their own.
  static void SetTickHook(uint32_t (*tick)());
  static int32_t DayKeyCount();
  static float GetLightLevel();

  // ---- Renderer registration, mesh cache and actor drawing.
  static int32_t AddObjectToRenderers(geObject* object, int32_t keep);
  static bool AddMaterialToRenderers(geMaterial* material, int32_t keep);
  static bool AddTextureToRenderers(geTexture* texture);
  static bool RemoveTextureFromRenderers(geTexture* texture);
  static bool AddFontToRenderers(geFont* font, int32_t keep);
  static bool RemoveFontFromRenderers(geFont* font);
  static bool AddParticleSystem(geParticleSystem* system, int32_t keep);
  static bool RemoveParticleSystem(geParticleSystem* system);
  static int32_t AddMesh(geObject* object, int32_t shading_model, int32_t keep);
  static int32_t AttachMesh(geObject* object, int32_t shading_model);
  static bool RemoveMesh(geObject* object);
  static int32_t DestroyMesh(geObject* object);
  // A copy of the named mesh; the file is read once and kept for the whole run.
  static geObject* LoadMeshInstance(const char* name);
  static int32_t RenderActor(ACTOR* actor);
  static int32_t RenderTerrain(TERRAIN* terrain);

  // ---- State read by the other parts.
  static geCamera* GetCamera();
  static geRenderer* GetRenderer(int index);
  static int32_t GetRendererIndex();
  static bool IsFullScreen();
  static bool IsHardware();
  static bool IsSecondary();
  static bool IsWindowed();
  static DISPLAY_RECT GetViewport();  // the 3D view last set, in interface units
  static DISPLAY_RECT GetViewportEdges();  // the same in window pixels
  static DISPLAY_RECT GetPresentationRect();
  static void GetAspect(float* horizontal, float* vertical);
  static float GetNear();
  static float GetFar();
  static float GetStoredFar();
  static bool GetFarOverride();
  static const geRenderingContext& GetRenderingContext(int index);
  static platform::WindowHandle GetWindow();
  static platform::GameWindow* GetGameWindow();
  // The screen's pixels that one pixel of the frame covers across (1 without a game window).
  static double GetViewScale();
  static platform::VideoDevice* GetVideoDevice();
  static platform::Surface* GetPrimarySurface();
  static int UseCount();
  static geObject* GetFirstPersonMesh();
  static geLight* GetSunLight();
  static int32_t LightCount();

  // ---- The engine's host services.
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
  static void InstallFileCallbacks();
  // Before any camera exists (no display acquired yet), hands the engine the error callback above;
  // with a camera the acquisition has done so already and nothing changes.
  static void EnsureEngineCallback();
  static void RemoveFileCallbacks();
  // Per-frame scratch memory: blocks live until FreeEngineHeap, which the scene calls at the end of
  // every frame. Without a heap, allocation answers null and the others do nothing.
  static bool CreateEngineHeap();
  static void DestroyEngineHeap();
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
  static float GetGamma();
  static float GetFarDistance();
  static bool LightsEnabled();
  static int32_t GetEffectsDetailLevel();

  // Records an interface bitmap's file name in the asset list's "GUI_Bitmaps" category.
  static bool LogGuiBitmapAsset(const char* file_name);
};
