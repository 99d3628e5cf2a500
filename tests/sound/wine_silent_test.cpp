// Under Wine with no sound device at all: the sound system stays closed,
// every slot is silent, and nothing breaks.
#include <gtest/gtest.h>

#include "sound/sound.h"
#include "sound/sound_state.h"

namespace {

TEST(NoDevice, EverySlotIsSilent) {
    SoundSlot click{"CLICK", nullptr};
    SoundSlot roar{"ROAR", nullptr};
    SoundSlot* const table[] = {&click, &roar, nullptr};
    HMODULE module = GetModuleHandleA(nullptr);
    // The module does hold the waves; only the device is missing.
    ASSERT_NE(FindResourceA(module, "ROAR", RT_RCDATA), nullptr);
    IDirectSound* probe = nullptr;
    ASSERT_LT(DirectSoundCreate(nullptr, &probe, nullptr), 0) << "a device was found";

    SoundSystemOpen(table, module);
    EXPECT_EQ(sound::g_device, nullptr);
    EXPECT_EQ(sound::g_module, module);
    EXPECT_EQ(click.object, nullptr);
    EXPECT_EQ(roar.object, nullptr);
    EXPECT_EQ(SoundSlotPlay(&click, 0), 0);
    EXPECT_EQ(SoundSlotPlay(&roar, DSBPLAY_LOOPING), 0);
    EXPECT_EQ(SoundSlotStop(&roar), 0);
    SoundSlotSetPan(&roar, 100);
    SoundSystemClose(table);
    SoundSystemClose(table);
    EXPECT_EQ(sound::g_device, nullptr);
}

}  // namespace
