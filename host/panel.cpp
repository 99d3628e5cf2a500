/*
 * Holds the gauges of one panel, the host variables, the named-variable registry and the log of
 * what modules ask of the host. Calls into a module run inside a ModuleCall, which sets the
 * thread's calling panel and the panel's running gauge; log entries, registrations and bindings
 * made meanwhile are marked with that gauge. Register and Bind join gauges through shared
 * integers, and Replace uses their notes to unhook other gauges' records until the name is
 * registered again. Clicks and the composed picture both rest on the gauges' positions and load
 * order.
 */
#include "host/panel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace host {

const char* ServiceName(Service service) {
    switch (service) {
        case Service::QueryElements: return "QueryElements";
        case Service::InstallElements: return "InstallElements";
        case Service::InitializeElements: return "InitializeElements";
        case Service::UpdateElements: return "UpdateElements";
        case Service::GenerateElements: return "GenerateElements";
        case Service::DrawElements: return "DrawElements";
        case Service::KillElements: return "KillElements";
        case Service::InstallMouseAreas: return "InstallMouseAreas";
        case Service::RegisterMouseAreas: return "RegisterMouseAreas";
        case Service::UnregisterMouseAreas: return "UnregisterMouseAreas";
        case Service::SendKeyEvent: return "SendKeyEvent";
        case Service::RegisterNamedVar: return "RegisterNamedVar";
        case Service::BindNamedVar: return "BindNamedVar";
        case Service::RefreshHostVar: return "RefreshHostVar";
        case Service::UnregisterNamedVar: return "UnregisterNamedVar";
    }
    return "?";
}

namespace {
// The panel inside one of whose ModuleCalls this thread is: the services' context.
thread_local Panel* t_calling = nullptr;
}  // namespace

Panel::Panel(const frame::PanelHost& services) : services_(services) { SetTick(0); }

// Unloads the modules while the other members still exist. Left to member destruction, gauges_
// would go after the registry, the logs and own_storage_, which are declared later and so
// destroyed earlier.
Panel::~Panel() { gauges_.clear(); }

Panel* Panel::Calling() { return t_calling; }

// --- Loading ----------------------------------------------------------------

// Opens a module for the panel; a module already on it is refused, since its
// records hold one gauge.
bool Panel::OpenNew(const std::string& path, Module& module, std::string* error) {
    std::string problem;
    if (!module.Open(path, problem)) {
        if (error != nullptr) *error = path + ": " + problem;
        return false;
    }
    for (const auto& g : gauges_) {
        // Compares loader handles rather than paths, so one file reached through two spellings of
        // its path is still recognised.
        if (g->library() == module.library()) {
            if (error != nullptr) {
                *error = path + ": is already on the panel as gauge " + std::to_string(g->index()) + " (" + g->path() +
                         "); a module's records hold one gauge, so it can be loaded once";
            }
            return false;  // `module` closes its extra reference
        }
    }
    // The module keeps the address of this panel's own copy of the table, so the copy has to stay
    // in place until the module unloads.
    module.imports()->panel = &services_;
    return true;
}

Gauge* Panel::Load(const std::string& path, std::string* error) {
    Module module;
    if (!OpenNew(path, module, error)) return nullptr;
    // The index is the size before the push, so it is also the gauge's position in gauges_. The
    // constructor is private to Gauge and its friend Panel, which rules out make_unique.
    gauges_.push_back(std::unique_ptr<Gauge>(new Gauge(*this, static_cast<int>(gauges_.size()), path, std::move(module))));
    return gauges_.back().get();
}

Gauge* Panel::Replace(int index, const std::string& path, std::string* error) {
    Module module;
    if (!OpenNew(path, module, error)) return nullptr;
    // An index out of range throws here, before the old gauge is touched.
    std::unique_ptr<Gauge>& slot = gauges_.at(static_cast<std::size_t>(index));
    // Kill runs while the gauge is still in its slot and its bindings are still listed, so
    // services it calls can still find it.
    if (slot->installed()) slot->Kill();
    // Its own records unload with it; the others' must not point into it.
    std::erase_if(bindings_, [index](const Binding& b) { return b.gauge == index; });
    // Suppose gauge 0 has a record bound to an integer that gauge 2 registered. Replace(2) finds
    // owner 2 for that address, sets the record to null and marks it awaiting, and the next
    // Register of the name fills it in. Records bound to OwnVar storage have no owner entry and
    // stay bound.
    for (Binding& b : bindings_) {
        const auto owner = registered_by_.find(b.record->bound);
        if (b.record->bound != nullptr && owner != registered_by_.end() && owner->second == index) {
            b.record->bound = nullptr;
            b.awaiting = true;
        }
    }
    // Forgets the addresses about to be unloaded, since later storage could land on the same ones
    // and be taken for this gauge's.
    std::erase_if(registered_by_, [index](const auto& entry) { return entry.second == index; });
    auto replacement = std::unique_ptr<Gauge>(new Gauge(*this, index, path, std::move(module)));
    replacement->Place(slot->x(), slot->y());
    slot = std::move(replacement);  // the old gauge's module unloads here
    return slot.get();
}

