/*
 * These functions are the callbacks a gauge module reaches through the table that ServiceTable
 * fills. A call finds the panel now calling the module, records the service with its arguments,
 * and then, for those with work to do, hands the job to that panel; the rest leave only the
 * record. The record is made before any null check, so a call that is then ignored still shows up
 * in it. The functions keep no state of their own: it lives in the panel and in the module's
 * records.
 */
#include "host/services.h"

#include "host/panel.h"

namespace host {

namespace {

// The panel whose module is running: the one that called it.
Panel& P() { return *Panel::Calling(); }
// Handles and pointers go into the record as integers; a null pointer becomes 0 on the targets
// used here.
template <class T> std::uintptr_t Word(T* p) { return reinterpret_cast<std::uintptr_t>(p); }

void GAUGE_CALL QueryElements(frame::ElementHeader* root) {
    P().Record(Service::QueryElements, Word(root));
}
void GAUGE_CALL InstallElements(frame::ElementHeader* root, HMODULE module) {
    P().Record(Service::InstallElements, Word(root), Word(module));
    P().LoadPictures(root, module);
}
void GAUGE_CALL InitializeElements(frame::ElementHeader* root) {
    P().Record(Service::InitializeElements, Word(root));
}
void GAUGE_CALL UpdateElements(frame::ElementHeader* root) {
    P().Record(Service::UpdateElements, Word(root));
}
void GAUGE_CALL GenerateElements(frame::ElementHeader* root, std::uint32_t value) {
    P().Record(Service::GenerateElements, Word(root), value);
}
void GAUGE_CALL DrawElements(frame::ElementHeader* root) {
    P().Record(Service::DrawElements, Word(root));
    P().Draw(root);
}
void GAUGE_CALL KillElements(frame::ElementHeader* root) {
    P().Record(Service::KillElements, Word(root));
}
void GAUGE_CALL InstallMouseAreas(frame::MouseArea* list, frame::GaugeHeader* header, const void* word) {
    P().Record(Service::InstallMouseAreas, Word(list), Word(header), Word(word));
}
void GAUGE_CALL RegisterMouseAreas(frame::MouseArea* list, frame::GaugeHeader* header) {
    P().Record(Service::RegisterMouseAreas, Word(list), Word(header));
    P().RegisterMouseAreas(header, list);
}
void GAUGE_CALL UnregisterMouseAreas(frame::MouseArea* list, frame::GaugeHeader* header) {
    P().Record(Service::UnregisterMouseAreas, Word(list), Word(header));
    P().UnregisterMouseAreas(header, list);
}
void GAUGE_CALL SendKeyEvent(std::uint32_t event, std::uint32_t value) {
    P().Record(Service::SendKeyEvent, event, value);
    P().ReceiveKeyEvent(event, value);
}
void GAUGE_CALL RegisterNamedVar(std::int32_t* storage, std::uint32_t type, const char* name) {
    P().Record(Service::RegisterNamedVar, Word(storage), type, 0, name);
    if (name != nullptr) P().Register(name, storage);
}
void GAUGE_CALL BindNamedVar(frame::HostVar* record, const char* name) {
    P().Record(Service::BindNamedVar, Word(record), 0, 0, name);
    if (record == nullptr || name == nullptr) return;
    P().Bind(record, name);
}
// The token is read for the record only if there is a record, because this line runs before the
// null check below.
void GAUGE_CALL RefreshHostVar(frame::HostVar* record) {
    P().Record(Service::RefreshHostVar, Word(record), record ? record->token : 0);
    if (record == nullptr) return;
    // The old value must be saved before it is overwritten. With value 5 and a host variable now
    // at 7, the record ends with previous 5 and value 7; a second refresh at 7 makes both 7.
    record->previous = record->value;
    record->value = P().HostVarValue(record->token);
}
void GAUGE_CALL UnregisterNamedVar(const char* name) {
    P().Record(Service::UnregisterNamedVar, 0, 0, 0, name);
    if (name != nullptr) P().Unregister(name);
}

}  // namespace

// The empty braces start the table's entries at null, so an entry added to PanelHost but not
// assigned here stays null.
frame::PanelHost ServiceTable() {
    frame::PanelHost table{};
    table.QueryElements = &QueryElements;
    table.InstallElements = &InstallElements;
    table.InitializeElements = &InitializeElements;
    table.UpdateElements = &UpdateElements;
    table.GenerateElements = &GenerateElements;
    table.DrawElements = &DrawElements;
    table.KillElements = &KillElements;
    table.InstallMouseAreas = &InstallMouseAreas;
    table.RegisterMouseAreas = &RegisterMouseAreas;
    table.UnregisterMouseAreas = &UnregisterMouseAreas;
    table.SendKeyEvent = &SendKeyEvent;
    table.RegisterNamedVar = &RegisterNamedVar;
    table.BindNamedVar = &BindNamedVar;
    table.RefreshHostVar = &RefreshHostVar;
    table.UnregisterNamedVar = &UnregisterNamedVar;
    return table;
}

}  // namespace host
