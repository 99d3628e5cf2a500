// The generator warning lamp, driven through the panel host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/panel.h"
#include "host/services.h"
#include "support/modules.h"

namespace {

using host::Service;

// The limit as the README states it, not taken from the lamp's constants, so
// that a wrong one fails.
constexpr float kReadingLimit = 328.0f;

// Readings that light the lamp and that do not.
constexpr double kLow = 100.0;
constexpr double kHigh = 400.0;
static_assert(0.0 < kLow && kLow < kReadingLimit && kReadingLimit < kHigh, "the readings lie where the tests say");

// The lamp compares the reading as a float: the float just below the limit,
// and the step from it to the limit.
const double kBelowLimit = std::nextafter(kReadingLimit, 0.0f);
// Floats from 256 up to 512 lie 2^-15 apart, so this is 2^-15, about 0.00003. As a double it can
// be split further, which lets the cases below place readings between two neighbouring floats.
const double kStep = kReadingLimit - kBelowLimit;

// Each test gets its own panel and a lamp that is loaded but not installed. A test that sets the
// variables must call InstallAndInitialize first, because LitAfterUpdate writes through pointers
// that are null until then.
class Warnlamp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        lamp = panel.Load(testing_support::ModulePath("warnlamp"), &error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use lamp without
        // checking it again.
        ASSERT_NE(lamp, nullptr) << error;
    }

    // Install registers the two names, so they can be looked up only after it. The results go into
    // members because the ASSERT macros need a function returning void.
    void InstallAndInitialize() {
        lamp->Install();
        ASSERT_EQ(lamp->error(), "");
        lamp->Initialize();
        gen4_on = panel.Named("gen4_on");
        aclamp4_off = panel.Named("aclamp4_off");
        ASSERT_NE(gen4_on, nullptr);
        ASSERT_NE(aclamp4_off, nullptr);
    }

    // Runs one whole decision: the inputs are in place before Update, and the answer is the
    // overlay's state right after it, with no Draw needed.
    bool LitAfterUpdate(std::int32_t gen, std::int32_t aclamp, double reading) {
        *gen4_on = gen;
        *aclamp4_off = aclamp;
        panel.SetHostVar(241, reading);
        lamp->Update();
        return lamp->overlay_shown();
    }

    host::Panel panel{host::ServiceTable()};
    host::Gauge* lamp = nullptr;
    // These point at the panel's own values, so a write here is what the next Update reads. Kill
    // withdraws the names, so look them up again after a reinstall.
    std::int32_t* gen4_on = nullptr;
    std::int32_t* aclamp4_off = nullptr;
};

// Nothing is installed here: the records are checked as the module carries them when loaded.
TEST_F(Warnlamp, RecordsCarryTheLampValues) {
    const frame::ModuleLinkage& link = *lamp->linkage();
    EXPECT_EQ(link.module_id, 0x13u);
    EXPECT_NE(link.module_init, nullptr);
    EXPECT_NE(link.module_deinit, nullptr);
    EXPECT_NE(link.module_init, link.module_deinit);
    // A null second entry means the module lists no more than one gauge.
    EXPECT_EQ(link.gauges[1], nullptr);
    EXPECT_EQ(lamp->imports()->panel_id, 0x0Fu);
    EXPECT_EQ(lamp->imports()->panel, panel.services());

    const frame::GaugeHeader& h = *lamp->header();
    EXPECT_EQ(h.version, 610u);
    EXPECT_EQ(lamp->name(), "VXR Generator Light Engine 4");
    EXPECT_EQ(h.default_size, 57u);
    EXPECT_EQ(host::ResourceLanguages(lamp->module()), (std::set<std::uint16_t>{0x0409})) << "U.S. English";

    const frame::BackgroundElement& bg = *lamp->background();
    EXPECT_EQ(bg.element.kind, 0u);
    EXPECT_EQ(bg.element.bitmap_id, 0x1000u);
    EXPECT_EQ(bg.element.image_flags, 3u);
    EXPECT_EQ(bg.element.gauge, &h);
    EXPECT_EQ(bg.element.failures, nullptr);
    EXPECT_EQ(bg.picture, nullptr);

    const frame::OverlayElement& ov = *lamp->overlay();
    EXPECT_EQ(bg.element.children[1], nullptr);
    EXPECT_EQ(ov.element.kind, 4u);
    EXPECT_EQ(ov.element.bitmap_id, 0x2000u);
    // 7 has the hidden bit clear, which is why the lamp shows lit before any update.
    EXPECT_EQ(ov.element.image_flags, 7u);
    EXPECT_EQ(ov.element.children, nullptr);
    // Fatal, because the lines below read through the pointer: one entry, then a zero entry that
    // ends the list.
    ASSERT_NE(ov.element.failures, nullptr);
    EXPECT_EQ(ov.element.failures[0].failure, 1u);
    EXPECT_EQ(ov.element.failures[0].action, 2u);
    EXPECT_EQ(ov.element.failures[1].failure, 0u);
    EXPECT_EQ(ov.element.failures[1].action, 0u);
    EXPECT_EQ(ov.source.token, 136u);
    EXPECT_EQ(ov.word_112, 1u);
}

