// The service table, the header's routines and ImportTable, read by byte
// offset against the panel system's numbers written here once more, not
// taken from frame/records.h: a slot moved there (with its checks moved
// along) moves the host's table and the modules' calls together, and only
// these numbers still say where the real host has it.
//
// Every slot of the table and every routine field of the header is one
// address: 4 bytes on the shipped target, 8 natively, so the byte offset of
// the 32-bit layout's word k is k * sizeof(void*) on both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/panel.h"
#include "host/services.h"
#include "support/modules.h"

namespace {

using host::Service;

constexpr std::size_t kTableBytes32 = 0xA8;

std::size_t Native(std::size_t offset32) { return offset32 / 4 * sizeof(void*); }

void* AddressAt(const void* record, std::size_t offset32) {
    void* address = nullptr;
    std::memcpy(&address, static_cast<const unsigned char*>(record) + Native(offset32), sizeof address);
    return address;
}

struct Slot {
    std::uint32_t offset;
    Service service;
    int args;  // words; a __stdcall service pops exactly these
};

const Slot kSlots[] = {
    {0x60, Service::QueryElements, 1},       {0x64, Service::InstallElements, 2},
    {0x68, Service::InitializeElements, 1},  {0x6C, Service::UpdateElements, 1},
    {0x70, Service::GenerateElements, 2},    {0x74, Service::DrawElements, 1},
    {0x7C, Service::KillElements, 1},        {0x80, Service::InstallMouseAreas, 3},
    {0x84, Service::RegisterMouseAreas, 2},  {0x88, Service::UnregisterMouseAreas, 2},
    {0x90, Service::SendKeyEvent, 2},        {0x94, Service::RegisterNamedVar, 3},
    {0x9C, Service::BindNamedVar, 2},        {0xA0, Service::RefreshHostVar, 1},
    {0xA4, Service::UnregisterNamedVar, 1},
};

const Slot* SlotAt(std::uint32_t offset) {
    for (const Slot& s : kSlots) {
        if (s.offset == offset) return &s;
    }
    return nullptr;
}

void CallWithNulls(void* service, int args) {
    switch (args) {
        case 1: reinterpret_cast<void(GAUGE_CALL*)(void*)>(service)(nullptr); break;
        case 2: reinterpret_cast<void(GAUGE_CALL*)(void*, void*)>(service)(nullptr, nullptr); break;
        case 3: reinterpret_cast<void(GAUGE_CALL*)(void*, void*, void*)>(service)(nullptr, nullptr, nullptr); break;
    }
}

TEST(ServiceTable, EachOffsetHoldsItsServiceAndNoOtherIsFilled) {
    host::Panel panel{host::ServiceTable()};
    const frame::PanelHost* table = panel.services();
    ASSERT_EQ(sizeof(frame::PanelHost), Native(kTableBytes32));
    // Services are the panel's only while a module of it calls them.
    std::string error;
    host::Gauge* lamp = panel.Load(testing_support::ModulePath("warnlamp"), &error);
    ASSERT_NE(lamp, nullptr) << error;
    host::Panel::ModuleCall call(panel, *lamp);
    for (std::uint32_t offset = 0; offset < kTableBytes32; offset += 4) {
        void* service = AddressAt(table, offset);
        const Slot* slot = SlotAt(offset);
        if (slot == nullptr) {
            EXPECT_EQ(service, nullptr) << "no service at 0x" << std::hex << offset;
            continue;
        }
        ASSERT_NE(service, nullptr) << host::ServiceName(slot->service) << " missing at 0x" << std::hex << offset;
        // The host ignores null records and names; what it records names the service.
        const std::size_t before = panel.calls().size();
        CallWithNulls(service, slot->args);
        ASSERT_EQ(panel.calls().size(), before + 1) << "at 0x" << std::hex << offset;
        EXPECT_EQ(host::ServiceName(panel.calls().back().service), std::string(host::ServiceName(slot->service)))
            << "at 0x" << std::hex << offset;
    }
}

TEST(ServiceTable, ImportTableHoldsItAfterTheIdAtPlusFour) {
    host::Panel panel{host::ServiceTable()};
    std::string error;
    host::Gauge* lamp = panel.Load(testing_support::ModulePath("warnlamp"), &error);
    ASSERT_NE(lamp, nullptr) << error;
    std::uint32_t id = 0;
    std::memcpy(&id, lamp->imports(), sizeof id);
    EXPECT_EQ(id, 0x0Fu);
    EXPECT_EQ(AddressAt(lamp->imports(), 4), static_cast<void*>(panel.services()));
    EXPECT_EQ(AddressAt(lamp->imports(), 8), nullptr) << "the end of the table";
}

// --- The modules' calls, by offset ----------------------------------------------

// A table of recorders: the one at each offset logs that offset.
std::vector<std::uint32_t> g_called;

template <std::uint32_t kOffset>
void GAUGE_CALL Called1(void*) { g_called.push_back(kOffset); }
template <std::uint32_t kOffset>
void GAUGE_CALL Called2(void*, void*) { g_called.push_back(kOffset); }
template <std::uint32_t kOffset>
void GAUGE_CALL Called3(void*, void*, void*) { g_called.push_back(kOffset); }

struct RecordingTable {
    void* slots[kTableBytes32 / 4] = {};

