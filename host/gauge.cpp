/*
 * Runs one gauge module through the routine pointers of its header and keeps the pictures the host
 * shows for it. The routines go through Call, whose ModuleCall marks this gauge as the running
 * one, so that services called back from inside a routine can be tied to it. LoadPictures fills
 * the background and overlay pictures, Compose picks one of them by the overlay's hidden flag, and
 * drawn() gives back the one noted at the last draw.
 */
#include <utility>

#include "host/panel.h"

namespace host {

Gauge::Gauge(Panel& panel, int index, std::string path, Module module)
    : panel_(panel), index_(index), path_(std::move(path)), module_(std::move(module)),
      header_(module_.linkage()->gauges[0]) {}

std::string Gauge::name() const { return header_ && header_->name ? header_->name : ""; }

frame::BackgroundElement* Gauge::background() const {
    return reinterpret_cast<frame::BackgroundElement*>(*header_->element_list);
}

frame::OverlayElement* Gauge::overlay() const {
    // The list ends with a null entry, so an empty list also yields null; children past the first
    // are not looked at.
    frame::ElementHeader* const* children = background()->element.children;
    return children != nullptr ? reinterpret_cast<frame::OverlayElement*>(children[0]) : nullptr;
}

bool Gauge::overlay_shown() const {
    const frame::OverlayElement* o = overlay();
    return o != nullptr && (o->element.image_flags & frame::kOverlayHidden) == 0;
}

template <class F> void Gauge::Call(F&& routine) {
    Panel::ModuleCall call(panel_, *this);
    routine();
}

void Gauge::Query() { Call([&] { header_->query(); }); }
void Gauge::Install() {
    // Set before the routine runs, and cleared in Kill only after its routine returns, so
    // installed() holds throughout both.
    installed_ = true;
    Call([&] { header_->install(module_.handle()); });
}
void Gauge::Initialize() { Call([&] { header_->initialize(); }); }
void Gauge::Update() { Call([&] { header_->update(); }); }
void Gauge::Generate(std::uint32_t value) { Call([&] { header_->generate(value); }); }
void Gauge::Draw() { Call([&] { header_->draw(); }); }
void Gauge::Kill() {
    Call([&] { header_->kill(); });
    installed_ = false;
}

void Gauge::LoadPictures(HMODULE module) {
    error_.clear();
    background_picture_ = Image{};
    overlay_picture_ = Image{};
    frame::BackgroundElement* bg = background();
    std::string problem;
    if (!LoadBitmapResource(module, bg->element.bitmap_id, background_picture_, problem)) error_ = problem;
    if (frame::OverlayElement* o = overlay()) {
        if (!LoadBitmapResource(module, o->element.bitmap_id, overlay_picture_, problem)) {
            error_ += (error_.empty() ? "" : "; ") + problem;
        }
    }
    // It points at one of the two pictures just refilled; null makes drawn() empty until the next
    // draw.
    drawn_ = nullptr;
    static std::uint64_t loads = 0;  // one number a load, across every gauge
    pictures_loaded_ = ++loads;
    picture_record_.picture = &background_picture_;
    bg->picture = &picture_record_;
}

const Image& Gauge::Compose() const {
    if (overlay_shown() && overlay_picture_.width == background_picture_.width &&
        overlay_picture_.height == background_picture_.height) {
        return overlay_picture_;  // the overlay is a whole picture of the same size
    }
    return background_picture_;
}

const Image& Gauge::drawn() const {
    static const Image kNone;
    return drawn_ != nullptr ? *drawn_ : kNone;
}

}  // namespace host
