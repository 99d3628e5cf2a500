#include "host/panel.h"

#include <cstring>
#include <stdexcept>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace host {

namespace {

Panel* g_panel = nullptr;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool DecodeBitmap(const std::uint8_t* bytes, std::uint32_t size, Picture& out, std::string& error) {
    if (size < 40) return error = "bitmap resource of " + std::to_string(size) + " bytes is too short", false;
    const std::uint32_t header_size = ReadU32(bytes);
    const auto width = static_cast<std::int32_t>(ReadU32(bytes + 4));
    const auto height = static_cast<std::int32_t>(ReadU32(bytes + 8));
    const std::uint16_t bits = ReadU16(bytes + 14);
    const std::uint32_t compression = ReadU32(bytes + 16);
    std::uint32_t colors = ReadU32(bytes + 32);
    if (header_size < 40 || header_size > size) return error = "bitmap header size " + std::to_string(header_size) + " is not valid", false;
    if (bits != 8) return error = "bitmap has " + std::to_string(bits) + " bits per pixel, not 8", false;
    if (compression != 0) return error = "bitmap is compressed", false;
    if (width <= 0 || width > 4096 || height == 0 || height > 4096 || height < -4096) {
        return error = "bitmap size " + std::to_string(width) + " by " + std::to_string(height) + " is not valid", false;
    }
    if (colors == 0) colors = 256;
    if (colors > 256) return error = "bitmap palette of " + std::to_string(colors) + " entries", false;
    const std::uint64_t palette_end = std::uint64_t{header_size} + std::uint64_t{colors} * 4;
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) & ~3u;
    if (palette_end + std::uint64_t{stride} * rows > size) return error = "bitmap pixels run past the resource", false;

    const std::uint8_t* palette = bytes + header_size;
    const std::uint8_t* pixels = bytes + palette_end;
    out.width = width;
    out.height = static_cast<int>(rows);
    out.rgb.assign(static_cast<std::size_t>(width) * rows * 3, 0);
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint32_t source_row = height > 0 ? rows - 1 - row : row;  // bottom-up unless negative
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = pixels[std::size_t{source_row} * stride + static_cast<std::size_t>(x)];
            std::uint8_t* rgb = &out.rgb[(std::size_t{row} * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            if (index >= colors) continue;  // outside the palette: black
            rgb[0] = palette[index * 4 + 2];
            rgb[1] = palette[index * 4 + 1];
            rgb[2] = palette[index * 4 + 0];
        }
    }
    return true;
}