void Panel::InstallAll() { for (auto& g : gauges_) g->Install(); }
void Panel::InitializeAll() { for (auto& g : gauges_) g->Initialize(); }
void Panel::UpdateAll() { for (auto& g : gauges_) g->Update(); }
void Panel::DrawAll() { for (auto& g : gauges_) g->Draw(); }
void Panel::KillAll() { for (auto& g : gauges_) g->Kill(); }

// --- Host variables and the named-variable registry -------------------------

double Panel::HostVarValue(std::uint32_t token) const {
    auto it = host_vars_.find(token);
    // A token that was never set reads as 0.0, the same as one set to zero.
    return it != host_vars_.end() ? it->second : 0.0;
}

std::int32_t* Panel::OwnVar(const std::string& name, std::int32_t initial) {
    // A deque does not move its elements on push_back, so pointers handed out earlier stay good; a
    // vector could move them.
    own_storage_.push_back(initial);
    named_[name] = &own_storage_.back();
    return &own_storage_.back();
}

std::int32_t* Panel::Named(const std::string& name) const {
    auto it = named_.find(name);
    return it != named_.end() ? it->second : nullptr;
}

void Panel::Register(const std::string& name, std::int32_t* storage) {
    named_[name] = storage;
    // Storage registered outside a module call gets no owner, so Replace leaves records bound to
    // it alone.
    if (current_ != nullptr) registered_by_[storage] = current_->index();
    for (Binding& b : bindings_) {
        // Only records that lost their storage in a Replace are filled in; those still bound to an
        // earlier integer of this name keep it.
        if (b.awaiting && b.name == name) {
            b.record->bound = storage;
            b.awaiting = false;
        }
    }
}

void Panel::Bind(frame::HostVar* record, const std::string& name) {
    // An unknown name leaves the record as it was.
    if (std::int32_t* storage = Named(name)) record->bound = storage;
    if (current_ == nullptr) return;
    const int gauge = current_->index();
    for (Binding& b : bindings_) {
        // Keeps one entry for a gauge and record: binding again renames it and ends any wait for
        // the old name.
        if (b.gauge == gauge && b.record == record) {
            b.name = name;
            b.awaiting = false;
            return;
        }
    }
    bindings_.push_back({gauge, record, name});
}

// --- Clicks and the panel picture ------------------------------------------

bool Panel::Click(Gauge& gauge, int x, int y, std::uint32_t* result) {
    // The first area that covers the pixel and has a routine takes the click; later ones are not
    // tried.
    for (frame::MouseArea* area = gauge.mouse_areas(); area != nullptr && area->kind != frame::kMouseEnd; ++area) {
        if (area->kind != frame::kMouseArea || area->routine == nullptr) continue;
        // The right and bottom edges are outside: an area at x 10 with width 20 takes 10 to 29.
        if (x < area->x || y < area->y || x >= area->x + area->width || y >= area->y + area->height) continue;
        std::uint32_t answer = 0;
        // Packs x into the low 16 bits and y above them: x 5, y 3 gives 3 * 65536 + 5 = 196613.
        const auto where = static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 16;
        ModuleCall call(*this, gauge);
        answer = area->routine(where, area->event_mask);
        if (result != nullptr) *result = answer;
        return true;
    }
    return false;
}

PanelHit Panel::GaugeAt(int x, int y) const {
    // Searches from the last gauge back, because Compose paints later gauges over earlier ones.
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        Gauge& g = **it;
        if (!g.installed()) continue;
        // Turns the panel pixel into the gauge's own: for a gauge at (100, 50), panel pixel (130,
        // 60) is its (30, 10).
        const int gx = x - g.x(), gy = y - g.y();
        if (gx >= 0 && gy >= 0 && gx < g.width() && gy < g.height()) return {&g, gx, gy};
    }
    return {};
}

bool Panel::ClickPanel(int x, int y, std::uint32_t* result) {
    // Only the topmost gauge is asked; a click that misses its areas does not fall through to a
    // gauge beneath.
    const PanelHit hit = GaugeAt(x, y);
    return hit.gauge != nullptr && Click(*hit.gauge, hit.x, hit.y, result);
}

