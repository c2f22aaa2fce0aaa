// The display's acquisition in its fixed order, the game window and its procedure, the fonts,
// error reporting and the release.
#include "korvan_scene/display.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/ae_engine.h"
#include "engine/ge_assets.h"
#include "engine/ge_camera.h"
#include "engine/ge_cpu.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_light.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_video_devices.h"
#include "engine/ut_list.h"
#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "korvan_scene/display_state.h"
#include "korvan_scene/property_set.h"
#include "korvan_shared/property_set.h"
#include "platform/clock.h"
#include "platform/display_loss.h"
#include "platform/message_box.h"
#include "platform/mouse_device.h"
#include "shared_kernel/kernel.h"

namespace {

// The game window, the camera and the initial presentation rectangle all take this size, so they
// start out agreeing with each other.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

// Logs the step's message and the closing line of a stopped acquisition; answers false, the
// failed step's answer.
bool Stop(const char* message, int32_t code) {
  // The message must end where the number belongs, because the engine's error code is appended
  // directly after it.
  KERNEL_LOG(message << code);
  KERNEL_LOG("SYSTEM FAILED: " << "Error in DISPLAY::Acquire");
  return false;
}

// The variant for a step that answers only true or false, so there is no engine code to append.
bool StopText(const char* message) {
  KERNEL_LOG(message);
  KERNEL_LOG("SYSTEM FAILED: " << "Error in DISPLAY::Acquire");
  return false;
}

// The Abort button of the two checks ends the start: "EXCEPTION: Abort." and a thrown stream.
[[noreturn]] void Abort() {
  // The exception leaves Acquire after the use count has been raised, so an aborted start still
  // counts as one acquisition.
  KERNEL_LOG("EXCEPTION: " << "Abort.");
  throw KERNEL_DEBUG_STREAM("Abort.");
}

// The user's own set wins and the second name is the fallback. With neither set present the answer
// is null, which the caller has to test for.
PROPERTY_SET* UserSettingsSet() {
  PROPERTY_SET* set = FindPropertySet("video_user_settings");
  return set ? set : FindPropertySet("video_Korvan_settings");
}

// Steps 4 to 7: the engine, its heap, the processor check and the asset categories; false when
// the engine does not start.
bool InitializeEngine(DisplayState& s) {
  // Handing over the error callback here lets the engine report through it from its very first
  // call.
  const int32_t r = geInitialize(&DISPLAY::EngineErrorCallback);
  if (r != kGeNoError) {
    // Only this code gets a message box, since the user can act on it; any other failure goes to
    // the log alone.
    if (r == kGeDirectXError) {
      const char* text = "Can't initialize graphics.              Check that DirectX 6.1 or later is installed";
      KERNEL_LOG(text);
      platform::show_message_box(nullptr, text, "Error");
    }
    KERNEL_LOG("Failed in acquire display.");
    return false;
  }
  // The heap is made only once the engine is running; Release destroys it again before it
  // terminates the engine.
  DISPLAY::CreateEngineHeap();
  geCpuInfo cpu{};
  // The warning needs both a successful query and a missing MMX flag. Retry and Ignore both carry
  // on, without checking again.
  if (geGetCpuInfo(&cpu) == kGeNoError && !cpu.mmx) {
    if (platform::show_message_box(nullptr, "Korvan requires a Pentium or Pentium compatible processor with Mmx.",
                                   "Warning", platform::MessageBoxButtons::AbortRetryIgnore) ==
        platform::MessageBoxAnswer::Abort)
      Abort();
  }
  // The array position below is the category number given to the engine, so log_gui_bitmaps goes
  // to category 3. That is why this category is added before the loop runs.
  geAddAssetCategory("GUI_Bitmaps");
  const bool categories[4] = {s.settings.log_textures, s.settings.log_meshes, s.settings.log_animations,
                              s.settings.log_gui_bitmaps};
  // Becomes true when at least one category is logged. With only log_meshes set, the loop passes
  // 0, 1, 0, 0 and ends with true. Release tests the same flag before it writes the list back.
  s.asset_logging = false;
  for (int32_t i = 0; i < 4; ++i) {
    geSetAssetCategoryLogging(i, categories[i] ? 1 : 0);
    s.asset_logging = s.asset_logging || categories[i];
  }
  // An unreadable list is logged and the start goes on; Release writes to the same file name.
  if (s.asset_logging && geReadAssetListFile(s.settings.asset_logfile.c_str()) != kGeNoError)
    KERNEL_LOG("Can't read asset file " << s.settings.asset_logfile);
  return true;
}

// Step 8: the driver choice from the settings or the dialog.
void ChooseDriver(DisplayState& s, bool force_dialog) {
  PROPERTY_SET* user = UserSettingsSet();
  // Stays 0 when there is no user set or it has no display_device, and 0 brings up the dialog
  // below just as -99 does.
  int32_t value = 0;
  if (user && user->Get("display_device")) value = PROPERTY_ACCESS(user).GetInt("display_device");
  int32_t devices = 0;
  geGetNumVideoDevices(&devices);
  if (force_dialog || value == -99 || value == 0) {
    int32_t choice = DISPLAY::ChooseDisplayDriver();
    // The terminal's interrupt ends the start-up through the orderly shutdown, as it ends a run.
    if (choice == DISPLAY::kDriverChoiceInterrupted)
      throw KERNEL_DEBUG_STREAM(platform::display_lost()
                                    ? "DISPLAY: the display went away at the driver choice; shutting down"
                                    : "DISPLAY: interrupted from the terminal at the driver choice; shutting down");
    // The negative answers are not driver numbers, so both are dealt with before anything is
    // saved. An installed exit hook may return; the function then leaves with nothing written and
    // the hardware flags as they were.
    if (choice == -1) {
      if (s.exit_process) s.exit_process(-1);
      else std::exit(-1);
      return;
    }
    value = choice;
    // Only a choice just made in the dialog is saved; a value that came from the settings is used
    // without being written again.
    DISPLAY::SaveDriverChoice(value);
  }
  // 1000 is Direct3D on the main device, 1001 is Direct3D on the second one, and anything else is
  // software. A stored 1001 is honoured only with more than two devices counted: with 2, the test
  // 2 > 2 fails and the display falls to software instead of using a device that is not there.
  if (value == 1000) {
    s.hardware_on = true;
    s.start_in_main_device = true;
  } else if (value == 1001 && devices > 2) {
    s.hardware_on = true;
    s.start_in_main_device = false;
  } else {
    s.hardware_on = false;
    s.start_in_main_device = false;
  }
  // The flags go back into the property set as text, so a later reader of the set finds the mode
  // really picked, even where it differs from the stored device number.
  if (user) {
    user->Set("hardware_on", s.hardware_on ? "true" : "false");
    user->Set("start_in_main_device", s.start_in_main_device ? "true" : "false");
  }
}

// Step 9: the window class, the window and its presenter.
void AcquireWindow(DisplayState& s, const char* title) {
  // Once per process (per class name): the window class outlives the windows made of it.
  if (!platform::window_class_exists(s.class_name.c_str()))
    s.class_registered = platform::register_window_class(s.class_name.c_str(), &DISPLAY::WindowProc);
  s.presentation = geDisplayRect{0, 0, kWindowWidth, kWindowHeight};
  // Installed before the later steps read their assets, so that the first-person mesh, for one,
  // can come from the resource archives.
  DISPLAY::InstallFileCallbacks();
  s.windowed = 1;
  s.window = platform::create_window(s.class_name.c_str(), title);
  // The presenter is opened on the platform window, so it is tried only when that window exists.
  if (s.window) s.game_window = platform::GameWindow::Open(title, kWindowWidth, kWindowHeight, s.window);
  if (!s.window || !s.game_window) {
    KERNEL_LOG("SYSTEM FAILED: " << "DISPLAY::_acquire_window() failed.");
    return;
  }
  // A presenter can exist and still report an open error. That is the run without a window system,
  // which is logged and not treated as a failure.
  if (!platform::GameWindow::OpenError().empty())
    KERNEL_LOG("DISPLAY: No window system (" << platform::GameWindow::OpenError() << "); running without a window.");
}

// Step 10: input for the window, and the system pointer hidden.
void StartInput(DisplayState& s) {
  // The start hook is looked at only here, so SetInputHooks has to be called before Acquire for
  // the input devices to start with the window.
  if (s.input.start && s.window) s.input.start(s.window);
  platform::hide_system_pointer();
}

// Steps 11 to 14: the animation engine, the world's axes, the nearest distance, the device count
// and the frame counter.
bool SetEngineDefaults(DisplayState& s) {
  // Each step assigns its answer to r inside the condition, so Stop logs the code of the very call
  // that failed and the later calls are not made.
  int32_t r = kGeNoError;
  if ((r = aeInitialize()) != kGeNoError) return Stop("DISPLAY::Acquire- aeInitialize() failed :", r);
  if ((r = geSetWorldOrientation(0, 1, 2)) != kGeNoError)
    return Stop("DISPLAY::Acquire- geSetWorldOrientation failed: ", r);
  if ((r = geSetMinDistance(0.001f)) != kGeNoError)
    return Stop("DISPLAY::Acquire- geSetMinDistance failed: ", r);
  int32_t devices = 0;
  if ((r = geGetNumVideoDevices(&devices)) != kGeNoError)
    return Stop("DISPLAY::Acquire- geSetNumVideDevices failed: ", r);
  s.full_screen = false;
  // Overrides whatever depth ReadDisplaySettings put there earlier in the acquisition.
  s.settings.full_screen_bpp = 16;
  // With 3 devices counted this is 2, and 2 > 1 marks a second device as present; with 2 devices
  // it is 1 and there is none. ChooseDriver's test for more than two devices is the same
  // condition.
  s.device_count_less_one = devices - 1;
  s.second_device_present = s.device_count_less_one > 1;
  // The built-in clock counts microseconds, hence a million ticks a second. An installed counter
  // keeps the frequency that was set with it.
  if (!s.counter) s.frequency = 1000000;
  s.last_counter = s.counter ? s.counter() : static_cast<uint64_t>(platform::monotonic_us());
  return true;
}

// Step 15: the camera, asked again while the user retries an unsupported bit depth.
bool CreateCamera(DisplayState& s) {
  // Only Retry goes round again. An accepted format, an engine failure or the Ignore answer leaves
  // the loop, and Abort throws out of it.
  for (;;) {
    int32_t r = geCreateCamera(kWindowWidth, kWindowHeight, s.window, 1, 1, &s.camera);
    if (r != kGeNoError) {
      s.camera = nullptr;
      return Stop("DISPLAY::Acquire- geCreateCamera failed: ", r);
    }
    int32_t format = 0;
    r = geGetPixelFormatFromCamera(s.camera, &format);
    if (r != kGeNoError) {
      return Stop("DISPLAY::Acquire- geGetPixelFormatFromCamera failed: ", r);
    }
    // Formats 2 to 5 and those above 8 pass. A format of 6, 7 or 8, or one below 2, brings up the
    // message.
    if ((format >= 2 && format <= 5) || format > 8) return true;
    platform::MessageBoxAnswer answer = platform::show_message_box(
        s.window,
        "                            This bit depth is not currently supported.\nPlease switch to High Color (16bit) in "
        "the Display Properties dialog.",
        "Korvan", platform::MessageBoxButtons::AbortRetryIgnore);
    if (answer == platform::MessageBoxAnswer::Abort) Abort();
    // Ignore keeps the camera just made and continues with the bit depth as it is.
    if (answer != platform::MessageBoxAnswer::Retry) return true;
    // The camera goes before the next attempt makes another, so that no more than one is held at a
    // time.
    geDestroyCamera(s.camera);
    s.camera = nullptr;
  }
}

// Steps 16 to 18: one renderer of each kind on the camera (a software renderer that will not
// attach is dropped) and the graphics devices of the Direct3D one.
bool CreateRenderers(DisplayState& s) {
  int32_t r = kGeNoError;
  // Index 0 is Direct3D and index 1 is software, an order the contexts and GetRenderer share. If
  // the first creation fails the second is not tried, and r holds the failing code.
  if ((r = geCreateRenderer(kGeDirect3dRenderer, 1, &s.renderers[0])) != kGeNoError ||
      (r = geCreateRenderer(kGeSoftwareRenderer, 0, &s.renderers[1])) != kGeNoError)
    return Stop("DISPLAY::Acquire- geCreateRenderer failed: ", r);
  if ((r = geAttachRendererToCamera(s.renderers[0], s.camera)) != kGeNoError)
    return Stop("DISPLAY::Acquire- geAttachRendererToCamera failed: ", r);
  // The software renderer is optional, so from here on renderers[1] may be null and its users must
  // test for it. A Direct3D renderer that will not attach stops the acquisition instead.
  if (geAttachRendererToCamera(s.renderers[1], s.camera) != kGeNoError) {
    geDestroyRenderer(s.renderers[1]);
    s.renderers[1] = nullptr;
  }
  int32_t graphics_devices = 0;
  if ((r = geGetRendererNumGraphicsDevices(s.renderers[0], &graphics_devices)) != kGeNoError)
    return Stop("DISPLAY::Acquire- geGetRendererNumGraphicsDevices failed: ", r);
  int32_t kinds[4] = {0, 0, 0, 0};
  // The array has four places and the call is not told its size, so it is made only for 1 to 4
  // devices. For any other count the kinds stay 0 and hardware_device_present becomes false.
  if (graphics_devices > 0 && graphics_devices <= 4) geGetRendererGraphicsDevices(s.renderers[0], kinds);
  s.hardware_device_present = kinds[1] != 0;
  s.direct3d_usable = graphics_devices > 0;
  return true;
}

// Steps 19 and 20: the camera's default place and its frustum from the field of view.
bool PlaceCamera(DisplayState& s) {
  const double position[4] = {1, 1, 1, 1}, angles[4] = {1, 1, 1, 1};
  // A failed placement is only logged; unlike the frustum below, it does not stop the acquisition.
  if (DISPLAY::SetCameraOrientation(position, angles) != 0) {
    KERNEL_LOG("DISPLAY::Acquire- camera default initialization failed.");
    KERNEL_LOG("SYSTEM FAILED: ");
  }
  // Half the width of the view at the near plane. With a field of view of 90 degrees and a near
  // distance of 2, tan(45 degrees) * 2 gives 2.
  const float half = std::tan(s.fov / 2) * s.near_distance;
  if (const int32_t r = geSetCameraFrustum(s.camera, half, s.near_distance, s.far_distance); r != kGeNoError)
    return Stop("DISPLAY::Acquire- geSetCameraFrustum failed: ", r);
  return true;
}

// Step 21: the rendering-context defaults of both renderers.
void SetContextDefaults(DisplayState& s) {
  for (int i = 0; i < 2; ++i) {
    geRenderingContext& c = s.contexts[i];
    // Starting from a fresh context keeps values of an earlier acquisition out of the words not
    // set below.
    c = geRenderingContext{};
    const bool d3d = i == 0;
    c.word[1].i = d3d ? 0 : 12;
    c.word[2].f = d3d ? 0.0f : 2000.0f;
    c.word[5].i = d3d ? 3 : 1;
    // Only Direct3D follows the user's choice between vertex fog (1) and table fog (2); the
    // software context has 1 whatever the setting says.
    c.word[7].i = d3d ? s.settings.FogMode() : 1;
    c.word[8].f = 0.523f;
    c.word[9].f = 0.504f;
    c.word[10].f = 0.406f;
    c.word[11].f = 30000.0f;
    c.word[12].f = 42050.0f;
    c.word[13].f = 1.0f;
    c.word[16].i = 2;
    c.word[17].i = d3d ? 3 : 0;
    c.word[24].i = d3d ? 1 : 0;
  }
  // The same three values as words 8 to 10 of both contexts; keep them equal when changing either
  // place.
  s.background[0] = 0.523f;
  s.background[1] = 0.504f;
  s.background[2] = 0.406f;
}

// Step 22: the renderer, the device and whether the screen is filled; the windowed-software flag
// asks for the software renderer in a window.
struct DRAWING_MODE {
  bool hardware;
  // True only together with hardware: software drawing never goes to the second device.
  bool secondary;
  bool full_screen;
};

// The windowed-software flag overrides the rest: hardware, secondary and full_screen all come out
// false. Without it, hardware_on, a usable Direct3D renderer and a second device give hardware;
// secondary follows when start_in_main_device is false. If only the main hardware device is
// present, hardware stays true and secondary is false.
DRAWING_MODE ChooseDrawingMode(const DisplayState& s) {
  // A Direct3D renderer without any graphics device cannot draw: software is used instead.
  const bool hardware = !s.windowed_software && s.hardware_on && s.direct3d_usable &&
                        (s.hardware_device_present || s.second_device_present);
  const bool secondary = !s.start_in_main_device && hardware && s.second_device_present;
  KERNEL_LOG("DISPLAY: drawing with the " << (hardware ? "Direct3D" : "software") << " renderer");
  return DRAWING_MODE{hardware, secondary, !s.windowed_software};
}

// Step 23: the art folders on the engine's search path.
void AddSearchPaths() {
  utList* paths = nullptr;
  if (geGetSearchPaths(&paths) == kGeNoError) geAddSearchPath(paths, ".\\bmp");
  if (geGetSearchPaths(&paths) == kGeNoError) geAddSearchPath(paths, ".\\adv");
}

// Step 24: where the scene is drawn, and whether with alpha.
void SetPresentationFlags(DisplayState& s, bool hardware) {
  // Direct3D forces both video memory and alpha. In software, alpha forces the scene out of video
  // memory, and only without alpha does the user's render_to_video_memory setting decide. The
  // settings themselves are changed, so later readers see the result and not the user's original
  // values.
  if (hardware) {
    s.settings.render_to_video_memory = true;
    s.scene_in_video_memory = true;
    s.settings.use_alpha = true;
  } else if (s.settings.use_alpha) {
    s.settings.render_to_video_memory = false;
    s.scene_in_video_memory = false;
  } else {
    s.scene_in_video_memory = s.settings.render_to_video_memory;
  }
}

// Step 25: every light and the terrain's lighting on; the Direct3D renderer's own lighting off.
void SwitchLightsOn(DisplayState& s) {
  for (geLight* light : s.lights) geEnableLight(light, 1);
  if (geTerrain* heightfield = DisplayTerrainHeightfield(s)) geEnableTerrainLighting(1, heightfield);
  s.lights_enabled = true;
  // Needs no null test, because CreateRenderers stops the acquisition when the Direct3D renderer
  // cannot be made or attached.
  geSetRendererLighting(s.renderers[0], 0);
}

// Step 26: the full-screen mode (or the window the mode asks for); a Direct3D mode wider than 640
// that fails falls back to 640 by 480 once, with a message.
bool SwitchToFullScreen(DisplayState& s, DRAWING_MODE mode) {
  if (!mode.full_screen) {
    if (DISPLAY::SetToFullScreen(false, false, false)) return true;
    return StopText("DISPLAY::Acquire- SetToFullScreen failed.");
  }
  if (DISPLAY::SetToFullScreen(true, mode.hardware, mode.secondary)) return true;
  // The fallback needs a Direct3D mode wider than 640. Hardware at 800 by 600 gets the message and
  // a second try at 640 by 480; software, or hardware already at 640, fails at once.
  if (!mode.hardware || s.settings.full_screen_width <= 640)
    return StopText("DISPLAY::Acquire- SetToFullScreen failed.");
  const char* name = "";
  geGetVideoDevice(mode.secondary ? 2 : 1, &name);
  char text[700];
  // The precision caps the device name at 511 characters, which leaves room in the 700-byte buffer
  // for the sentence and its four numbers.
  std::snprintf(text, sizeof text, "Korvan can't run on %.511s at %d by %d, switching to %d by %d", name ? name : "",
                s.settings.full_screen_width, s.settings.full_screen_height, 640, 480);
  platform::show_message_box(s.window, text, "Error");
  // SetToFullScreen takes no size, so the smaller one is stored in the settings before the second
  // try. It stays there afterwards.
  s.settings.full_screen_width = 640;
  s.settings.full_screen_height = 480;
  if (!DISPLAY::SetToFullScreen(true, mode.hardware, mode.secondary))
    return StopText("DISPLAY::Acquire- SetToFullScreen failed.");
  return true;
}

// Step 28: the first-person mesh, optimised once read.
void ReadFirstPersonMesh(DisplayState& s) {
  // A missing mesh does not stop the start: the pointer is set to null, and GetFirstPersonMesh
  // then answers null.
  if (geReadAssetFile(&s.first_person_mesh, "mesh/a_first.msh") != kGeNoError) {
    s.first_person_mesh = nullptr;
    KERNEL_LOG("Error reading first person mesh");
  }
  if (s.first_person_mesh) geOptimizeObject(s.first_person_mesh);
}

// Step 30: the interface fonts.
void CreateFonts(DisplayState& s) {
  const int32_t kind = s.settings.use_texture_fonts ? kFontKindTexture : kFontKindGdi;
  FONT* arial9 = DISPLAY::CreateFont("Arial", 9, kind);
  FONT* arial10 = DISPLAY::CreateFont("Arial", 10, kind);
  FONT* arial11 = DISPLAY::CreateFont("Arial", 11, kind);
  FONT* arial12 = DISPLAY::CreateFont("Arial", 12, kind);
  FONT* arial14 = DISPLAY::CreateFont("Arial", 14, kind);
  // These two are kept on the display's font list only; the shared table below has no entry for
  // them.
  DISPLAY::CreateFont("Arial Black", 12, kind);
  DISPLAY::CreateFont("Modern", 12, kind);
  // The table borrows its pointers from the display's font list, so it must be emptied before that
  // list is cleared, as Release does.
  INTERFACE_FONTS& fonts = InterfaceFonts();
  fonts.arial9 = arial9;
  fonts.arial10 = arial10;
  fonts.arial11 = arial11;
  fonts.arial12 = arial12;
  fonts.arial14 = arial14;
}

}  // namespace

