// The device's test controls (sim_sound.h): its log, its buffers as they
// stand, lost buffers, split locks, what it was asked, and the reset; the
// watch table the bench finds by name.
#include "softdsound.h"

namespace sim {

using softdsound::Buffer;
using softdsound::Device;
using softdsound::Live;
using softdsound::Primary;
using softdsound::S;
using softdsound::State;

// Gives tests a way into the one simulated sound state behind S(): some functions hand out copies
// or counts of it, others clear its lists, set a switch or mark buffers lost. A buffer named by
// address is looked up with Live first, and one that is not live gives false or an empty vector.
// ResetSound deletes the objects in the state's lists and puts a fresh State in their place.
const std::vector<SoundLogEntry>& SoundLog() { return S().log; }
void ClearSoundLog() { S().log.clear(); }

std::vector<PlayingSound> Playing() {
    std::vector<PlayingSound> out;
    for (const Buffer* b : S().buffers) {
        if (b->playing) out.push_back({b->bytes, b->looping, static_cast<std::uint32_t>(b->cursor), b->Id()});
    }
    return out;
}

namespace {
// The record is a copy, so it keeps its values after the buffer moves on or is freed.
BufferState StateOf(const Buffer* b) {
    return {b->Id(),  b->bytes, b->caps,   b->playing,   b->looping, b->lost,
            static_cast<std::uint32_t>(b->cursor), b->pan, b->volume, b->frequency, b->References(),
            b->duplicate};
}
}  // namespace

std::vector<BufferState> Buffers() {
    std::vector<BufferState> out;
    for (const Buffer* b : S().buffers) out.push_back(StateOf(b));
    return out;
}

// `state` may be null when only the answer matters; on false it is left as it was.
bool FindBuffer(const void* buffer, BufferState* state) {
    const Buffer* b = Live(buffer);
    if (b == nullptr) return false;
    if (state != nullptr) *state = StateOf(b);
    return true;
}

std::vector<std::uint8_t> BufferContents(const void* buffer) {
    const Buffer* b = Live(buffer);
    if (b == nullptr) return {};
    // A duplicate shares its original's memory, so both give the same bytes here.
    return std::vector<std::uint8_t>(b->memory.get(), b->memory.get() + b->bytes);
}

double ClockMilliseconds() { return S().clock_ms; }

void LoseAllBuffers() {
    for (Buffer* b : S().buffers) MakeLost(b);
}

bool LoseBuffer(const void* buffer) {
    Buffer* b = Live(buffer);
    if (b == nullptr) return false;
    MakeLost(b);
    return true;
}

void SetLockSplit(std::uint32_t first_bytes) { S().split = first_bytes; }

// With one device at refs 1 and unknown.refs 0, and its primary held twice, this gives devices 1,
// buffers 1, references 3.
SoundCounts LiveSoundObjects() {
    SoundCounts c{};
    for (const Device* d : S().devices) {
        ++c.devices;
        c.references += d->refs + d->unknown.refs;
    }
    for (const Buffer* b : S().buffers) {
        ++c.buffers;
        c.references += b->References();
        c.interfaces3d += b->face3d.refs;
    }
    for (const Primary* p : S().primaries) {
        if (p->References() == 0) continue;  // kept by its device, not held
        ++c.buffers;
        c.references += p->References();
    }
    return c;
}

std::vector<CooperativeLevelAsked> CooperativeLevelsAsked() { return S().levels_asked; }
std::vector<BufferAsked> BuffersAsked() { return S().buffers_asked; }
std::vector<std::string> InterfacesAsked() { return S().interfaces_asked; }

void ClearAsked() {
    State& s = S();
    s.levels_asked.clear();
    s.buffers_asked.clear();
    s.interfaces_asked.clear();
}

void SetSoundDevicePresent(bool present) { S().present = present; }

void ResetSound() {
    State& s = S();
    // Deleting directly, not through Release, logs nothing and leaves the list being walked
    // unchanged.
    for (Buffer* b : s.buffers) delete b;
    for (Device* d : s.devices) delete d;  // before the primaries, which they point at
    // ~Device has already deleted and unlisted the primaries nobody held; those left are still
    // held by a program.
    for (Primary* p : s.primaries) delete p;
    s = State{};
    // Set after the assignment, which would overwrite it.
    s.clock_taken = true;
}

}  // namespace sim

extern "C" const sim::WatchControls* VxrWatchControls() {
    static const sim::WatchControls controls = {&sim::SoundLog,          &sim::ClearSoundLog,      &sim::AdvanceMilliseconds,
                                                &sim::EnableMixCapture,  &sim::TakeMixedSamples,   &sim::ResetSound};
    return &controls;
}
