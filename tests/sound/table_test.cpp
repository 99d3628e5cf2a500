// The sound table and the device's lifecycle, as a gauge uses them.
#include "sound/sound.h"
#include "sound/sound_state.h"
#include "sound_fixture.h"

namespace {

using namespace soundtest;

// Drives the sound system through a table of four slots: open loads a sound object into each slot,
// tests play, stop and adjust by slot, and close frees the objects and the device. The device here
// is the system's own, sound::g_device, and not the one the base fixture can create. Teardown
// closes table_ even if a test has closed it, since a second close does nothing. A test that opens
// a table of its own closes it before its local slots go out of scope.
class Table : public SoundTest {
protected:
    void TearDown() override {
        SoundSystemClose(table_);
        SoundTest::TearDown();
    }
    void Open(SoundTable table = nullptr) { SoundSystemOpen(table != nullptr ? table : table_, TestModule()); }
    // Counts the slots that hold an object, up to the null entry that ends a table.
    int Slots() const {
        int n = 0;
        for (SoundSlot* const* s = table_; *s != nullptr; ++s) n += (*s)->object != nullptr;
        return n;
    }

    // The object pointer starts null and is filled by the open; a slot left null is silent.
    SoundSlot click_{"CLICK", nullptr};
    SoundSlot spool_{"SPOOL", nullptr};
    SoundSlot roar_{"ROAR", nullptr};
    SoundSlot down_{"DOWN", nullptr};
    // Four slots and the null end mark. The order matters: tests expect buffers to be created and
    // released in it.
    SoundSlot* const table_[5] = {&click_, &spool_, &roar_, &down_, nullptr};
};

TEST_F(Table, OpenLoadsEverySlotIntoOneBuffer) {
    Open();
    EXPECT_EQ(Slots(), 4);
    EXPECT_EQ(sim::LiveSoundObjects().devices, 1);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 4);
    // The device and four buffers with one reference each; a higher number would mean an interface
    // was not let go.
    EXPECT_EQ(sim::LiveSoundObjects().references, 5);
    EXPECT_EQ(HeapGrowth(), 4);
    const std::uint32_t lengths[] = {kClickBytes, kSpoolBytes, kRoarBytes, kDownBytes};
    std::vector<sim::BufferState> buffers = sim::Buffers();
    ASSERT_EQ(buffers.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffers[static_cast<std::size_t>(i)].buffer_bytes, lengths[i]);
        EXPECT_EQ(table_[i]->object->count, 1);
    }
}

TEST_F(Table, PlaysAndStopsBySlot) {
    Open();
    EXPECT_EQ(SoundSlotPlay(&click_, 0), 1);
    EXPECT_EQ(SoundSlotPlay(&roar_, DSBPLAY_LOOPING), 1);
    auto plays = LogOf(sim::SoundAction::Play);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].buffer_bytes, kClickBytes);
    EXPECT_EQ(plays[1].buffer_bytes, kRoarBytes);
    EXPECT_EQ(plays[1].flags, DSBPLAY_LOOPING);
    // About 4.8 seconds. The 20 ms click is long over, so only the looping roar is left.
    sim::AdvanceMilliseconds(kRoarMs * 3);
    ASSERT_EQ(sim::Playing().size(), 1u);
    EXPECT_EQ(sim::Playing()[0].buffer_bytes, kRoarBytes);
    EXPECT_EQ(SoundSlotStop(&roar_), 1);
    EXPECT_TRUE(sim::Playing().empty());
    EXPECT_EQ(SoundSlotStop(&down_), 1);  // stopping a silent slot is fine
}

TEST_F(Table, LoopingSlotGoesOnUntilClose) {
    Open();
    ASSERT_EQ(SoundSlotPlay(&roar_, DSBPLAY_LOOPING), 1);
    // More than six rounds of the 1.6-second roar, so only looping can keep it going.
    sim::AdvanceMilliseconds(10000);
    ASSERT_EQ(sim::Playing().size(), 1u);
    SoundSystemClose(table_);
    EXPECT_TRUE(sim::Playing().empty());
    EXPECT_EQ(LogOf(sim::SoundAction::Released).size(), 4u);
}

