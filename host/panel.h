// The panel host: our stand-in for the simulator's panel system.
//
// It loads gauge modules from their files (module.h), hands them the service
// table it was made with through ImportTable (services.h), drives them
// through their gauge headers exactly as the panel system would, keeps the
// named-variable registry and the host variables, loads the gauges' pictures
// (bitmap.h), places the gauges on the panel and composes the panel picture,
// routes clicks to mouse areas, and records every service call and key event.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/records.h"
#include "host/bitmap.h"
#include "host/module.h"
#include "host/tick.h"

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

// The host's record of a gauge's background picture. The gauge hands the
// address of its second word on to InstallMouseAreas.
struct PictureRecord {
    std::uint32_t magic;
    std::uint32_t second_word;
    const Image* picture;
};

class Panel;

class Gauge {
public:
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;

    int index() const { return index_; }
    const std::string& path() const { return path_; }
    std::string name() const;
    frame::GaugeHeader* header() const { return header_; }
    frame::ModuleLinkage* linkage() const { return module_.linkage(); }
    frame::ModuleImports* imports() const { return module_.imports(); }
    HMODULE module() const { return module_.handle(); }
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
    // Between Install and Kill: on the panel.
    bool installed() const { return installed_; }

    // The gauge as the pilot sees it now: the background, and the overlay over
    // it unless OVERLAY_HIDDEN is set. The overlay is a picture of the
    // background's size (or it is not drawn), so this is one of the two
    // pictures, whole.
    const Image& Compose() const;
    // Changes whenever the gauge's pictures are loaded (at every install):
    // the same Compose() address may then hold other pixels.
    std::uint64_t pictures_loaded() const { return pictures_loaded_; }
    // The picture that the last DrawElements produced (empty before the first
    // since the pictures loaded).
    const Image& drawn() const;

    // Its top-left corner on the panel, in panel pixels.
    int x() const { return x_; }
    int y() const { return y_; }
    void Place(int x, int y) { x_ = x, y_ = y; }
    // Its size on the panel: that of its background picture.
    int width() const { return background_picture_.width; }
    int height() const { return background_picture_.height; }
    // The loaded library; one per module file.
    const void* library() const { return module_.library(); }

    // What the host's services do for this gauge.
    void LoadPictures(HMODULE module);
    void SetMouseAreas(frame::MouseArea* list) { mouse_areas_ = list; }
    // Notes which of its two pictures shows, copying nothing.
    void RecordDrawn() { drawn_ = &Compose(); }

private:
    friend class Panel;  // makes gauges
    Gauge(Panel& panel, int index, std::string path, Module module);
    template <class F> void Call(F&& routine);

    Panel& panel_;
    int index_;
    std::string path_;
    Module module_;
    frame::GaugeHeader* header_ = nullptr;
    PictureRecord picture_record_{0x50494354, 0, nullptr};
    Image background_picture_;
    Image overlay_picture_;
    frame::MouseArea* mouse_areas_ = nullptr;
    std::string error_;
    const Image* drawn_ = nullptr;  // the background or the overlay picture
    std::uint64_t pictures_loaded_ = 0;
    bool installed_ = false;
    int x_ = 0;
    int y_ = 0;
};

// The gauge, and its own pixel, under a pixel of the panel.
struct PanelHit {
    Gauge* gauge = nullptr;
    int x = 0;
    int y = 0;
};

class Panel {
public:
    // `services` is the table its modules are handed through ImportTable
    // (host::ServiceTable(), services.h); each module gets the panel's copy.
    explicit Panel(const frame::PanelHost& services);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Loads a module and fills its ImportTable. Null and a message on failure;
    // a module already on the panel is refused (its records hold one gauge).
    Gauge* Load(const std::string& path, std::string* error = nullptr);
    const std::vector<std::unique_ptr<Gauge>>& gauges() const { return gauges_; }
    // Puts the module at `path` (a rebuild of gauge `index`'s) in that gauge's
    // place: the new file is opened and checked first, and only then is the
    // old gauge killed (if installed) and its module unloaded. The new gauge
    // is placed where the old one was and is not installed. Null and a
    // message when the new file does not load; the old gauge is untouched then.
    // The other gauges' records bound to the old module's names are unbound
    // (the storage goes with it) and bound again when the names are next
    // registered, as the new gauge's install does.
    Gauge* Replace(int index, const std::string& path, std::string* error = nullptr);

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
    static constexpr std::uint32_t kTickToken = host::kTickToken;

