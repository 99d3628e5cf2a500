// The indicator lamps (PUMP, and START for each starter), driven through the
// panel host: alone, and beside the switch that writes their name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/panel.h"
#include "host/services.h"
#include "roster_entries.h"
#include "support/modules.h"

namespace {

// Loads each roster entry whose shape is "indicator" into a host panel and checks its records, its
// host calls and when its overlay shows. Lights() turns the roster into test parameters, the
// Indicator fixture loads one module per test, and the test bodies drive the gauge's routines
// themselves. The registered name is the input and overlay_shown() the output, with Update
// carrying one to the other. The closing panel tests load a lamp beside a switch module and let
// the switch change the name, advancing the tick between updates.
struct Light {
    std::string sub;    // the build's sub-folder, or ""
    std::string file;
    std::string gauge;
    std::string name;   // the name it registers
};

// Every build of the indicator shape, as the roster lists them.
std::vector<Light> Lights() {
    std::vector<Light> lights;
    for (const roster_entries::Entry& e : roster_entries::kEntries) {
        if (std::string(e.shape) != "indicator") continue;
        const std::string file = e.file;
        const std::size_t slash = file.rfind('/');
        // "engine4/startlight" splits into sub "engine4" and file "startlight". With no slash,
        // npos + 1 wraps to 0, so substr returns the whole string as the file.
        lights.push_back({slash == std::string::npos ? "" : file.substr(0, slash), file.substr(slash + 1), e.gauge,
                          e.registers});
    }
    return lights;
}

class Indicator : public ::testing::TestWithParam<Light> {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use lamp without
    // checking it for null again.
    void SetUp() override {
        std::string error;
        lamp = panel.Load(testing_support::ModulePath(GetParam().file, GetParam().sub), &error);
        ASSERT_NE(lamp, nullptr) << error;
    }

    // The lookup has to come last: the panel knows the name only once the module has registered
    // it, which happens between the InstallElements and InitializeElements calls.
    void InstallAndInitialize() {
        lamp->Install();
        lamp->Initialize();
        light = panel.Named(GetParam().name);
        ASSERT_NE(light, nullptr);
    }

    // GoogleTest builds a new fixture for each test, so the calls a test reads back from the panel
    // are its own.
    host::Panel panel{host::ServiceTable()};
    host::Gauge* lamp = nullptr;
    // Null until InstallAndInitialize() finds the name; it must be looked up again after a kill
    // and a new install.
    std::int32_t* light = nullptr;
};

TEST_P(Indicator, RecordsCarryTheIndicatorValues) {
    const frame::ModuleLinkage& link = *lamp->linkage();
    EXPECT_EQ(link.module_id, 0x13u);
    EXPECT_NE(link.module_init, nullptr);
    // One routine serves as both init and deinit.
    EXPECT_EQ(link.module_init, link.module_deinit);
    EXPECT_EQ(link.gauges[1], nullptr);
    EXPECT_EQ(lamp->name(), GetParam().gauge);
    EXPECT_EQ(lamp->header()->version, 610u);
    EXPECT_EQ(lamp->header()->default_size, 57u);

    const frame::BackgroundElement& bg = *lamp->background();
    EXPECT_EQ(bg.element.kind, 0u);
    EXPECT_EQ(bg.element.bitmap_id, 0x1000u);
    EXPECT_EQ(bg.element.image_flags, 3u);
    EXPECT_EQ(bg.element.failures, nullptr);
    const frame::OverlayElement& ov = *lamp->overlay();
    EXPECT_EQ(bg.element.children[1], nullptr);
    EXPECT_EQ(ov.element.kind, 4u);
    EXPECT_EQ(ov.element.bitmap_id, 0x2000u);
    // The background's flags value 3 with bit 30 set as well: 0x40000000 + 3.
    EXPECT_EQ(ov.element.image_flags, 0x40000003u);
    EXPECT_EQ(ov.element.failures, nullptr);
    EXPECT_EQ(ov.source.token, 0u);
    EXPECT_EQ(ov.word_112, 1u);
}

TEST_P(Indicator, RoutinesCallTheHostInTheirOrder) {
    lamp->Install();
    lamp->Initialize();
    lamp->Query();
    lamp->Update();
    // An arbitrary, easily recognised value; the loop below checks that it reaches
    // GenerateElements unchanged as the second argument.
    lamp->Generate(0xDEADBEEF);
    lamp->Draw();
    lamp->Kill();
    const std::string name = GetParam().name;
    // Update has no entry: GenerateElements follows QueryElements directly. At kill the elements
    // go first and the name is withdrawn after them.
    const std::vector<std::string> expected = {
        "InstallElements", "RegisterNamedVar(" + name + ")",
        "InitializeElements",
        "QueryElements",
        "GenerateElements",
        "DrawElements",
        "KillElements", "UnregisterNamedVar(" + name + ")",
    };
    EXPECT_EQ(panel.CallNames(), expected);
    const auto root = reinterpret_cast<std::uintptr_t>(lamp->background());
    for (const host::ServiceCall& c : panel.calls()) {
        if (c.service == host::Service::RegisterNamedVar) {
            EXPECT_EQ(c.args[1], 19u);
        }
        if (c.service == host::Service::GenerateElements) {
            EXPECT_EQ(c.args[1], 0xDEADBEEFu);
        }
        // The two name services are left out; the six element services must each receive the
        // background's address as their first argument.
        if (c.service != host::Service::RegisterNamedVar && c.service != host::Service::UnregisterNamedVar) {
            EXPECT_EQ(c.args[0], root) << host::ServiceName(c.service) << " must get the root element";
        }
    }
}

// Dark from load; then, update by update, lit exactly while the name holds 1.
TEST_P(Indicator, LitExactlyWhileTheNameIsOne) {
    EXPECT_FALSE(lamp->overlay_shown()) << "dark from load";
    InstallAndInitialize();
    EXPECT_FALSE(lamp->overlay_shown());
    EXPECT_EQ(*light, 0);
    // 2 and -1 rule out a plain non-zero test. 65537 is 0x10001, whose low 16 bits are 1, so a
    // comparison of only those bits would light the lamp wrongly. The repeated 1 checks that a lit
    // lamp stays lit.
    const struct {
        std::int32_t value;
        bool lit;
    } steps[] = {{0, false}, {1, true}, {1, true}, {2, false}, {1, true}, {-1, false},
                 {1, true}, {0, false}, {65537, false}, {1, true}};
    for (const auto& step : steps) {
        // Taken before the write so that the write's own effect can be told from the update's: in
        // the second step the lamp is still dark after 1 is written and lit only after Update.
        const bool before = lamp->overlay_shown();
        *light = step.value;
        EXPECT_EQ(lamp->overlay_shown(), before) << "a write shows only at the next update";
        lamp->Update();
        EXPECT_EQ(lamp->overlay_shown(), step.lit) << "value " << step.value;
    }
}

// Kill and a new install keep the picture until the next update decides.
TEST_P(Indicator, KillAndInstallAgainKeepThePicture) {
    InstallAndInitialize();
    *light = 1;
    lamp->Update();
    lamp->Kill();
    EXPECT_EQ(panel.Named(GetParam().name), nullptr) << "the name withdrawn at kill";
    lamp->Install();
    lamp->Initialize();
    EXPECT_TRUE(lamp->overlay_shown());
    // Kill withdrew the name the old pointer was obtained from, so the pointer is fetched again
    // before it is written through.
    light = panel.Named(GetParam().name);
    ASSERT_NE(light, nullptr);
    *light = 0;
    lamp->Update();
    EXPECT_FALSE(lamp->overlay_shown());
}

// The registered name becomes the test's suffix, so names must be unique across the roster's
// indicators and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lights, Indicator, ::testing::ValuesIn(Lights()),
                         [](const auto& info) { return info.param.name; });

