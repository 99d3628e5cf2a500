// The service table the host hands every module through ImportTable. Each
// service records the call and asks the active panel to do its one job. The
// services take no context argument, so they reach the panel through the one
// active at a time, as the real host reaches its own state.
#pragma once

#include "frame/records.h"

namespace host {

class Panel;

// The table, its entries pointing at the host's services.
frame::PanelHost ServiceTable();

// The panel the services act on; null when none. Panel sets itself here for
// its lifetime.
Panel* ActivePanel();
void SetActivePanel(Panel* panel);

}  // namespace host