TEST_F(Table, CloseFreesEverySlotThenTheDevice) {
    Open();
    SoundSlotPlay(&spool_, 0);
    SoundSystemClose(table_);
    EXPECT_EQ(Slots(), 0);
    EXPECT_EQ(sim::LiveSoundObjects().devices, 0);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 0);
    EXPECT_EQ(HeapGrowth(), 0);
    // Released in table order, the device after all of them.
    std::vector<std::uint32_t> released;
    for (const sim::SoundLogEntry& e : sim::SoundLog()) {
        if (e.action == sim::SoundAction::Released) released.push_back(e.buffer_bytes);
        // Zero marks the device in the list; none of the four waves has that length.
        if (e.action == sim::SoundAction::DeviceReleased) released.push_back(0);
    }
    EXPECT_EQ(released, (std::vector<std::uint32_t>{kClickBytes, kSpoolBytes, kRoarBytes, kDownBytes, 0}));
    EXPECT_EQ(sound::g_device, nullptr);
}

// Close clears the device pointer but leaves the module handle as it was.
TEST_F(Table, ModuleHandleOutlivesClose) {
    Open();
    SoundSystemClose(table_);
    EXPECT_EQ(sound::g_module, TestModule());
}

TEST_F(Table, CooperativeLevelIsForTheActiveWindow) {
    // Only the address is used, as a window handle; it is taken back after the open so that no
    // pointer to this local remains in the simulation.
    int window = 0;
    sim::SetActiveWindow(&window);
    Open();
    sim::SetActiveWindow(nullptr);
    EXPECT_EQ(sim::CallCount(sim::Api::GetActiveWindow), 1u);
    EXPECT_EQ(Slots(), 4);
}

struct NoDeviceCase {
    const char* name;
    bool present;
    // The call to fail once, or kCount for none.
    sim::Api failing;
};

void PrintTo(const NoDeviceCase& c, std::ostream* os) { *os << c.name; }

class NoDevice : public Table, public testing::WithParamInterface<NoDeviceCase> {};

// Whichever way the device fails, the open leaves all slots empty, and play, stop, setter and
// close must then cope with null objects. A failed open must also leave nothing that hinders a
// later one.
TEST_P(NoDevice, EverySlotIsSilent) {
    const NoDeviceCase& c = GetParam();
    sim::SetSoundDevicePresent(c.present);
    if (c.failing != sim::Api::kCount) sim::FailCalls(c.failing);
    Open();
    EXPECT_EQ(Slots(), 0);
    EXPECT_EQ(sound::g_device, nullptr);
    EXPECT_EQ(sound::g_module, TestModule());  // stored even so
    // When the cooperative level is refused the device already exists, so the open has to release
    // it again.
    EXPECT_EQ(sim::LiveSoundObjects().devices, 0);
    EXPECT_EQ(sim::CallCount(sim::Api::CreateSoundBuffer), 0u);
    EXPECT_EQ(SoundSlotPlay(&click_, 0), 0);
    EXPECT_EQ(SoundSlotPlay(&roar_, DSBPLAY_LOOPING), 0);
    EXPECT_EQ(SoundSlotStop(&roar_), 0);
    SoundSlotSetVolume(&click_, -100);
    SoundSystemClose(table_);
    // A release is logged only where a device had been created, as with the refused cooperative
    // level; the other two ways leave the log empty.
    EXPECT_TRUE(sim::SoundLog().empty() ||
                (sim::SoundLog().size() == 1 && sim::SoundLog()[0].action == sim::SoundAction::DeviceReleased));
    EXPECT_EQ(HeapGrowth(), 0);
    // A later open with a device works.
    sim::SetSoundDevicePresent(true);
    // Clears the faults before the second open. Its slots and device are freed by the teardown.
    sim::ClearFaults();
    Open();
    EXPECT_EQ(Slots(), 4);
}

const NoDeviceCase kNoDeviceCases[] = {
    {"NoSoundCard", false, sim::Api::kCount},
    {"CreateFails", true, sim::Api::DirectSoundCreate},
    {"CooperativeLevelRefused", true, sim::Api::SetCooperativeLevel},
};