// The parameterised tests cover just what Lights() returns, so an entry dropped from the roster
// would simply go untested. This test names the required three and accepts extra ones.
TEST(IndicatorBuilds, TheRosterListsTheThreeLights) {
    std::vector<std::string> names;
    for (const Light& l : Lights()) names.push_back(l.name);
    for (const char* name : {"pump4_light", "start4_light", "start2_light"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

// Beside the switches that write them: the pump running lights PUMP, a start
// lights START until the engine runs.
TEST(IndicatorOnAPanel, PumpLightFollowsThePump) {
    host::Panel panel{host::ServiceTable()};
    std::string error;
    host::Gauge* pump = panel.Load(testing_support::ModulePath("feedswitch"), &error);
    ASSERT_NE(pump, nullptr) << error;
    host::Gauge* lamp = panel.Load(testing_support::ModulePath("pumplight"), &error);
    ASSERT_NE(lamp, nullptr) << error;
    panel.InstallAll();
    panel.InitializeAll();
    *panel.Named("volts4_on") = 1;
    panel.SetTick(1);
    panel.UpdateAll();
    // Power alone must not light the lamp; this also settles the dark state before the click.
    EXPECT_FALSE(lamp->overlay_shown());
    ASSERT_TRUE(panel.Click(*pump, 28, 47));
    panel.AdvanceTick();
    // One update pass after the click must be enough for the switch to act and the lamp to show
    // it.
    panel.UpdateAll();
    EXPECT_TRUE(lamp->overlay_shown()) << "the pump runs";
    *panel.Named("volts4_on") = 0;
    panel.AdvanceTick();
    panel.UpdateAll();
    EXPECT_FALSE(lamp->overlay_shown()) << "no power, no pump";
    panel.KillAll();
}

TEST(IndicatorOnAPanel, StartLightFollowsTheStart) {
    for (const char* engine : {"engine4", "engine2"}) {
        SCOPED_TRACE(engine);
        // A new panel for each engine keeps the first pass's modules, names and ticks out of the
        // second.
        host::Panel panel{host::ServiceTable()};
        std::string error;
        host::Gauge* starter = panel.Load(testing_support::ModulePath("crankswitch", engine), &error);
        ASSERT_NE(starter, nullptr) << error;
        host::Gauge* lamp = panel.Load(testing_support::ModulePath("startlight", engine), &error);
        ASSERT_NE(lamp, nullptr) << error;
        panel.InstallAll();
        panel.InitializeAll();
        // Index 6 is the digit after "engine", so "engine4" gives "startvolts4_on" and "engine2"
        // gives "startvolts2_on".
        const std::string power = std::string("startvolts") + (engine[6]) + "_on";
        *panel.Named(power) = 1;
        panel.SetTick(1);
        panel.UpdateAll();
        EXPECT_FALSE(lamp->overlay_shown());
        ASSERT_TRUE(panel.Click(*starter, 28, 47));
        panel.AdvanceTick();
        panel.UpdateAll();
        EXPECT_TRUE(lamp->overlay_shown()) << "the start engaged";
        *panel.Named(power) = 0;  // no power ends the start at once
        panel.AdvanceTick();
        panel.UpdateAll();
        EXPECT_FALSE(lamp->overlay_shown()) << "the start ended";
        panel.KillAll();
    }
}

}  // namespace
