/*
 * Points the help view at a page and returns the client to the loading splash, finding both
 * screens by name in the registry at the moment of use, so a missing one is tolerated.
 */
#include "korvan_client/gameplay/screens.h"

#include <cstring>

#include "gui/canvas_state.h"
#include "gui/gui_input.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/browser/html_host.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_scene/display.h"
#include "shared_kernel/named_object_registry.h"

std::string inventory_url_path = "file://html/inventory";

void NC_HelpView::Browse(const char* url) {
  auto* view = dynamic_cast<NC_HelpView*>(NAMED_OBJECT_REGISTRY::Find("NC_HelpView").Get());
  if (!view) return;
  // Kept even when no page widget exists yet; a null URL clears it but leaves the displayed page
  // alone.
  view->page = url ? url : "";
  if (view->Page() && url) view->Page()->LoadPage(url);
}

int32_t ReconnectListener::HandleEvent(WIDGET_EVENT* event) {
  // Both bits are required: 10 and 11 pass, 8 or 2 alone does not.
  if (!event || event->code != GuiFourCC("errO") || (event->value & 10) != 10) return 0;
  // An unregistered splash is an empty handle: the request then leaves no screen current.
  REF_HANDLE<STATE> splash(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get()));
  if (STATE::Manager()) STATE::Manager()->SetNext(splash);
  return 0;
}