INSTANTIATE_TEST_SUITE_P(Ways, NoDevice, testing::ValuesIn(kNoDeviceCases),
                         [](const testing::TestParamInfo<NoDeviceCase>& info) { return std::string(info.param.name); });

// The device is opened whatever the table holds, so an empty table needs its close as well.
TEST_F(Table, EmptyTableStillOpensTheDevice) {
    SoundSlot* const empty[] = {nullptr};
    Open(empty);
    EXPECT_EQ(sim::LiveSoundObjects().devices, 1);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 0);
    SoundSystemClose(empty);
    EXPECT_EQ(sim::LiveSoundObjects().devices, 0);
}

TEST_F(Table, MissingWaveSilencesOnlyItsSlot) {
    // The module has no resource of this name, so the slot stays null while those before and after
    // it load.
    SoundSlot missing{"WHISTLE", nullptr};
    SoundSlot* const table[] = {&click_, &missing, &roar_, nullptr};
    Open(table);
    EXPECT_EQ(missing.object, nullptr);
    EXPECT_EQ(SoundSlotPlay(&missing, 0), 0);
    EXPECT_EQ(SoundSlotPlay(&click_, 0), 1);
    EXPECT_EQ(SoundSlotPlay(&roar_, DSBPLAY_LOOPING), 1);
    EXPECT_EQ(sim::Playing().size(), 2u);
    SoundSystemClose(table);
}

TEST_F(Table, PlayAndStopAfterCloseDoNothing) {
    Open();
    SoundSystemClose(table_);
    // Drops the releases logged by the first close, so an empty log proves that the later calls
    // did nothing.
    sim::ClearSoundLog();
    EXPECT_EQ(SoundSlotPlay(&click_, 0), 0);
    EXPECT_EQ(SoundSlotStop(&click_), 0);
    SoundSystemClose(table_);  // a second close
    EXPECT_TRUE(sim::SoundLog().empty());
    // One free for each slot's object, all from the first close.
    EXPECT_EQ(Frees(), 4u);
}

// An open without a close in between first gives up the old device and its four buffers. Without
// that, the live counts below would be doubled.
TEST_F(Table, SecondOpenFreesTheFirst) {
    Open();
    // Kept only to compare addresses in the log; the device is gone after the second open.
    IDirectSound* first = sound::g_device;
    Open();
    EXPECT_NE(sound::g_device, nullptr);
    EXPECT_EQ(sim::LiveSoundObjects().devices, 1);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 4);
    EXPECT_EQ(HeapGrowth(), 4);
    auto gone = LogOf(sim::SoundAction::DeviceReleased);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].buffer, first);
    EXPECT_EQ(LogOf(sim::SoundAction::Released).size(), 4u);
    EXPECT_EQ(Slots(), 4);
}

TEST_F(Table, LostSlotPlaysAfterRefill) {
    Open();
    sim::LoseAllBuffers();
    EXPECT_EQ(SoundSlotPlay(&down_, 0), 1);
    EXPECT_EQ(sim::BufferContents(down_.object->buffers[0]), WaveSamples("DOWN"));
    EXPECT_TRUE(StateOf(click_.object->buffers[0]).lost);  // the others wait for their own play
}

// --- Setters ---------------------------------------------------------------

enum class Setter { Pan, Volume, Frequency };