// The state is made at the first call, whoever makes it, so hooks can be installed before Acquire
// and are kept for it.
DisplayState& DisplayStateOf() {
  // Never destroyed: a process that ends without Release must not tear the window down at exit.
  static auto* s = new DisplayState;
  return *s;
}

void DISPLAY::Acquire(const char* class_name, const char* title, platform::WindowProc proc, DISPLAY_RECT view,
                      bool force_driver_dialog) {
  DisplayState& s = DisplayStateOf();
  // The first call sees 0 and does the work; a second sees 1 and returns, ignoring its arguments.
  // The count rises before any step can fail, so a start that stopped halfway must also be
  // released before another Acquire will run.
  if (s.acquire_count++ > 0) return;
  s.released = false;
  // Comes first because the asset logging, the fonts, the fog and the screen size of the later
  // steps are all taken from these settings.
  ReadDisplaySettings();
  s.resizable_window = s.settings.allow_window_resize;
  // Stored before the window is created, so that WindowProc can forward messages that arrive
  // during creation.
  s.game_proc = proc;
  s.class_name = class_name ? class_name : "";
  s.view = view;
  // A step that fails simply returns and undoes nothing here; what was already made stays until
  // Release.
  if (!InitializeEngine(s)) return;
  ChooseDriver(s, force_driver_dialog);
  AcquireWindow(s, title);
  StartInput(s);
  // The order is a chain of needs: the renderers attach to the camera, and the frustum is set on
  // it. The first failure skips the steps after it.
  if (!SetEngineDefaults(s) || !CreateCamera(s) || !CreateRenderers(s) || !PlaceCamera(s)) return;
  SetContextDefaults(s);
  const DRAWING_MODE mode = ChooseDrawingMode(s);
  AddSearchPaths();
  SetPresentationFlags(s, mode.hardware);
  SwitchLightsOn(s);
  if (!SwitchToFullScreen(s, mode)) return;
  // The view is in 640 by 480 interface units, so it is applied after the screen mode is settled.
  SetViewport(view);
  ReadFirstPersonMesh(s);
  LoadDayCycle();
  CreateFonts(s);
}

