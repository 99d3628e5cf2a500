// The panel host: our stand-in for the simulator's panel system.
//
// It loads gauge modules from their files, hands them its service table
// through ImportTable, drives them through their gauge headers exactly as the
// panel system would, keeps the named-variable registry and the host
// variables, loads and composes the gauges' pictures, routes clicks to mouse
// areas, and records every service call and key event. One Panel is active
// at a time: the services have no context argument, so they reach it through
// a global, as the real host reaches its own state.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/records.h"

namespace host {

enum class Service {
    QueryElements,
    InstallElements,
    InitializeElements,
    UpdateElements,
    GenerateElements,
    DrawElements,
    KillElements,
    InstallMouseAreas,
    RegisterMouseAreas,
    UnregisterMouseAreas,
    SendKeyEvent,
    RegisterNamedVar,
    BindNamedVar,
    RefreshHostVar,
    UnregisterNamedVar,
};
const char* ServiceName(Service service);

// One service call as the host received it: up to three arguments as words,
// and the name for the named-variable services.
struct ServiceCall {
    int gauge;                 // index of the gauge whose routine was running, or -1
    Service service;
    std::uintptr_t args[3];
    std::string name;
};

struct KeyEvent {
    int gauge;
    double tick;
    std::uint32_t event;
    std::uint32_t value;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top-down, 3 bytes a pixel

    std::uint32_t Pixel(int x, int y) const;  // 0xRRGGBB
};

// A picture the host loaded from a module's bitmap resource.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top-down
};

// Decodes a bitmap resource as Windows keeps it (a BITMAPINFOHEADER, the
// palette, the rows) into top-down RGB. Only 8-bit palette pictures are
// taken; anything else, or anything that does not fit in `size`, is refused
// with a message and nothing read beyond `size`.
bool DecodeBitmap(const std::uint8_t* bytes, std::uint32_t size, Picture& out, std::string& error);

// The host's record of a gauge's background picture. The gauge hands the
// address of its second word on to InstallMouseAreas.
struct PictureRecord {
    std::uint32_t magic;
    std::uint32_t second_word;
    const Picture* picture;
};

class Panel;

class Gauge {
public:
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;
    ~Gauge();

    int index() const { return index_; }
    const std::string& path() const { return path_; }
    std::string name() const;
    frame::GaugeHeader* header() const { return header_; }
    frame::ModuleLinkage* linkage() const { return linkage_; }
    frame::ModuleImports* imports() const { return imports_; }
    HMODULE module() const { return module_; }
    frame::BackgroundElement* background() const;
    frame::OverlayElement* overlay() const;
    bool overlay_shown() const;
    const PictureRecord& picture_record() const { return picture_record_; }
    frame::MouseArea* mouse_areas() const { return mouse_areas_; }

    // Problems the host met loading this gauge's pictures; empty when none.
    const std::string& error() const { return error_; }

    // The gauge routines, called through the header as the host calls them.
    void Query();
    void Install();
    void Initialize();
    void Update();
    void Generate(std::uint32_t value);
    void Draw();
    void Kill();

    // The gauge as the pilot sees it now: the background, and the overlay over
    // it unless OVERLAY_HIDDEN is set.
    Image Compose() const;
    // The picture that the last DrawElements produced.
    const Image& drawn() const { return drawn_; }

    // Position on the panel, for the bench's panel picture.
    int x = 0;
    int y = 0;

private:
    friend class Panel;
    friend struct Services;
    Gauge(Panel& panel, int index) : panel_(panel), index_(index) {}
    void LoadPictures(HMODULE module);
    template <class F> void Call(F&& routine);

    Panel& panel_;
    int index_;
    std::string path_;
    void* library_ = nullptr;
    HMODULE module_ = nullptr;
    frame::ModuleLinkage* linkage_ = nullptr;
    frame::ModuleImports* imports_ = nullptr;
    frame::GaugeHeader* header_ = nullptr;
    PictureRecord picture_record_{0x50494354, 0, nullptr};
    Picture background_picture_;
    Picture overlay_picture_;
    frame::MouseArea* mouse_areas_ = nullptr;
    std::string error_;
    Image drawn_;
};

class Panel {
public:
    Panel();
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Loads a module and fills its ImportTable. Null and a message on failure.
    Gauge* Load(const std::string& path, std::string* error = nullptr);
    const std::vector<std::unique_ptr<Gauge>>& gauges() const { return gauges_; }

    // The panel's order: every gauge installed before any is initialized.
    void InstallAll();
    void InitializeAll();
    void UpdateAll();
    void DrawAll();
    void KillAll();

    // Host variables by token; token 1 is the tick counter.
    void SetHostVar(std::uint32_t token, double value) { host_vars_[token] = value; }
    double HostVarValue(std::uint32_t token) const;
    double tick() const { return HostVarValue(kTickToken); }
    void SetTick(double tick) { SetHostVar(kTickToken, tick); }
    void AdvanceTick() { SetTick(tick() + 1); }
    static constexpr std::uint32_t kTickToken = 1;
    static constexpr int kTicksPerSecond = 18;

    // Registers a named variable as "another gauge" of the panel would.
    std::int32_t* OwnVar(const std::string& name, std::int32_t initial = 0);
    // The integer registered under a name, or null.
    std::int32_t* Named(const std::string& name) const;

    // A click at a pixel of a gauge: calls the routine of the live mouse area
    // under it. False when no registered area covers the pixel.
    bool Click(Gauge& gauge, int x, int y, std::uint32_t* result = nullptr);

    const std::vector<ServiceCall>& calls() const { return calls_; }
    const std::vector<KeyEvent>& key_events() const { return key_events_; }
    void ClearLog();
    // The host services, in the order the host received them, as "Service(name)".
    std::vector<std::string> CallNames() const;

    frame::PanelHost* services() { return &services_; }

private:
    friend class Gauge;
    friend struct Services;
    Gauge* GaugeOf(const frame::GaugeHeader* header) const;
    Gauge* GaugeOfRoot(const frame::ElementHeader* root) const;
    void Record(Service service, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0,
                const char* name = nullptr);

    frame::PanelHost services_{};
    std::vector<std::unique_ptr<Gauge>> gauges_;
    Gauge* current_ = nullptr;
    std::map<std::uint32_t, double> host_vars_;
    std::map<std::string, std::int32_t*> named_;
    std::deque<std::int32_t> own_storage_;
    std::vector<ServiceCall> calls_;
    std::vector<KeyEvent> key_events_;
};

// The file name of a module in a directory, as this target builds it.
std::string ModuleFile(const std::string& directory, const std::string& name);

}  // namespace host
