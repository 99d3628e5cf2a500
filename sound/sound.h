// The sound system as a gauge sees it: named sound slots, listed in one
// table, opened at install, played and stopped by slot, closed at kill.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "sound/sound_object.h"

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

// A gauge's own plays and stops: SoundSlotPlay and SoundSlotStop without the
// result no gauge reads, compiled into the gauge's own file. PlaySlot and
// StopSlot stay out of line there (one copy a module), so that a routine's
// paths that play nothing do not keep what a play needs; PlaySlotInline is
// for a routine that is little more than its play (a click).
[[gnu::always_inline]] inline void PlaySlotInline(SoundSlot* slot, DWORD flags) { SingleBufferPlay(slot->object, flags); }
[[gnu::noinline]] static inline void PlaySlot(SoundSlot* slot, DWORD flags) { PlaySlotInline(slot, flags); }
[[gnu::noinline]] static inline void StopSlot(SoundSlot* slot) { SingleBufferStop(slot->object); }

void SoundSlotSetPan(SoundSlot* slot, LONG pan);               // -10000 .. 10000
void SoundSlotSetVolume(SoundSlot* slot, LONG volume);         // -10000 .. 0
void SoundSlotSetFrequency(SoundSlot* slot, DWORD frequency);  // 100 .. 100000