// Takes things down from the dependent to the depended upon: lights, fonts, meshes, renderers,
// camera, the two engines and last the window. An engine call that fails is logged and the rest
// still runs, so one bad step does not keep the others alive. A repeated call logs the assertion
// and carries on through the emptied state.
bool DISPLAY::Release() {
  DisplayState& s = DisplayStateOf();
  // 1.
  if (s.released) KERNEL_LOG("ASSERT FAILED: " << "!_released" << " - " << "Display has already been released");
  // 2.
  KERNEL_LOG("DISPLAY: release- purging FX, set to window mode called.");
  s.released = true;
  // 3.
  if (s.scene.purge_effects) s.scene.purge_effects();
  // 4. The renderers keep parts of each light: they go before the light.
  for (geLight* light : s.lights) {
    // The software renderer may have been dropped when the camera was set up, so each entry is
    // tested.
    for (geRenderer* renderer : s.renderers)
      if (renderer) geRemoveLightFromRenderer(light, renderer);
    if (geTerrain* heightfield = DisplayTerrainHeightfield(s)) geRemoveLightFromTerrain(light, heightfield);
    geDestroyLight(light);
  }
  s.lights.clear();
  // Cleared with the lights, so that GetSunLight does not answer a light that has been destroyed.
  s.sun = nullptr;
  // 5.
  InterfaceFonts() = INTERFACE_FONTS{};
  // Clearing the list destroys the fonts, which is why the interface's borrowed pointers were
  // reset just before.
  s.fonts.clear();
  // The first-person mesh and the cached meshes go before the renderers that hold their parts and
  // the engine that made them.
  for (auto& [name, mesh] : s.mesh_cache) DestroyMesh(mesh);
  s.mesh_cache.clear();
  DestroyMesh(s.first_person_mesh);
  s.first_person_mesh = nullptr;
  // 6.
  for (geRenderer*& renderer : s.renderers) {
    if (renderer && geDestroyRenderer(renderer) != kGeNoError) KERNEL_LOG("error destroying renderer");
    // The loop variable is a reference, so this empties the stored entry, also after a failed
    // destruction, and it cannot be destroyed twice.
    renderer = nullptr;
  }
  // 7.
  if (s.camera && geDestroyCamera(s.camera) != kGeNoError) KERNEL_LOG("error destroying camera");
  s.camera = nullptr;
  // 8.
  if (s.asset_logging && geWriteAssetListFile(s.settings.asset_logfile.c_str()) != kGeNoError)
    KERNEL_LOG("Can't write asset file " << s.settings.asset_logfile);
  // 9.
  if (aeTerminate() != kGeNoError) KERNEL_LOG("error terminating animation engine");
  // 10.
  DestroyEngineHeap();
  // 11.
  RemoveFileCallbacks();
  // The last engine call: the lights, meshes, renderers, camera and heap above all had to go while
  // the engine was still running.
  if (geTerminate() != kGeNoError) KERNEL_LOG("error terminating graphice engine");
  // 12.
  if (s.input.unacquire_mouse) s.input.unacquire_mouse();
  // The input devices were started with the window's handle, so they are let go while the window
  // still exists.
  if (s.input.release) s.input.release();
  // The presenter was opened on the platform window and therefore goes before it.
  s.game_window.reset();
  if (s.window) platform::destroy_window(s.window);
  s.window = nullptr;
  s.full_screen = false;
  s.hardware_in_use = false;
  s.secondary_mode = false;
  // 13.
  KERNEL_LOG("DISPLAY: releasing ResourceData and exiting.");
  // The guard keeps the count from going below 0 when Release is called without an Acquire. After
  // two Acquires the first Release takes 2 to 1 and answers false, the second takes 1 to 0 and
  // answers true.
  if (s.acquire_count > 0) --s.acquire_count;
  return s.acquire_count == 0;
}

