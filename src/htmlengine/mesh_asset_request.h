#pragma once
// The 3D mesh view embedded in a page: a request that loads a mesh file (".msh", through a "file"
// URL) into the display and places the game's 3D view over the page where the object is drawn.
// It never fetches and is never done. While at least one view is placed on screen
// (ActiveMeshViewCount above 0) the game-play screen turns its camera around the origin and
// renders ActiveViewMesh into the 3D view.
//
// The display and the game-play state live above the browser; the mesh view reaches them only
// through MESH_VIEW_DISPLAY, which the client installs. Without one no mesh can be added, and a
// mesh view draws nothing.
#include <cstdint>
#include <string>

#include "htmlengine/asset_request.h"
#include "shared_kernel/vector4d.h"

struct geObject;
struct geCamera;

class MESH_VIEW_DISPLAY {
 public:
  virtual ~MESH_VIEW_DISPLAY() = default;
  // The display's camera (null when it has none) and its position.
  virtual geCamera* GetCamera() = 0;
  virtual void SetCameraPosition(const VECTOR4D& position) = 0;
  // Adds the object to the display's renderers with the shading model; 0 or an engine code.
  virtual int32_t AddMesh(geObject* object, int32_t shading_model, int32_t flag) = 0;
  virtual void RemoveMesh(geObject* object) = 0;
  // The game-play state's 3D view rectangle, in screen units; nothing when there is no such state.
  virtual void Set3DViewRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

// Installs the display the mesh views use (null removes it); answers the previous one.
MESH_VIEW_DISPLAY* SetMeshViewDisplay(MESH_VIEW_DISPLAY* display);

// The number of mesh views placed on screen, and the mesh last set up.
extern int32_t ActiveMeshViewCount;
extern geObject* ActiveViewMesh;

class MESH_ASSET_REQUEST : public ASSET_REQUEST {
 public:
  // The view's screen area ends at x 480 and y 336.
  static constexpr int32_t kViewRight = 480;
  static constexpr int32_t kViewBottom = 336;

  MESH_ASSET_REQUEST(const std::string& url, int32_t width, int32_t height);
  ~MESH_ASSET_REQUEST() override;

  int32_t GetContentKind() override { return kAssetContentMesh; }
  int32_t GetWidth() override { return view_width_; }
  int32_t GetHeight() override { return view_height_; }
  // Places the 3D view at (x, y) plus the port's origin when it fits the view area and a mesh is
  // loaded; false otherwise (the host then draws its placeholder).
  bool Draw(DRAW_PORT* port, int32_t x, int32_t y, int32_t width, int32_t height) override;

  geObject* GetMesh() const { return mesh_; }
  bool IsShown() const { return shown_; }

 private:
  void SetUpView();

  geObject* mesh_ = nullptr;
  int32_t view_width_;
  int32_t view_height_;
  bool shown_ = false;
};