namespace {

bool LoadBitmapResource(HMODULE module, std::uint32_t id, Picture& out, std::string& error) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (resource == nullptr) return error = "no bitmap resource " + std::to_string(id), false;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL handle = LoadResource(module, resource);
    const void* bytes = handle != nullptr ? LockResource(handle) : nullptr;
    if (bytes == nullptr) return error = "bitmap resource " + std::to_string(id) + " cannot be loaded", false;
    if (!DecodeBitmap(static_cast<const std::uint8_t*>(bytes), size, out, error)) {
        error = "bitmap resource " + std::to_string(id) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace

// --- The service table ------------------------------------------------------

struct Services {
    static Panel& P() { return *g_panel; }

    static void GAUGE_CALL QueryElements(frame::ElementHeader* root) {
        P().Record(Service::QueryElements, Word(root));
    }
    static void GAUGE_CALL InstallElements(frame::ElementHeader* root, HMODULE module) {
        P().Record(Service::InstallElements, Word(root), Word(module));
        if (Gauge* gauge = P().GaugeOfRoot(root)) gauge->LoadPictures(module);
    }
    static void GAUGE_CALL InitializeElements(frame::ElementHeader* root) {
        P().Record(Service::InitializeElements, Word(root));
    }
    static void GAUGE_CALL UpdateElements(frame::ElementHeader* root) {
        P().Record(Service::UpdateElements, Word(root));
    }
    static void GAUGE_CALL GenerateElements(frame::ElementHeader* root, std::uint32_t value) {
        P().Record(Service::GenerateElements, Word(root), value);
    }
    static void GAUGE_CALL DrawElements(frame::ElementHeader* root) {
        P().Record(Service::DrawElements, Word(root));
        if (Gauge* gauge = P().GaugeOfRoot(root)) gauge->drawn_ = gauge->Compose();
    }
    static void GAUGE_CALL KillElements(frame::ElementHeader* root) {
        P().Record(Service::KillElements, Word(root));
    }
    static void GAUGE_CALL InstallMouseAreas(frame::MouseArea* list, frame::GaugeHeader* header, const void* word) {
        P().Record(Service::InstallMouseAreas, Word(list), Word(header), Word(word));
    }
    static void GAUGE_CALL RegisterMouseAreas(frame::MouseArea* list, frame::GaugeHeader* header) {
        P().Record(Service::RegisterMouseAreas, Word(list), Word(header));
        if (Gauge* gauge = P().GaugeOf(header)) gauge->mouse_areas_ = list;
    }
    static void GAUGE_CALL UnregisterMouseAreas(frame::MouseArea* list, frame::GaugeHeader* header) {
        P().Record(Service::UnregisterMouseAreas, Word(list), Word(header));
        if (Gauge* gauge = P().GaugeOf(header); gauge != nullptr && gauge->mouse_areas_ == list) gauge->mouse_areas_ = nullptr;
    }
    static void GAUGE_CALL SendKeyEvent(std::uint32_t event, std::uint32_t value) {
        P().Record(Service::SendKeyEvent, event, value);
        P().key_events_.push_back({P().current_ ? P().current_->index() : -1, P().tick(), event, value});
    }
    static void GAUGE_CALL RegisterNamedVar(std::int32_t* storage, std::uint32_t type, const char* name) {
        P().Record(Service::RegisterNamedVar, Word(storage), type, 0, name);
        if (name != nullptr) P().named_[name] = storage;
    }
    static void GAUGE_CALL BindNamedVar(frame::HostVar* record, const char* name) {
        P().Record(Service::BindNamedVar, Word(record), 0, 0, name);
        if (record == nullptr || name == nullptr) return;
        auto it = P().named_.find(name);
        if (it != P().named_.end()) record->bound = it->second;
    }
    static void GAUGE_CALL RefreshHostVar(frame::HostVar* record) {
        P().Record(Service::RefreshHostVar, Word(record), record ? record->token : 0);
        if (record == nullptr) return;
        record->previous = record->value;
        record->value = P().HostVarValue(record->token);
    }
    static void GAUGE_CALL UnregisterNamedVar(const char* name) {
        P().Record(Service::UnregisterNamedVar, 0, 0, 0, name);
        if (name != nullptr) P().named_.erase(name);
    }

    template <class T> static std::uintptr_t Word(T* p) { return reinterpret_cast<std::uintptr_t>(p); }
};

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

std::uint32_t Image::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// --- Gauge ------------------------------------------------------------------

Gauge::~Gauge() {
    if (library_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library_));
#else
    dlclose(library_);
#endif
}

std::string Gauge::name() const { return header_ && header_->name ? header_->name : ""; }

frame::BackgroundElement* Gauge::background() const {
    return reinterpret_cast<frame::BackgroundElement*>(*header_->element_list);
}

frame::OverlayElement* Gauge::overlay() const {
    frame::ElementHeader* const* children = background()->element.children;
    return children != nullptr ? reinterpret_cast<frame::OverlayElement*>(children[0]) : nullptr;
}

bool Gauge::overlay_shown() const {
    const frame::OverlayElement* o = overlay();
    return o != nullptr && (o->element.image_flags & frame::kOverlayHidden) == 0;
}

template <class F> void Gauge::Call(F&& routine) {
    Gauge* previous = panel_.current_;
    panel_.current_ = this;
    routine();
    panel_.current_ = previous;
}

void Gauge::Query() { Call([&] { header_->query(); }); }
void Gauge::Install() { Call([&] { header_->install(module_); }); }
void Gauge::Initialize() { Call([&] { header_->initialize(); }); }
void Gauge::Update() { Call([&] { header_->update(); }); }
void Gauge::Generate(std::uint32_t value) { Call([&] { header_->generate(value); }); }
void Gauge::Draw() { Call([&] { header_->draw(); }); }
void Gauge::Kill() { Call([&] { header_->kill(); }); }

void Gauge::LoadPictures(HMODULE module) {
    error_.clear();
    background_picture_ = Picture{};
    overlay_picture_ = Picture{};
    frame::BackgroundElement* bg = background();
    std::string problem;
    if (!LoadBitmapResource(module, bg->element.bitmap_id, background_picture_, problem)) error_ = problem;
    if (frame::OverlayElement* o = overlay()) {
        if (!LoadBitmapResource(module, o->element.bitmap_id, overlay_picture_, problem)) {
            error_ += (error_.empty() ? "" : "; ") + problem;
        }
    }
    picture_record_.picture = &background_picture_;
    bg->picture = &picture_record_;
}

Image Gauge::Compose() const {
    Image image;
    image.width = background_picture_.width;
    image.height = background_picture_.height;
    image.rgb = background_picture_.rgb;
    if (overlay_shown() && overlay_picture_.width == image.width && overlay_picture_.height == image.height) {
        image.rgb = overlay_picture_.rgb;  // the overlay is a whole picture of the same size
    }
    return image;
}

// --- Panel ------------------------------------------------------------------

Panel::Panel() {
    if (g_panel != nullptr) throw std::logic_error("only one panel host may be active");
    g_panel = this;
    services_.QueryElements = &Services::QueryElements;
    services_.InstallElements = &Services::InstallElements;
    services_.InitializeElements = &Services::InitializeElements;
    services_.UpdateElements = &Services::UpdateElements;
    services_.GenerateElements = &Services::GenerateElements;
    services_.DrawElements = &Services::DrawElements;
    services_.KillElements = &Services::KillElements;
    services_.InstallMouseAreas = &Services::InstallMouseAreas;
    services_.RegisterMouseAreas = &Services::RegisterMouseAreas;
    services_.UnregisterMouseAreas = &Services::UnregisterMouseAreas;
    services_.SendKeyEvent = &Services::SendKeyEvent;
    services_.RegisterNamedVar = &Services::RegisterNamedVar;
    services_.BindNamedVar = &Services::BindNamedVar;
    services_.RefreshHostVar = &Services::RefreshHostVar;
    services_.UnregisterNamedVar = &Services::UnregisterNamedVar;
    SetTick(0);
}

Panel::~Panel() {
    gauges_.clear();
    g_panel = nullptr;
}

Gauge* Panel::Load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& message) -> Gauge* {
        if (error != nullptr) *error = path + ": " + message;
        return nullptr;
    };
    std::unique_ptr<Gauge> gauge(new Gauge(*this, static_cast<int>(gauges_.size())));
    gauge->path_ = path;
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) return fail("cannot be loaded (error " + std::to_string(GetLastError()) + ")");
    gauge->library_ = library;
    gauge->module_ = library;
    gauge->linkage_ = reinterpret_cast<frame::ModuleLinkage*>(GetProcAddress(library, "Linkage"));
    gauge->imports_ = reinterpret_cast<frame::ModuleImports*>(GetProcAddress(library, "ImportTable"));
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return fail(std::string("cannot be loaded: ") + dlerror());
    gauge->library_ = library;
    gauge->module_ = reinterpret_cast<HMODULE>(dlsym(library, "VxrResources"));
    gauge->linkage_ = static_cast<frame::ModuleLinkage*>(dlsym(library, "Linkage"));
    gauge->imports_ = static_cast<frame::ModuleImports*>(dlsym(library, "ImportTable"));
    if (gauge->module_ == nullptr) return fail("exports no VxrResources");