// The answer is the procedure just set, not the one it replaces; a caller that wants to restore
// the old one must have kept it. Null sends messages to the platform's default handling.
platform::WindowProc DISPLAY::SetWinProc(platform::WindowProc proc) {
  DisplayStateOf().game_proc = proc;
  return proc;
}

intptr_t DISPLAY::WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  platform::WindowProc proc = DisplayStateOf().game_proc;
  if (!proc) return platform::default_window_proc(window, message, wparam, lparam);
  // Exceptions of this type end here instead of unwinding through the platform's message dispatch;
  // the message then counts as handled with 0. Other exception types are not caught.
  try {
    return proc(window, message, wparam, lparam);
  } catch (const KERNEL_DEBUG_STREAM& caught) {
    std::string text = caught.text;
    // Without the trailing line break the suffix lands on the same log line as the text, and the
    // message box shows no empty line.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    KERNEL::DebugWrite(KERNEL_DEBUG_STREAM(text) << " - CAUGHT in WinProc.\n");
    platform::show_message_box(window, text.c_str(), "EXCEPTION_MESSAGE - CAUGHT in WinProc");
    return 0;
  }
}

FONT* DISPLAY::CreateFont(const char* face, int16_t size, int32_t kind) {
  DisplayState& s = DisplayStateOf();
  // The list owns the font and the caller only borrows it. Since each font is a separate heap
  // object, the pointer stays good while more are added, until Release clears the list.
  s.fonts.push_front(std::make_unique<FONT>(face, size, kind));
  return s.fonts.front().get();
}

