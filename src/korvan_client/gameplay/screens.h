#pragma once
// The screens of the game, as screen states: the game-play state with its views, and the loading
// splash. Each is created once at start-up and registered by name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/pixel_map.h"
#include "gui/widget.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_datatype/object_id.h"
#include "shared_kernel/state.h"
#include "shared_kernel/vector4d.h"

class HEIGHTMAP;
class MarketView;
class HtmlView;
class SCROLL_BAR;
class StaticWidget;
class OBSERVABLE;
class WINDOW;

// The base of the inventory pages; starts as "file://html/inventory".
extern std::string inventory_url_path;

class KV_JITTER;
class KV_REFERENCE;

// The object's inventory page name: its prototype's "info_page" property, empty when it has none.
std::string GetInfoPageName(const KV_JITTER* object);
// The URL of an inventory page: the folder, "/" and the page name (a missing name gives the
// folder followed by "/"). Backslashes in the name are separators and become '/'. A name that
// could lead out of the folder gives the empty text, so that nothing is loaded: an absolute path,
// a ':' (drive letters, schemes), a ".." step, a '%' escape (it could spell one) or a control
// character.
std::string InventoryPageUrl(const std::string& folder, const std::string& name);

// The base of every screen and view: a state node and a listener (widgets whose listener is the
// screen report through it). Update is the per-frame hook the idle pass calls; Draw draws the
// screen, from the screen's own Update.
class GAME_STATE : public STATE, public EVENT_HANDLER {
 public:
  GAME_STATE() = default;
  virtual void Update() {}
  virtual void Draw() {}
  // A view lays the screen's shared parts out for its picture (the 3D view's rectangle, the
  // right-hand picture, the playfield's border): on loading, and again when a dialog that had
  // narrowed the 3D view closes over it. Screens that are not views lay nothing out.
  virtual void LayOut() {}
};

// The game-play state is in gameplay_state.h.
class GamePlayState;

// The views of the game-play state: each lays out the screen's shared parts for its kind of
// picture, sets the display up and, per frame, renders the scene or its own picture
// (gameplay_views.cpp). None handles events: the game-play state listens to their widgets.

// The display camera's place and ambient colour, taken as a page view is entered and put back as
// it is left: the page's turntable and its model view move and light the camera meanwhile.
struct SAVED_CAMERA {
  void Take();
  void PutBack() const;
  double position[4] = {0, 0, 0, 1};
  double angles[4] = {0, 0, 0, 1};
  float ambient[3] = {0, 0, 0};
  bool ambient_taken = false;  // only while the display has a camera
};

// The 3D playfield around the avatar (view mode 200).
class FirstPersonView : public GAME_STATE {
 public:
  void Load() override;
  void LayOut() override;
  void Enter() override;
  void Update() override;
  void Draw() override;
  // Whether the avatar stands outside its camp's perimeter (the teleport alert).
  static bool OutsidePerimeter();
  // The value last passed to the comm panel's teleport alert.
  bool alert_shown = false;
};

// The page widget of a page view, the scroll bar beside it and the slider picture behind the bar's
// track: made on the view's first load and destroyed on the unload that balances its last load (a
// page view may be loaded again before the unload of its previous load). Each load opens the
// view's page in it again; leaving the view empties the page's document.
struct PAGE_WIDGETS {
  // Counts a load: true on the first, when the widgets are to be made.
  bool Load() { return load_count++ == 0; }
  // Empties the page's document (its tree, its pictures and its form widgets); the page stays.
  void ClearDocument();
  // Counts an unload: the one that balances the last load destroys the widgets.
  void Unload();

  HtmlView* page = nullptr;
  SCROLL_BAR* scroll_bar = nullptr;
  // The picture of "art\slider_back.bmp" over the bar's strip, shown and hidden with the bar.
  StaticWidget* slider_picture = nullptr;
  std::unique_ptr<CRendererPixelMap> slider_bitmap;
  int32_t load_count = 0;
};

// The first-person help page (view mode 206): the help page beside the right-hand picture, with
// no mode panel over it.
class FP_HelpView : public FirstPersonView {
 public:
  // The page widgets on the first load; each load opens the help page.
  void Load() override;
  void LayOut() override;
  void Enter() override;
  // The page's document is emptied and the camera put back.
  void Leave() override;
  void Unload() override;
  // The turntable, a fixed step a frame, with no model.
  void Update() override;
  void Draw() override {}
  SAVED_CAMERA saved_camera;
  PAGE_WIDGETS page_widgets;
};

// The turntable of the page views: while the browser shows a 3D model, the display's camera
// circles the origin 500 away, 100 up, and renders the model each frame.
constexpr double kTurntableTurn = 6.28318;
// The angle after a step, brought back below a whole turn once it exceeds one.
double TurntableAdvance(double angle, double step);
// The page views' step after `elapsed_us` microseconds: half a radian a second, one second at most.
double PageTurntableStep(int64_t elapsed_us);

// The base of the nerve-center views: the mode panel shows, and the pointer is free while one is
// entered (the flag it had is put back on unload).
class NC_View : public GAME_STATE {
 public:
  void Load() override;
  void Enter() override;
  void Unload() override;
  bool saved_free_pointer = true;
};

// The 3D playfield seen from the nerve center (view mode 201).
class NC_CampView : public NC_View {
 public:
  void Load() override;
  void LayOut() override;
  void Update() override;
  void Draw() override;
};

