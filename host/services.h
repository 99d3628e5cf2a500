// The service table the host hands every module through ImportTable. Each
// service records the call and asks the panel to do its one job.
//
// The modules call the services with the table's fixed signatures and no
// context argument, so a service cannot be handed its panel. It acts on the
// panel that is calling into a module at that moment: a panel marks itself
// for the length of each gauge routine and mouse routine it calls
// (Panel::Calling), which is the only time a module runs, and so the only
// time a service is called.
#pragma once

#include "frame/records.h"

namespace host {

// The table, its entries pointing at the host's services; a Panel is made
// with it (Panel's constructor takes the table its modules are handed).
frame::PanelHost ServiceTable();

}  // namespace host