void DISPLAY::ReportError(bool fall_back, const char* text) {
  DisplayState& s = DisplayStateOf();
  const char* message = text ? text : "";
  KERNEL_LOG(message);
  if (s.full_screen) {
    if (s.loading_message) s.loading_message(message);
    // Software on the main device has nothing simpler to fall back to, so the switch is made only
    // from Direct3D or the second device. In window mode fall_back has no effect.
    if (fall_back && (s.hardware_in_use || s.secondary_mode)) SetToFullScreen(true, false, false);
  } else {
    platform::show_message_box(s.window, message, "Error");
  }
}

platform::Surface* DISPLAY::GetCameraSurface() {
  DisplayState& s = DisplayStateOf();
  platform::Surface* surface = nullptr;
  if (!s.camera || geGetCameraSurface(s.camera, &surface) != kGeNoError) return nullptr;
  return surface;
}

void DISPLAY::GetVideoMemory(uint32_t* video, uint32_t* texture, uint32_t* local_texture) {
  DisplayState& s = DisplayStateOf();
  // All three pointers are required, and with any of them null nothing is written. Otherwise they
  // are zeroed first, so without a camera the caller reads 0 for each.
  if (!video || !texture || !local_texture) return;
  *video = *texture = *local_texture = 0;
  if (s.camera) geGetCameraVideoMemory(s.camera, video, texture, local_texture);
}