    // Registers a named variable as "another gauge" of the panel would.
    std::int32_t* OwnVar(const std::string& name, std::int32_t initial = 0);
    // The integer registered under a name, or null.
    std::int32_t* Named(const std::string& name) const;
    // Every registered name and its integer.
    const std::map<std::string, std::int32_t*>& named() const { return named_; }

    // A click at a pixel of a gauge: calls the routine of the live mouse area
    // under it. False when no registered area covers the pixel.
    bool Click(Gauge& gauge, int x, int y, std::uint32_t* result = nullptr);
    // The installed gauge drawn on top at panel pixel (x, y) (a later gauge
    // lies over an earlier one), and the pixel of it there; no gauge: null.
    PanelHit GaugeAt(int x, int y) const;
    // A click at a panel pixel, routed to the gauge under it. False when no
    // gauge or no mouse area of it is there.
    bool ClickPanel(int x, int y, std::uint32_t* result = nullptr);

    // The panel as the pilot sees it: every installed gauge's picture at its
    // position, in module order, on a dark grey panel that reaches `margin`
    // pixels past the gauges on every side. Panel pixel (x, y) is pixel
    // (x + margin, y + margin) of the picture.
    Image Compose(int margin) const;

    const std::vector<ServiceCall>& calls() const { return calls_; }
    const std::vector<KeyEvent>& key_events() const { return key_events_; }
    void ClearLog();
    // The host services, in the order the host received them, as "Service(name)".
    std::vector<std::string> CallNames() const;

    frame::PanelHost* services() { return &services_; }

    // What the services do (services.cpp), after recording the call.
    void Record(Service service, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0,
                const char* name = nullptr);
    void LoadPictures(const frame::ElementHeader* root, HMODULE module);
    void Draw(const frame::ElementHeader* root);
    void RegisterMouseAreas(const frame::GaugeHeader* header, frame::MouseArea* list);
    void UnregisterMouseAreas(const frame::GaugeHeader* header, const frame::MouseArea* list);
    void ReceiveKeyEvent(std::uint32_t event, std::uint32_t value);
    void Register(const std::string& name, std::int32_t* storage);
    void Bind(frame::HostVar* record, const std::string& name);
    void Unregister(const std::string& name) { named_.erase(name); }

    // The panel calling into one of its modules now, on this thread, or null
    // between calls: the service table's functions act on it (services.h).
    static Panel* Calling();

    // One call into a module on behalf of `gauge` (a routine, a mouse
    // routine), for the lifetime of this object: the gauge is the running one,
    // whose service calls are marked with it, and the panel the calling one.
    class ModuleCall {
    public:
        ModuleCall(Panel& panel, Gauge& gauge);
        ~ModuleCall();
        ModuleCall(const ModuleCall&) = delete;
        ModuleCall& operator=(const ModuleCall&) = delete;

    private:
        Panel& panel_;
        Panel* calling_before_;
        Gauge* running_before_;
    };

private:
    bool OpenNew(const std::string& path, Module& module, std::string* error);
    Gauge* GaugeOf(const frame::GaugeHeader* header) const;
    Gauge* GaugeOfRoot(const frame::ElementHeader* root) const;

    frame::PanelHost services_{};
    std::vector<std::unique_ptr<Gauge>> gauges_;
    Gauge* current_ = nullptr;
    std::map<std::uint32_t, double> host_vars_;
    std::map<std::string, std::int32_t*> named_;
    // Which gauge registered each storage, and every record a gauge bound:
    // what a Replace must unbind and bind again.
    struct Binding {
        int gauge;
        frame::HostVar* record;
        std::string name;
        bool awaiting = false;  // its storage was unloaded; bound at the name's next register
    };
    std::map<const std::int32_t*, int> registered_by_;
    std::vector<Binding> bindings_;
    std::deque<std::int32_t> own_storage_;
    std::vector<ServiceCall> calls_;
    std::vector<KeyEvent> key_events_;
};

}  // namespace host
