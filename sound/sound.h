// The sound system as a gauge sees it: named sound slots, listed in one
// table, opened at install, played and stopped by slot, closed at kill.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

struct SoundObject;

// One named sound of a gauge. The name is also the name of the wave resource
// (RCDATA) in the module. The sound system writes only `object`.
struct SoundSlot {
    char name[32];          // NUL-terminated, at most 31 characters
    SoundObject* object;    // null while closed, or when the sound could not be made
};

// A gauge's sounds: pointers to its slots, ended by a null pointer.
using SoundTable = SoundSlot* const*;

// Opens the default sound device and loads every slot's wave. Without a
// device every slot stays silent; the gauge works on.
void SoundSystemOpen(SoundTable table, HMODULE module);
// Frees every slot's sound, then the device. Does nothing while closed.
void SoundSystemClose(SoundTable table);

// 1 when a buffer was started; 0 otherwise (no sound, or it still plays).
int SoundSlotPlay(SoundSlot* slot, DWORD flags);
// 1, or 0 when the slot has no sound.
int SoundSlotStop(SoundSlot* slot);

void SoundSlotSetPan(SoundSlot* slot, LONG pan);               // -10000 .. 10000
void SoundSlotSetVolume(SoundSlot* slot, LONG volume);         // -10000 .. 0
void SoundSlotSetFrequency(SoundSlot* slot, DWORD frequency);  // 100 .. 100000