Image Panel::Compose(int margin) const {
    constexpr std::uint8_t kPanelGrey = 0x30;
    int width = 0, height = 0;
    // First pass: the furthest right and bottom edges set the size. One gauge 50 wide at x 100
    // with margin 10 gives 150 + 20 = 170 pixels across. With none installed the picture is just
    // the margins.
    for (const auto& g : gauges_) {
        if (!g->installed()) continue;
        width = std::max(width, g->x() + g->Compose().width);
        height = std::max(height, g->y() + g->Compose().height);
    }
    Image panel;
    panel.width = width + 2 * margin;
    panel.height = height + 2 * margin;
    panel.rgb.assign(static_cast<std::size_t>(panel.width) * static_cast<std::size_t>(panel.height) * 3, kPanelGrey);
    for (const auto& gauge : gauges_) {
        if (!gauge->installed()) continue;
        const Gauge* g = gauge.get();
        const Image& image = g->Compose();
        const int ox = g->x() + margin, oy = g->y() + margin;
        for (int y = 0; y < image.height; ++y) {
            // Copies one row to its byte offset, three bytes a pixel: in a panel 170 wide, picture
            // row 10 and column 110 start at (10 * 170 + 110) * 3 = 5430.
            std::memcpy(&panel.rgb[(static_cast<std::size_t>(oy + y) * static_cast<std::size_t>(panel.width) + static_cast<std::size_t>(ox)) * 3],
                        &image.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3],
                        static_cast<std::size_t>(image.width) * 3);
        }
    }
    return panel;
}

// --- The log ---------------------------------------------------------------

void Panel::ClearLog() {
    // Empties only the two logs; host variables, names and bindings keep their state.
    calls_.clear();
    key_events_.clear();
}

std::vector<std::string> Panel::CallNames() const {
    std::vector<std::string> names;
    for (const ServiceCall& c : calls_) {
        names.push_back(std::string(ServiceName(c.service)) + (c.name.empty() ? "" : "(" + c.name + ")"));
    }
    return names;
}

// --- What the services do --------------------------------------------------

void Panel::Record(Service service, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, const char* name) {
    // A null name is stored as an empty string, which CallNames prints without parentheses.
    calls_.push_back({current_ ? current_->index() : -1, service, {a, b, c}, name ? name : ""});
}

void Panel::LoadPictures(const frame::ElementHeader* root, HMODULE module) {
    if (Gauge* gauge = GaugeOfRoot(root)) gauge->LoadPictures(module);
}

void Panel::Draw(const frame::ElementHeader* root) {
    if (Gauge* gauge = GaugeOfRoot(root)) gauge->RecordDrawn();
}

void Panel::RegisterMouseAreas(const frame::GaugeHeader* header, frame::MouseArea* list) {
    if (Gauge* gauge = GaugeOf(header)) gauge->SetMouseAreas(list);
}

void Panel::UnregisterMouseAreas(const frame::GaugeHeader* header, const frame::MouseArea* list) {
    // Clears the list only if it is the one now live, so a late call for an old list cannot remove
    // its successor.
    if (Gauge* gauge = GaugeOf(header); gauge != nullptr && gauge->mouse_areas() == list) gauge->SetMouseAreas(nullptr);
}

void Panel::ReceiveKeyEvent(std::uint32_t event, std::uint32_t value) {
    key_events_.push_back({current_ ? current_->index() : -1, tick(), event, value});
}

// Saves the previous panel and gauge as it sets the new ones, and the destructor puts them back,
// so calls can nest: when an inner one ends, services again act for the outer gauge.
Panel::ModuleCall::ModuleCall(Panel& panel, Gauge& gauge)
    : panel_(panel), calling_before_(std::exchange(t_calling, &panel)), running_before_(std::exchange(panel.current_, &gauge)) {}

Panel::ModuleCall::~ModuleCall() {
    panel_.current_ = running_before_;
    t_calling = calling_before_;
}

Gauge* Panel::GaugeOf(const frame::GaugeHeader* header) const {
    // Matching by address is enough because a module, and so its header, can be on the panel only
    // once.
    for (const auto& g : gauges_) {
        if (g->header() == header) return g.get();
    }
    return nullptr;
}

Gauge* Panel::GaugeOfRoot(const frame::ElementHeader* root) const {
    for (const auto& g : gauges_) {
        // Reads the first element through the header at each lookup; a root that belongs to no
        // gauge gives null, and the callers then do nothing.
        if (*g->header()->element_list == root) return g.get();
    }
    return nullptr;
}

}  // namespace host
