#include "htmlengine/mesh_asset_request.h"

#include <strings.h>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "gui/draw_port.h"
#include "shared_kernel/kernel.h"
#include "shared_urlio/url.h"

int32_t ActiveMeshViewCount = 0;
geObject* ActiveViewMesh = nullptr;

namespace {

const KERNEL_DEBUG_CATEGORY kMeshView("HTML::MESHVIEW");

MESH_VIEW_DISPLAY* g_display = nullptr;

}  // namespace

MESH_VIEW_DISPLAY* SetMeshViewDisplay(MESH_VIEW_DISPLAY* display) {
  MESH_VIEW_DISPLAY* previous = g_display;
  g_display = display;
  return previous;
}

MESH_ASSET_REQUEST::MESH_ASSET_REQUEST(const std::string& url, int32_t width, int32_t height)
    : ASSET_REQUEST(url, nullptr, width, height),
      view_width_(width <= 0 ? 64 : width),
      view_height_(height <= 0 ? 64 : height) {
  if (strcasecmp(URL::GetScheme(url).c_str(), "file") != 0) {
    message = "Unimplemented access type";
    return;
  }
  // The same confinement as every "file" URL: a mesh comes from the html or art folders.
  const std::string confined = ConfinedAssetPath(FileUrlPath(url));
  if (confined.empty()) {
    KERNEL_LOG(kMeshView << url << " FILE OUTSIDE THE HTML AND ART FOLDERS REFUSED");
    return;
  }
  // Read by its name below the program folder, the working directory: the engine's reader finds it
  // in the archives or on disk there (an absolute path names nothing in the archives).
  geObject* object = nullptr;
  if (geReadAssetFile(&object, confined.c_str()) != kGeNoError) {
    // A partly built object is the reader's to leave; it is not shown.
    if (object) geDestroyObject(object);
    return;
  }
  mesh_ = object;
  // Bringing every world matrix and the bounds up to date is what the box query does.
  float box[6];
  geGetObjectBoundingBox(mesh_, box);
  SetUpView();
}

void MESH_ASSET_REQUEST::SetUpView() {
  if (g_display) {
    g_display->SetCameraPosition(VECTOR4D(0, 0, 0, 1));
    float ambient[3] = {0.65f, 0.65f, 0.70f};
    if (geCamera* camera = g_display->GetCamera()) geSetCameraAmbientColor(camera, ambient);
  }
  ActiveViewMesh = nullptr;
  const int32_t result = g_display ? g_display->AddMesh(mesh_, 2, 1) : kGeNotInitialized;
  if (result != kGeNoError) {
    // Written whatever debug categories are on.
    KERNEL_LOG("Error setting up camera for 3d mesh view: " << GeErrorName(result));
    geDestroyObject(mesh_);
    mesh_ = nullptr;
    return;
  }
  const float origin[3] = {0, 0, 0};
  geFitObjectToSize(mesh_, origin, 340.0f);
  ActiveViewMesh = mesh_;
}

bool MESH_ASSET_REQUEST::Draw(DRAW_PORT* port, int32_t x, int32_t y, int32_t width, int32_t height) {
  int32_t sx = x;
  int32_t sy = y;
  if (port) {
    POINT origin = port->GetOrigin();
    sx += origin.x;
    sy += origin.y;
  }
  if (sx > 0 && sy > 0 && width > 0 && height > 0 && sx + width <= kViewRight && sy + height <= kViewBottom &&
      mesh_) {
    if (g_display) g_display->Set3DViewRect(sx, sy, width, height);
    if (!shown_) {
      shown_ = true;
      ++ActiveMeshViewCount;
    }
    return true;
  }
  if (shown_) {
    shown_ = false;
    --ActiveMeshViewCount;
  }
  return false;
}

MESH_ASSET_REQUEST::~MESH_ASSET_REQUEST() {
  if (mesh_) {
    if (g_display) g_display->RemoveMesh(mesh_);
    geDestroyObject(mesh_);
  }
  ActiveViewMesh = nullptr;
  if (shown_) --ActiveMeshViewCount;
}