#endif
    if (gauge->linkage_ == nullptr) return fail("exports no Linkage");
    if (gauge->imports_ == nullptr) return fail("exports no ImportTable");
    if (gauge->linkage_->gauges[0] == nullptr) return fail("Linkage lists no gauge header");
    if (gauge->imports_->panel_id != frame::kPanelServicesId) return fail("ImportTable does not ask for the panel services");
    gauge->header_ = gauge->linkage_->gauges[0];
    gauge->imports_->panel = &services_;
    gauges_.push_back(std::move(gauge));
    return gauges_.back().get();
}

void Panel::InstallAll() { for (auto& g : gauges_) g->Install(); }
void Panel::InitializeAll() { for (auto& g : gauges_) g->Initialize(); }
void Panel::UpdateAll() { for (auto& g : gauges_) g->Update(); }
void Panel::DrawAll() { for (auto& g : gauges_) g->Draw(); }
void Panel::KillAll() { for (auto& g : gauges_) g->Kill(); }

double Panel::HostVarValue(std::uint32_t token) const {
    auto it = host_vars_.find(token);
    return it != host_vars_.end() ? it->second : 0.0;
}

std::int32_t* Panel::OwnVar(const std::string& name, std::int32_t initial) {
    own_storage_.push_back(initial);
    named_[name] = &own_storage_.back();
    return &own_storage_.back();
}

std::int32_t* Panel::Named(const std::string& name) const {
    auto it = named_.find(name);
    return it != named_.end() ? it->second : nullptr;
}

bool Panel::Click(Gauge& gauge, int x, int y, std::uint32_t* result) {
    for (frame::MouseArea* area = gauge.mouse_areas_; area != nullptr && area->kind != frame::kMouseEnd; ++area) {
        if (area->kind != frame::kMouseArea || area->routine == nullptr) continue;
        if (x < area->x || y < area->y || x >= area->x + area->width || y >= area->y + area->height) continue;
        std::uint32_t answer = 0;
        const auto where = static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 16;
        gauge.Call([&] { answer = area->routine(where, area->event_mask); });
        if (result != nullptr) *result = answer;
        return true;
    }
    return false;
}

void Panel::ClearLog() {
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

Gauge* Panel::GaugeOf(const frame::GaugeHeader* header) const {
    for (const auto& g : gauges_) {
        if (g->header_ == header) return g.get();
    }
    return nullptr;
}

Gauge* Panel::GaugeOfRoot(const frame::ElementHeader* root) const {
    for (const auto& g : gauges_) {
        if (*g->header_->element_list == root) return g.get();
    }
    return nullptr;
}

void Panel::Record(Service service, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, const char* name) {
    calls_.push_back({current_ ? current_->index() : -1, service, {a, b, c}, name ? name : ""});
}

std::string ModuleFile(const std::string& directory, const std::string& name) {
#if defined(_WIN32)
    return directory + "/" + name + ".gau";
#else
    return directory + "/" + name + ".so";
#endif
}

}  // namespace host