struct ClampCase {
    const char* name;
    Setter setter;
    // Wide enough for negative pans and volumes as well as the full unsigned frequency 0xFFFFFFFF.
    std::int64_t value;
    std::int64_t applied;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class Clamp : public Table, public testing::WithParamInterface<ClampCase> {};

// Narrows the value to the setter's own type, so 0xFFFFFFFF reaches the frequency setter as an
// unsigned number and is held to the top of the range, not the bottom.
void Set(SoundSlot* slot, Setter setter, std::int64_t value) {
    switch (setter) {
        case Setter::Pan: SoundSlotSetPan(slot, static_cast<LONG>(value)); break;
        case Setter::Volume: SoundSlotSetVolume(slot, static_cast<LONG>(value)); break;
        case Setter::Frequency: SoundSlotSetFrequency(slot, static_cast<DWORD>(value)); break;
    }
}

// Reads back from the device's buffer what the matching setter put there.
std::int64_t Applied(const sim::BufferState& s, Setter setter) {
    switch (setter) {
        case Setter::Pan: return s.pan;
        case Setter::Volume: return s.volume;
        case Setter::Frequency: return s.frequency;
    }
    return 0;
}

TEST_P(Clamp, IntoTheSettersRange) {
    const ClampCase& c = GetParam();
    Open();
    Set(&click_, c.setter, c.value);
    EXPECT_EQ(Applied(StateOf(click_.object->buffers[0]), c.setter), c.applied);
}

// Pan is held to -10000 to 10000, volume to -10000 to 0 and frequency to 100 to 100000. A volume
// of 500 thus becomes 0, and a frequency of 99 or 0 becomes 100. Values on a limit pass unchanged.
const ClampCase kClampCases[] = {
    {"PanFarLeft", Setter::Pan, -20000, -10000},
    {"PanFarRight", Setter::Pan, 20000, 10000},
    {"PanInRange", Setter::Pan, -2500, -2500},
    {"PanLowest", Setter::Pan, -10000, -10000},
    {"VolumeAboveFull", Setter::Volume, 500, 0},
    {"VolumeBelowSilent", Setter::Volume, -20000, -10000},
    {"VolumeInRange", Setter::Volume, -600, -600},
    {"FrequencyZero", Setter::Frequency, 0, 100},
    {"FrequencyAllOnes", Setter::Frequency, 0xFFFFFFFF, 100000},
    {"FrequencyLow", Setter::Frequency, 99, 100},
    {"FrequencyInRange", Setter::Frequency, 11025, 11025},
    {"FrequencyHighest", Setter::Frequency, 100000, 100000},
};

INSTANTIATE_TEST_SUITE_P(Values, Clamp, testing::ValuesIn(kClampCases),
                         [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// A setter takes effect only on a buffer that is not playing. During the click the volume stays 0;
// the same call made again after its end sets -1500.
TEST_F(Table, SetterWaitsWhileTheSoundPlays) {
    Open();
    ASSERT_EQ(SoundSlotPlay(&click_, 0), 1);
    SoundSlotSetVolume(&click_, -1500);
    EXPECT_EQ(StateOf(click_.object->buffers[0]).volume, 0);
    sim::AdvanceMilliseconds(kClickMs + 1);
    SoundSlotSetVolume(&click_, -1500);
    EXPECT_EQ(StateOf(click_.object->buffers[0]).volume, -1500);
    SoundSlotSetFrequency(&click_, 44100);  // twice as fast: over in half the time
    ASSERT_EQ(SoundSlotPlay(&click_, 0), 1);
    // About 10.4 ms, just over half the usual 19.9, so the click has ended only if the new
    // frequency was applied.
    sim::AdvanceMilliseconds(kClickMs / 2 + 0.5);
    EXPECT_TRUE(sim::Playing().empty());
}

// The setter repairs a lost buffer as a play does: restored, refilled, and then given the new pan.
TEST_F(Table, SetterRestoresALostBuffer) {
    Open();
    sim::LoseAllBuffers();
    SoundSlotSetPan(&roar_, 300);
    sim::BufferState s = StateOf(roar_.object->buffers[0]);
    EXPECT_FALSE(s.lost);
    EXPECT_EQ(s.pan, 300);
    EXPECT_EQ(sim::BufferContents(roar_.object->buffers[0]), WaveSamples("ROAR"));
}

TEST_F(Table, SetterOnASilentSlotDoesNothing) {
    SoundSlot missing{"WHISTLE", nullptr};
    SoundSlot* const table[] = {&missing, nullptr};
    Open(table);
    SoundSlotSetPan(&missing, 100);
    SoundSlotSetVolume(&missing, -100);
    SoundSlotSetFrequency(&missing, 8000);
    // The three counts are added up, so zero means that none of the setters reached the device.
    EXPECT_EQ(sim::CallCount(sim::Api::SetPan) + sim::CallCount(sim::Api::SetVolume) +
                  sim::CallCount(sim::Api::SetFrequency),
              0u);
    SoundSystemClose(table);
}

}  // namespace
