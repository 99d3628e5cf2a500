#include "sound/sound.h"

#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace sound {
IDirectSound* g_device = nullptr;
SoundTable g_open_table = nullptr;
}  // namespace sound

using sound::g_device;

void SoundSystemOpen(SoundTable table, HMODULE module) {
    sound::g_module = module;
    // Opening again while open first frees what the earlier open made.
    if (g_device != nullptr) SoundSystemClose(sound::g_open_table);

    if (FAILED(DirectSoundCreate(nullptr, &g_device, nullptr))) {
        g_device = nullptr;
        return;
    }
    if (FAILED(g_device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL))) {
        g_device->Release();
        g_device = nullptr;
        return;
    }
    sound::g_open_table = table;
    for (SoundSlot* const* slot = table; *slot != nullptr; ++slot) {
        (*slot)->object = SoundObjectCreate(g_device, (*slot)->name, 1);
    }
}

void SoundSystemClose(SoundTable table) {
    if (g_device == nullptr) return;
    for (SoundSlot* const* slot = table; *slot != nullptr; ++slot) {
        SoundObjectDestroy((*slot)->object);
        (*slot)->object = nullptr;
    }
    // The device goes last, after every buffer made on it.
    g_device->Release();
    g_device = nullptr;
    sound::g_open_table = nullptr;
}

// The table's objects have one buffer each (SoundSystemOpen makes them so):
// a play or a stop is the single-buffer path of SoundObjectPlay and
// SoundObjectStop, without asking the count.
int SoundSlotPlay(SoundSlot* slot, DWORD flags) { return SingleBufferPlay(slot->object, flags); }

int SoundSlotStop(SoundSlot* slot) { return SingleBufferStop(slot->object); }

namespace {

template <typename T>
constexpr T Clamp(T value, T lowest, T highest) {
    return value < lowest ? lowest : (value > highest ? highest : value);
}

// The bounds are the system's own, whatever the platform headers say.
constexpr LONG kPanLowest = -10000;
constexpr LONG kPanHighest = 10000;
constexpr LONG kVolumeLowest = -10000;
constexpr LONG kVolumeHighest = 0;
constexpr DWORD kFrequencyLowest = 100;
constexpr DWORD kFrequencyHighest = 100000;

}  // namespace

void SoundSlotSetPan(SoundSlot* slot, LONG pan) {
    IDirectSoundBuffer* buffer = SoundObjectFreeBuffer(slot->object);
    if (buffer == nullptr) return;
    buffer->SetPan(Clamp(pan, kPanLowest, kPanHighest));
}

void SoundSlotSetVolume(SoundSlot* slot, LONG volume) {
    IDirectSoundBuffer* buffer = SoundObjectFreeBuffer(slot->object);
    if (buffer == nullptr) return;
    buffer->SetVolume(Clamp(volume, kVolumeLowest, kVolumeHighest));
}

void SoundSlotSetFrequency(SoundSlot* slot, DWORD frequency) {
    IDirectSoundBuffer* buffer = SoundObjectFreeBuffer(slot->object);
    if (buffer == nullptr) return;
    buffer->SetFrequency(Clamp(frequency, kFrequencyLowest, kFrequencyHighest));
}