// The world map window at one of its three levels (view mode 202).
class NC_MapView : public NC_View {
 public:
  explicit NC_MapView(bool panel_rect) : panel_rect_(panel_rect) {}
  void Load() override;
  void LayOut() override;
  void Enter() override;
  void Unload() override;

 private:
  bool panel_rect_;
};
class NC_QuadrantView : public NC_MapView {
 public:
  NC_QuadrantView() : NC_MapView(true) {}
  // Turns the globe every frame.
  void Update() override;
};
class NC_SectorView : public NC_MapView {
 public:
  NC_SectorView() : NC_MapView(false) {}
};
class NC_LocalView : public NC_MapView {
 public:
  NC_LocalView() : NC_MapView(false) {}
};

// The page views: an HTML page beside the right-hand picture.
class NC_PageView : public NC_View {
 public:
  // The mode panel, the page widgets on the first load, the layout.
  void Load() override;
  void LayOut() override;
  void Enter() override;
  // The page's document is emptied and the camera put back as it was on entry.
  void Leave() override;
  // The page widgets go on the unload that balances the last load; the pointer's mode comes back.
  void Unload() override;
  // The turntable with the page views' shared angle, stepped by the time since the last frame.
  void Update() override;
  // The page widget, from the view's first load to the unload that balances its last.
  HtmlView* Page() const { return page_widgets.page; }
  SAVED_CAMERA saved_camera;
  PAGE_WIDGETS page_widgets;

 protected:
  // Makes the page widget and the scroll bar beside it on the game-play window.
  virtual void MakePage() = 0;
};
// The inventory view: shows the page of an object in the in-game browser.
class NC_InventoryView : public NC_PageView {
 public:
  // The page fills the view's panel area and opens the inventory's first page; the page of the
  // object of interest then replaces it: the object under the pointer, else each selected object
  // in turn, else the player's first hoverboard in the backpack. The mode panel shows only while
  // the player is neither in play (input mode 0) nor choosing an inventory target from play (6).
  void Load() override;
  // Loads the object's inventory page into the page widget, when the view has one; switches no
  // view by itself. A page name that would leave the inventory folder loads nothing.
  void OpenPage(const KV_REFERENCE& object);

 protected:
  // The page, with the help page's bar beside it only while the page is longer than the view.
  void MakePage() override;
};
// The market view: while it is shown, the market data of the manager and the booster-pack reports
// reach it through the game-play state.
class NC_MarketView : public NC_View {
 public:
  void Load() override;
  void LayOut() override;
  // The pointer's arrow is put back over the whole screen: the market's window is drawn only where
  // it changes, so an arrow left above the HUD strip would stay.
  void Enter() override;
  void Unload() override;
  // Keeps a copy of the escrow packs of the manager's market data and hands them to the window.
  void SetEscrowPacks(const std::map<uint64_t, MARKET_RECORD>& packs);
  // The market window, none while the view does not show one.
  MarketView* GetMarketWindow() const { return market_window; }

  std::map<uint64_t, MARKET_RECORD> escrow_packs;
  MarketView* market_window = nullptr;
};
// The help view: shows a page of the in-game browser.
class NC_HelpView : public NC_PageView {
 public:
  // Hands the URL to the registered help view, when there is one, which loads it.
  static void Browse(const char* url);
  // Each load opens the help page (or the page last browsed to).
  void Load() override;
  std::string page;

 protected:
  void MakePage() override;
};

// The loading splash: the screen that is current while the client starts and logs in, its
// picture with one line of progress text at the bottom right (splash.h). Its first entry starts
// the log-in; it leads on to the game-play state.
class LoadingSplash : public GAME_STATE {
 public:
  LoadingSplash(const char* picture, REF_HANDLE<STATE> next);
  ~LoadingSplash() override;
  const std::string& Picture() const { return picture_; }
  REF_HANDLE<STATE> GetNextState() const { return next_; }

  // Loads the picture, shows the splash window and draws; the first entry of the process starts
  // the log-in.
  void Enter() override;
  // Lets the picture and the window go.
  void Leave() override;
  // Draws and presents a frame, under the splash lock. The present waits for the display's
  // vertical blank, so the idle pass runs at the display's rate instead of spinning. A frame
  // that would show what every back buffer already shows (the same message, pointer, cursor,
  // tooltip, no options window open) is not composed: Update only waits for the blank, and
  // composes anyway once a second.
  void Update() override;
  // The picture and the message line on the screen draw port.
  void Draw() override;
  // Every event first asks for the log-in (nothing while the manager link is open); 'VAL0'
  // hands the next state to the state manager unless this is the registered splash.
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  CRendererPixelMap* GetPictureMap() const { return picture_map_.get(); }
  WINDOW* GetWindow() const { return window_; }

 private:
  std::string picture_;
  REF_HANDLE<STATE> next_;
  std::unique_ptr<CRendererPixelMap> picture_map_;
  WINDOW* window_ = nullptr;
  // What the last frames showed (splash.cpp), how many frames in a row showed it and when the
  // last was composed: a still splash is not composed again.
  std::string shown_look_;
  int32_t frames_of_look_ = 0;
  int64_t composed_us_ = 0;
};

// Sends the client back to the loading splash when the player confirms the connection-lost
// notice: its 'errO' answer with a value that has both bits 8 and 2 set.
class ReconnectListener : public EVENT_HANDLER {
 public:
  int32_t HandleEvent(WIDGET_EVENT* event) override;
};
