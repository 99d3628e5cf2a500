// A thousand opens and closes of the starter's sound table, with plays,
// stops and lost buffers between them: nothing may be left behind.
#include <iostream>
#include <random>

#include "sound/sound.h"
#include "sound/sound_state.h"
#include "sound_fixture.h"

namespace {

using namespace soundtest;

// Runs the starter's sound table through open, a random mix of plays, stops, lost buffers and
// clock moves, and close, then checks that no device, buffer, reference, 3D interface or heap
// block is left. The log is cleared at the top of a cycle, so what is read from it after the close
// belongs to that cycle alone. The sums kept across the cycles are checked once at the end.
class Cycles : public SoundTest {};

TEST_F(Cycles, ThousandOpenCloseCyclesLeaveNothing) {
    SoundSlot click{"CLICK", nullptr};
    SoundSlot spool{"SPOOL", nullptr};
    SoundSlot roar{"ROAR", nullptr};
    SoundSlot down{"DOWN", nullptr};
    // The table for the open and close calls ends in a null pointer. The second array holds the
    // same four slots without it, so the loops and the random index cannot land on the null.
    SoundSlot* const table[] = {&click, &spool, &roar, &down, nullptr};
    SoundSlot* const slots[] = {&click, &spool, &roar, &down};

    // The seed is fixed, so a cycle number in a failure message names the same steps on the next
    // run.
    std::mt19937 random(20240611);
    std::uint64_t plays = 0, lost = 0, buffers_made = 0, buffers_released = 0, devices_released = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        sim::ClearSoundLog();
        SoundSystemOpen(table, TestModule());
        ASSERT_NE(sound::g_device, nullptr);
        for (SoundSlot* s : slots) ASSERT_NE(s->object, nullptr) << s->name;
        buffers_made += static_cast<std::uint64_t>(sim::LiveSoundObjects().buffers);

        const int steps = static_cast<int>(random() % 12);
        for (int i = 0; i < steps; ++i) {
            SoundSlot* slot = slots[random() % 4];
            switch (random() % 5) {
                case 0:
                case 1: plays += static_cast<std::uint64_t>(SoundSlotPlay(slot, slot == &roar ? DSBPLAY_LOOPING : 0)); break;
                case 2: SoundSlotStop(slot); break;
                case 3:
                    sim::LoseBuffer(slot->object->buffers[0]);
                    ++lost;
                    break;
                default: sim::AdvanceMilliseconds(static_cast<double>(random() % 3000)); break;
            }
        }
        SoundSystemClose(table);

        const sim::SoundCounts live = sim::LiveSoundObjects();
        ASSERT_EQ(live.devices, 0) << "cycle " << cycle;
        ASSERT_EQ(live.buffers, 0) << "cycle " << cycle;
        ASSERT_EQ(live.references, 0) << "cycle " << cycle;
        ASSERT_EQ(live.interfaces3d, 0) << "cycle " << cycle;
        ASSERT_EQ(HeapGrowth(), 0) << "cycle " << cycle;
        for (SoundSlot* s : slots) ASSERT_EQ(s->object, nullptr);
        // The device goes last: after it, nothing of this cycle is released.
        const std::vector<sim::SoundLogEntry>& log = sim::SoundLog();
        ASSERT_FALSE(log.empty());
        ASSERT_EQ(log.back().action, sim::SoundAction::DeviceReleased) << "cycle " << cycle;
        for (const sim::SoundLogEntry& e : log) {
            buffers_released += e.action == sim::SoundAction::Released;
            devices_released += e.action == sim::SoundAction::DeviceReleased;
        }
    }
    // 1000 cycles of four slots with one buffer and one heap block per slot give 4000. Plays and
    // losses depend on the random draw, so they are printed and not checked.
    EXPECT_EQ(buffers_made, 4000u);
    EXPECT_EQ(buffers_released, 4000u);
    EXPECT_EQ(devices_released, 1000u);
    EXPECT_EQ(Allocations(), 4000u);
    EXPECT_EQ(Frees(), 4000u);
    std::cout << "cycles 1000: LocalAlloc " << Allocations() << ", LocalFree " << Frees() << ", buffers made "
              << buffers_made << ", released " << buffers_released << ", devices released " << devices_released
              << ", plays started " << plays << ", buffers lost " << lost << "\n";
}

}  // namespace