TEST_F(Warnlamp, ShowsLitFromLoadUntilTheFirstUpdate) {
    EXPECT_TRUE(lamp->overlay_shown());
    InstallAndInitialize();
    lamp->Draw();
    EXPECT_TRUE(lamp->overlay_shown());
    // Taken before the update, so that the second Draw can be compared with it. 65 by 65 is the
    // size at which the asset generator renders its round lamps.
    const host::Image lit = lamp->drawn();
    EXPECT_EQ(lit.width, 65);
    EXPECT_EQ(lit.height, 65);

    lamp->Update();  // both variables still 0
    EXPECT_FALSE(lamp->overlay_shown());
    lamp->Draw();
    EXPECT_NE(lamp->drawn().rgb, lit.rgb) << "the unlit picture must differ from the lit one";
}

// The whole log is compared, so an extra, missing or reordered host call fails. Update may make
// one call, the refresh of the reading; the named variables are read without any.
TEST_F(Warnlamp, RoutinesCallTheHostInTheirOrder) {
    lamp->Install();
    lamp->Initialize();
    lamp->Query();
    lamp->Update();
    // An arbitrary value, easy to recognise, that must reach GenerateElements unchanged.
    lamp->Generate(0xDEADBEEF);
    lamp->Draw();
    lamp->Kill();
    const std::vector<std::string> expected = {
        "InstallElements", "RegisterNamedVar(gen4_on)", "RegisterNamedVar(aclamp4_off)",
        "InitializeElements",
        "QueryElements",
        "RefreshHostVar",
        "GenerateElements",
        "DrawElements",
        "KillElements", "UnregisterNamedVar(gen4_on)", "UnregisterNamedVar(aclamp4_off)",
    };
    EXPECT_EQ(panel.CallNames(), expected);

    const auto root = reinterpret_cast<std::uintptr_t>(lamp->background());
    for (const host::ServiceCall& c : panel.calls()) {
        switch (c.service) {
            case Service::QueryElements: case Service::InstallElements: case Service::InitializeElements:
            case Service::GenerateElements: case Service::DrawElements: case Service::KillElements:
                EXPECT_EQ(c.args[0], root) << host::ServiceName(c.service) << " must get the root element";
                break;
            case Service::RegisterNamedVar:
                // 19 is 0x13, the same number as the module_id in the linkage record.
                EXPECT_EQ(c.args[1], 19u);
                break;
            case Service::RefreshHostVar:
                EXPECT_EQ(c.args[1], 241u);
                break;
            default:
                break;
        }
        if (c.service == Service::InstallElements) {
            EXPECT_EQ(c.args[1], reinterpret_cast<std::uintptr_t>(lamp->module()));
        }
        if (c.service == Service::GenerateElements) {
            EXPECT_EQ(c.args[1], 0xDEADBEEFu);
        }
    }
    EXPECT_EQ(panel.Named("gen4_on"), nullptr) << "kill withdraws the names";
    EXPECT_EQ(panel.Named("aclamp4_off"), nullptr);
}

struct LampCase {
    std::int32_t gen4_on;
    std::int32_t aclamp4_off;
    double reading;
    bool lit;
};

class LampDecision : public Warnlamp, public ::testing::WithParamInterface<LampCase> {};