void DISPLAY::ResetTextureManagement() {
  DisplayState& s = DisplayStateOf();
  if (s.camera) geResetTextureManagement(s.camera);
}

// Each of these setters replaces the whole table: a member left null in the new one switches that
// service off, since the callers here test a hook before using it.
void DISPLAY::SetInputHooks(const DISPLAY_INPUT_HOOKS& hooks) { DisplayStateOf().input = hooks; }
void DISPLAY::SetSceneHooks(const DISPLAY_SCENE_HOOKS& hooks) { DisplayStateOf().scene = hooks; }
void DISPLAY::SetTerrainHooks(const DISPLAY_TERRAIN_HOOKS& hooks) { DisplayStateOf().terrain_hooks = hooks; }
void DISPLAY::SetLoadingMessageHook(void (*show)(const char*)) { DisplayStateOf().loading_message = show; }
// With no hook, or a null one, a cancelled driver dialog ends the process through std::exit.
void DISPLAY::SetExitHook(void (*exit_process)(int)) { DisplayStateOf().exit_process = exit_process; }

// Null means no terrain is set, no hook is installed, or the hook itself had none to give; callers
// skip their terrain step in that case.
geTerrain* DisplayTerrainHeightfield(DisplayState& s) {
  if (!s.terrain || !s.terrain_hooks.heightfield) return nullptr;
  return s.terrain_hooks.heightfield(s.terrain);
}

