// The drop-in dsound.dll under a program that knows nothing of its controls:
// a play moves on by itself, as on any device, until a control takes the
// clock; from then on only AdvanceMilliseconds moves it. No rate is held to
// the system's clock: only whether it moves.
#include <gtest/gtest.h>

#include <functional>

#include "platform/winapi.h"

namespace {

template <typename Control>
Control Find(const char* name) {
    HMODULE dsound = GetModuleHandleA("dsound.dll");
    return dsound == nullptr ? nullptr : reinterpret_cast<Control>(reinterpret_cast<void*>(GetProcAddress(dsound, name)));
}

DWORD PlayCursor(IDirectSoundBuffer* b) {
    DWORD play = 0xFFFFFFFF;
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
}

TEST(SystemClock, MovesAPlayUntilAControlTakesTheClock) {
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    const auto take = Find<void (*)()>("_ZN3sim9TakeClockEv");
    const auto advance = Find<void (*)(double)>("_ZN3sim19AdvanceMillisecondsEd");
    ASSERT_NE(take, nullptr) << "the software device's dsound.dll is not the one loaded";
    ASSERT_NE(advance, nullptr);

    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 44100;
    DSBUFFERDESC desc{};
    desc.dwSize = 20;
    desc.dwBufferBytes = 441000;  // 10 s
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    bool moved = false;
    for (int waited = 0; waited < 5000 && !moved; waited += 10) {  // a bound for a loaded machine
        Sleep(10);
        moved = PlayCursor(b) != 0;
    }
    EXPECT_TRUE(moved) << "the play stood still on the system's clock";

    take();
    const DWORD held = PlayCursor(b);
    Sleep(30);
    EXPECT_EQ(PlayCursor(b), held) << "the clock taken, time alone moves nothing";
    advance(20);
    EXPECT_EQ(PlayCursor(b), held + 882) << "20 ms at 44100 bytes a second: whole blocks";

    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