// The rule under test: both variables equal exactly 1 and the reading, rounded to float, is below
// 328.
TEST_P(LampDecision, LitOnlyWithBothVariablesAndALowReading) {
    InstallAndInitialize();
    const LampCase c = GetParam();
    EXPECT_EQ(LitAfterUpdate(c.gen4_on, c.aclamp4_off, c.reading), c.lit)
        << "gen4_on " << c.gen4_on << ", aclamp4_off " << c.aclamp4_off << ", reading " << c.reading;
    // The mask drops the hidden bit, so one expected value serves lit and unlit rows alike.
    EXPECT_EQ(lamp->overlay()->element.image_flags & ~frame::kOverlayHidden, 7u) << "only the hidden bit changes";
}

// The readings near the limit tell a float comparison from a double one: 328 - 2^-17 is below 328
// as a double but rounds to 328 as a float, so the lamp stays dark. The rows with 2, -1 and the
// extreme integers fail if a variable is tested for being nonzero instead of equal to 1.
INSTANTIATE_TEST_SUITE_P(Cases, LampDecision, ::testing::Values(
    LampCase{1, 1, 0.0, true},
    LampCase{1, 1, -50.0, true},
    LampCase{1, 1, kReadingLimit - 0.1, true},
    LampCase{1, 1, kBelowLimit + kStep / 4, true},   // rounds to the float below the limit
    LampCase{1, 1, kReadingLimit - kStep / 4, false}, // rounds to the limit
    LampCase{1, 1, kReadingLimit - kStep / 2, false}, // halfway: rounds to even, the limit (328: 2^-16 below)
    LampCase{1, 1, kReadingLimit, false},
    LampCase{1, 1, kHigh, false},
    // Lit only by a reading known to be low: not a NaN, which compares
    // neither below nor above.
    LampCase{1, 1, std::numeric_limits<double>::quiet_NaN(), false},
    LampCase{1, 1, -std::numeric_limits<double>::infinity(), true},
    LampCase{1, 1, std::numeric_limits<double>::infinity(), false},
    LampCase{0, 1, 0.0, false}, LampCase{2, 1, 0.0, false}, LampCase{-1, 1, 0.0, false},
    LampCase{1, 0, 0.0, false}, LampCase{1, 2, 0.0, false}, LampCase{1, -1, 0.0, false},
    LampCase{std::numeric_limits<std::int32_t>::min(), 1, 0.0, false},
    LampCase{std::numeric_limits<std::int32_t>::max(), 1, 0.0, false},
    LampCase{1, std::numeric_limits<std::int32_t>::min(), 0.0, false},
    LampCase{1, std::numeric_limits<std::int32_t>::max(), 0.0, false}));

TEST_F(Warnlamp, ChangesShowOnlyAtTheNextUpdate) {
    InstallAndInitialize();
    ASSERT_TRUE(LitAfterUpdate(1, 1, kLow));
    *gen4_on = 0;
    EXPECT_TRUE(lamp->overlay_shown());
    lamp->Update();
    EXPECT_FALSE(lamp->overlay_shown());
    *gen4_on = 1;
    // With gen4_on back at 1, the high reading alone must keep the lamp dark.
    panel.SetHostVar(241, kHigh);
    lamp->Update();
    EXPECT_FALSE(lamp->overlay_shown());
}

TEST_F(Warnlamp, KillAndInstallAgainKeepsThePicture) {
    InstallAndInitialize();
    ASSERT_TRUE(LitAfterUpdate(1, 1, kLow));
    // The last update must leave the lamp unlit: it loads lit, so a reinstall that reset the
    // overlay would show. The unequal values 0 and 1 likewise reveal variables that were cleared
    // or swapped.
    ASSERT_FALSE(LitAfterUpdate(0, 1, kLow));
    lamp->Kill();
    lamp->Install();
    lamp->Initialize();
    EXPECT_FALSE(lamp->overlay_shown()) << "the last update's decision survives the reinstall";
    ASSERT_NE(panel.Named("gen4_on"), nullptr);
    EXPECT_EQ(*panel.Named("gen4_on"), 0) << "the variables keep their values too";
    EXPECT_EQ(*panel.Named("aclamp4_off"), 1);
}

}  // namespace