// Writes two entries, the name of the code and then the engine's own error text, which is logged
// as empty when there is none.
void LogEngineFailure(int32_t code) {
  KERNEL_LOG(GeErrorName(code));
  const char* text = nullptr;
  geGetErrorText(&text);
  KERNEL_LOG((text ? text : ""));
}

geCamera* DISPLAY::GetCamera() { return DisplayStateOf().camera; }
// Null both for an index other than 0 or 1 and for a renderer that does not exist, such as a
// dropped software one.
geRenderer* DISPLAY::GetRenderer(int index) {
  return index == 0 || index == 1 ? DisplayStateOf().renderers[index] : nullptr;
}
int32_t DISPLAY::GetRendererIndex() { return DisplayStateOf().renderer_index; }
bool DISPLAY::IsFullScreen() { return DisplayStateOf().full_screen; }
bool DISPLAY::IsHardware() { return DisplayStateOf().hardware_in_use; }
bool DISPLAY::IsSecondary() { return DisplayStateOf().secondary_mode; }
bool DISPLAY::IsWindowed() { return DisplayStateOf().windowed != 0; }
DISPLAY_RECT DISPLAY::GetViewport() { return DisplayStateOf().view; }
DISPLAY_RECT DISPLAY::GetViewportEdges() { return DisplayStateOf().edges; }
DISPLAY_RECT DISPLAY::GetPresentationRect() {
  const geDisplayRect& r = DisplayStateOf().presentation;
  return DISPLAY_RECT{r.left, r.top, r.right, r.bottom};
}
// Either pointer may be null when the caller wants only one of the two values.
void DISPLAY::GetAspect(float* horizontal, float* vertical) {
  if (horizontal) *horizontal = DisplayStateOf().aspect[0];
  if (vertical) *vertical = DisplayStateOf().aspect[1];
}
float DISPLAY::GetNear() { return DisplayStateOf().near_distance; }
float DISPLAY::GetFar() { return DisplayStateOf().far_distance; }
float DISPLAY::GetStoredFar() { return DisplayStateOf().stored_far; }
bool DISPLAY::GetFarOverride() { return DisplayStateOf().far_override; }
// Any index other than 0 answers the software context, so unlike GetRenderer there is no invalid
// index.
const geRenderingContext& DISPLAY::GetRenderingContext(int index) { return DisplayStateOf().contexts[index ? 1 : 0]; }
platform::WindowHandle DISPLAY::GetWindow() { return DisplayStateOf().window; }
platform::GameWindow* DISPLAY::GetGameWindow() { return DisplayStateOf().game_window.get(); }
double DISPLAY::GetViewScale() {
  const platform::GameWindow* window = DisplayStateOf().game_window.get();
  return window ? window->ViewScale() : 1.0;
}
platform::VideoDevice* DISPLAY::GetVideoDevice() {
  // Null without a camera or without a display on it, so callers must test the answer even after
  // Acquire has returned.
  DisplayState& s = DisplayStateOf();
  return s.camera && s.camera->display ? s.camera->display->current : nullptr;
}
platform::Surface* DISPLAY::GetPrimarySurface() {
  DisplayState& s = DisplayStateOf();
  // The surface stays owned by the camera's display; the caller gets a borrowed pointer.
  return s.camera && s.camera->display ? s.camera->display->primary.get() : nullptr;
}
int DISPLAY::UseCount() { return DisplayStateOf().acquire_count; }
geObject* DISPLAY::GetFirstPersonMesh() { return DisplayStateOf().first_person_mesh; }
geLight* DISPLAY::GetSunLight() { return DisplayStateOf().sun; }
int32_t DISPLAY::LightCount() { return static_cast<int32_t>(DisplayStateOf().lights.size()); }