    template <std::uint32_t kOffset, int kArgs>
    void Put() {
        void* recorder = kArgs == 1   ? reinterpret_cast<void*>(&Called1<kOffset>)
                         : kArgs == 2 ? reinterpret_cast<void*>(&Called2<kOffset>)
                                      : reinterpret_cast<void*>(&Called3<kOffset>);
        slots[kOffset / 4] = recorder;
    }

    RecordingTable() {
        Put<0x60, 1>(); Put<0x64, 2>(); Put<0x68, 1>(); Put<0x6C, 1>(); Put<0x70, 2>(); Put<0x74, 1>();
        Put<0x7C, 1>(); Put<0x80, 3>(); Put<0x84, 2>(); Put<0x88, 2>(); Put<0x90, 2>(); Put<0x94, 3>();
        Put<0x9C, 2>(); Put<0xA0, 1>(); Put<0xA4, 1>();
    }
};

// The header's routines by their offsets: +12 query, +16 install, +20
// initialize, +24 update, +28 generate, +32 draw, +36 kill.
struct Routine {
    std::uint32_t offset;
    const char* name;
    int args;
    std::vector<std::uint32_t> calls;  // the service offsets it calls, in order
};

void CallRoutine(const frame::GaugeHeader* header, const Routine& r, HMODULE module) {
    void* routine = AddressAt(header, r.offset);
    if (r.args == 0) {
        reinterpret_cast<void(GAUGE_CALL*)()>(routine)();
    } else if (r.offset == 16) {
        reinterpret_cast<void(GAUGE_CALL*)(HMODULE)>(routine)(module);
    } else {
        reinterpret_cast<void(GAUGE_CALL*)(std::uint32_t)>(routine)(0);
    }
}

void ExpectCallsByOffset(const std::string& module, const std::vector<Routine>& routines) {
    host::Panel panel{host::ServiceTable()};
    std::string error;
    host::Gauge* gauge = panel.Load(testing_support::ModulePath(module), &error);
    ASSERT_NE(gauge, nullptr) << error;
    RecordingTable table;
    frame::ModuleImports* imports = gauge->imports();
    void* const host_table = AddressAt(imports, 4);
    void* recording = table.slots;
    std::memcpy(reinterpret_cast<unsigned char*>(imports) + Native(4), &recording, sizeof recording);
    for (const Routine& r : routines) {
        g_called.clear();
        CallRoutine(gauge->header(), r, gauge->module());
        EXPECT_EQ(g_called, r.calls) << module << " " << r.name << " at +" << r.offset;
    }
    std::memcpy(reinterpret_cast<unsigned char*>(imports) + Native(4), &host_table, sizeof host_table);
}

TEST(ServiceTable, TheLampCallsEachServiceByItsOffset) {
    ExpectCallsByOffset("warnlamp", {
        {16, "install", 1, {0x64, 0x94, 0x94}},
        {20, "initialize", 0, {0x68}},
        {12, "query", 0, {0x60}},
        {24, "update", 0, {0xA0}},
        {28, "generate", 1, {0x70}},
        {32, "draw", 0, {0x74}},
        {36, "kill", 0, {0x7C, 0xA4, 0xA4}},
    });
}

// The switches add the mouse areas' slots and the key event's.
TEST(ServiceTable, TheFuelPumpCallsEachServiceByItsOffset) {
    ExpectCallsByOffset("feedswitch", {
        {16, "install", 1, {0x64, 0x80, 0x84, 0x94}},
        {20, "initialize", 0, {0x68, 0x9C, 0x9C}},
        {12, "query", 0, {0x60}},
        {24, "update", 0, {0xA0, 0xA0, 0x90, 0x6C}},
        {28, "generate", 1, {0x70}},
        {32, "draw", 0, {0x74}},
        {36, "kill", 0, {0x7C, 0x88, 0xA4}},
    });
}

}  // namespace
