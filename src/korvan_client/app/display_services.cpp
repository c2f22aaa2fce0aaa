#include "korvan_client/app/display_services.h"

#include "engine/ge_camera.h"
#include "gui/font.h"
#include "gui/renderer_draw_port.h"
#include "htmlengine/mesh_asset_request.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/gameplay/splash.h"
#include "korvan_client/ui/userinput.h"
#include "korvan_scene/display.h"
#include "korvan_scene/engine_mesh_calls.h"
#include "korvan_scene/object.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_imagereader/decoded_image.h"

namespace {

// The mesh views of pages draw through the display's camera and renderers.
class DISPLAY_MESH_VIEW : public MESH_VIEW_DISPLAY {
 public:
  geCamera* GetCamera() override { return DISPLAY::GetCamera(); }
  void SetCameraPosition(const VECTOR4D& position) override {
    const double p[4] = {position.x, position.y, position.z, 1.0};
    DISPLAY::SetCameraPosition(p);
  }
  int32_t AddMesh(geObject* object, int32_t shading_model, int32_t flag) override {
    return DISPLAY::AddMesh(object, shading_model, flag);
  }
  void RemoveMesh(geObject* object) override { DISPLAY::RemoveMesh(object); }
  // A page's model view draws in its box on the page: the game-play state lays its 3D view there.
  void Set3DViewRect(int32_t x, int32_t y, int32_t width, int32_t height) override {
    REF_HANDLE<REF_COUNTED> found = NAMED_OBJECT_REGISTRY::Find("GamePlayState");
    if (auto* game = dynamic_cast<GamePlayState*>(found.Get())) game->Set3DViewRect(RECT{x, y, width, height});
  }
};

DISPLAY_MESH_VIEW mesh_view;

}  // namespace

void KV_InstallDisplayServices() {
  DISPLAY_INPUT_HOOKS input;
  input.start = &InitDirectInput;
  input.release = &ReleaseDirectInput;
  input.acquire_mouse = &AcquireMouse;
  input.unacquire_mouse = &UnacquireMouse;
  DISPLAY::SetInputHooks(input);
  DISPLAY::SetLoadingMessageHook(&ShowLoadingMessage);
  DISPLAY::SetGameHourHook([]() -> int32_t { return GetGameHour(); });
  GuiSetTextureFontHooks([](geFont* font, int32_t flag) { DISPLAY::AddFontToRenderers(font, flag); },
                         [](geFont* font) { DISPLAY::RemoveFontFromRenderers(font); });
  GuiSetTextCamera([]() -> geCamera* { return DISPLAY::GetCamera(); });
  SetImageAssetLogger([](const char* name) { DISPLAY::LogGuiBitmapAsset(name); });
  SetMeshViewDisplay(&mesh_view);
  // In the nerve center and its camp look every actor shows its finest level of detail.
  ACTOR::SetInputModeSource([]() -> int32_t { return SIMULATION::command_mode; });
  // A building whose collision file gives no box takes its boxes from its model's parts.
  InstallEngineMeshCalls();
}

void KV_RemoveDisplayServices() {
  DISPLAY::SetInputHooks(DISPLAY_INPUT_HOOKS{});
  DISPLAY::SetLoadingMessageHook(nullptr);
  DISPLAY::SetGameHourHook(nullptr);
  GuiSetTextureFontHooks(nullptr, nullptr);
  GuiSetTextCamera(nullptr);
  SetImageAssetLogger(nullptr);
  SetMeshViewDisplay(nullptr);
  ACTOR::SetInputModeSource(nullptr);
  RemoveEngineMeshCalls();
}
