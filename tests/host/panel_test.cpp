// The host composes the panel from the gauges' own pictures at their
// positions, and routes a panel pixel to the gauge on top there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/panel.h"
#include "host/services.h"
#include "support/modules.h"

namespace {

using testing_support::ModulePath;

// Loads gauge modules into a host::Panel and checks what the panel does with them as a group. The
// fixture places the lamp over part of the pump, so the picture, the pixel lookup and the clicks
// must all agree on which gauge lies on top. The PanelLoad tests cover loading, unloading and a
// module's raw data, and the last test runs two panels side by side to show that their state stays
// apart. A gauge is loaded first, then installed, and then initialized or updated.
class PanelPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The pump is loaded before the lamp, and that order puts the lamp on top where the two
        // overlap.
        pump = panel.Load(ModulePath("feedswitch"), &error);
        ASSERT_NE(pump, nullptr) << error;
        lamp = panel.Load(ModulePath("warnlamp"), &error);
        ASSERT_NE(lamp, nullptr) << error;
        panel.OwnVar("pump4_ok");
        panel.OwnVar("pump4_light");
        pump->Place(0, 0);
        lamp->Place(30, 40);  // over the pump's lower right
        panel.InstallAll();
        panel.InitializeAll();
    }
    void TearDown() override { panel.KillAll(); }

    // The two pointers below come from this panel's Load and are not deleted here; they are of use
    // only while the panel lives.
    host::Panel panel{host::ServiceTable()};
    host::Gauge* pump = nullptr;
    host::Gauge* lamp = nullptr;
};

TEST_F(PanelPicture, EachGaugeIsDrawnAtItsPositionAndTheLaterOnTop) {
    constexpr int kMargin = 8;
    const host::Image picture = panel.Compose(kMargin);
    ASSERT_GT(lamp->width(), 0);
    // The picture reaches to the farthest right edge of the gauges, with the margin on both sides.
    // The lamp starts at 30, so its edge is 30 plus its width.
    EXPECT_EQ(picture.width, std::max(pump->width(), 30 + lamp->width()) + 2 * kMargin);
    EXPECT_EQ(picture.height, std::max(pump->height(), 40 + lamp->height()) + 2 * kMargin);
    const host::Image pump_seen = pump->Compose(), lamp_seen = lamp->Compose();
    EXPECT_EQ(picture.Pixel(0, 0), 0x303030u) << "the panel around the gauges";
    EXPECT_EQ(picture.Pixel(kMargin + 3, kMargin + 5), pump_seen.Pixel(3, 5));
    // Panel positions shift by the margin: the lamp's corner at (30, 40) is found at (38, 48) in
    // the picture.
    EXPECT_EQ(picture.Pixel(kMargin + 30, kMargin + 40), lamp_seen.Pixel(0, 0)) << "the lamp lies over the pump";
    EXPECT_EQ(picture.Pixel(kMargin + 30 + 20, kMargin + 40 + 20), lamp_seen.Pixel(20, 20));
}

TEST_F(PanelPicture, APanelPixelFindsTheGaugeOnTopAndItsPixel) {
    // gx and gy are counted from the gauge's own corner: panel pixel (94, 104) less the lamp's
    // (30, 40) gives (64, 64).
    struct Case { int x, y; host::Gauge* gauge; int gx, gy; };
    const Case cases[] = {
        {0, 0, pump, 0, 0},
        {29, 40, pump, 29, 40},                 // left of the lamp
        {30, 39, pump, 30, 39},                 // above it
        {30, 40, lamp, 0, 0},                   // the lamp's corner, over the pump
        {30 + 64, 40 + 64, lamp, 64, 64},       // its last pixel
        {30 + 65, 40 + 64, nullptr, 0, 0},      // one past it
        {-1, 0, nullptr, 0, 0},
    };
    // The table depends on this width: with 65 columns the lamp's last is 64, and panel x 95 lies
    // just outside.
    ASSERT_EQ(lamp->width(), 65);
    for (const Case& c : cases) {
        const host::PanelHit hit = panel.GaugeAt(c.x, c.y);
        EXPECT_EQ(hit.gauge, c.gauge) << c.x << "," << c.y;
        if (c.gauge == nullptr) continue;
        EXPECT_EQ(hit.x, c.gx) << c.x << "," << c.y;
        EXPECT_EQ(hit.y, c.gy) << c.x << "," << c.y;
    }
}

TEST_F(PanelPicture, AKilledGaugeLeavesThePanel) {
    lamp->Kill();
    EXPECT_EQ(panel.GaugeAt(30, 40).gauge, pump);
    const host::Image picture = panel.Compose(0);
    // With no margin and the lamp gone, the picture shrinks to the pump's own size.
    EXPECT_EQ(picture.width, pump->width());
    EXPECT_EQ(picture.height, pump->height());
    // The same order as in SetUp. The lamp returns on top at its old position without being loaded
    // or placed again.
    lamp->Install();
    lamp->Initialize();
    EXPECT_EQ(panel.GaugeAt(30, 40).gauge, lamp);
}

TEST_F(PanelPicture, AClickAtAPanelPixelReachesTheGaugesMouseArea) {
    const bool before = pump->overlay_shown();
    // y 10 is above the lamp's top edge at 40, so the pump gets the click wherever its middle
    // lies.
    EXPECT_TRUE(panel.ClickPanel(pump->width() / 2, 10)) << "the pump's rocker, clear of the lamp";
    EXPECT_NE(pump->overlay_shown(), before) << "the click turned the rocker";
    EXPECT_FALSE(panel.ClickPanel(30 + 65 + 1, 200)) << "no gauge there";
}

TEST(PanelLoad, TheSameModuleTwiceIsRefused) {
    host::Panel panel{host::ServiceTable()};
    std::string error;
    ASSERT_NE(panel.Load(ModulePath("warnlamp"), &error), nullptr) << error;
    // The refusal adds nothing to the panel: the error names gauge 0, the first load, and the
    // count stays at 1.
    EXPECT_EQ(panel.Load(ModulePath("warnlamp"), &error), nullptr);
    EXPECT_NE(error.find("is already on the panel as gauge 0"), std::string::npos) << error;
    EXPECT_EQ(panel.gauges().size(), 1u);
}

// The bench's batch relies on this: a module comes back with fresh statics
// only if its panel's end unloaded it.
TEST(PanelLoad, APanelGoneLeavesItsModulesUnloaded) {
    const std::string path = ModulePath("warnlamp");
    // Must hold at the start, or the check after the block would say nothing about this panel.
    EXPECT_FALSE(host::ModuleStillLoaded(path));
    {
        host::Panel panel{host::ServiceTable()};
        std::string error;
        ASSERT_NE(panel.Load(path, &error), nullptr) << error;
        EXPECT_TRUE(host::ModuleStillLoaded(path));
    }
    // The panel was destroyed at the closing brace above, and that alone unloads the module; no
    // kill is called.
    EXPECT_FALSE(host::ModuleStillLoaded(path));
}

// How the bench names the sounds it sees: each module's named raw data.
TEST(PanelLoad, AModulesRawDataIsListedByName) {
    host::Panel panel{host::ServiceTable()};
    std::string error;
    const host::Gauge* pump = panel.Load(ModulePath("feedswitch"), &error);
    ASSERT_NE(pump, nullptr) << error;
    std::vector<std::string> names;
    for (const host::RawData& r : host::RawDataResources(pump->module())) {
        names.push_back(r.name);
        EXPECT_GT(r.size, 44u) << r.name;  // a RIFF header and samples
        // Exactly four bytes are taken, because the raw data is no NUL-terminated string.
        EXPECT_EQ(std::string(static_cast<const char*>(r.bytes), 4), "RIFF") << r.name;
    }
    // Sorted so that the test does not depend on the order in which the module lists its
    // resources.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CLICK", "DOWN"}));
}

// The services act on the panel calling into the module: two panels side by
// side each keep their own registry and their own log.
TEST(PanelServices, TwoPanelsEachServeTheirOwnModules) {
    host::Panel lamp_panel{host::ServiceTable()};
    host::Panel pump_panel{host::ServiceTable()};
    std::string error;
    host::Gauge* lamp = lamp_panel.Load(ModulePath("warnlamp"), &error);
    ASSERT_NE(lamp, nullptr) << error;
    host::Gauge* pump = pump_panel.Load(ModulePath("feedswitch"), &error);
    ASSERT_NE(pump, nullptr) << error;
    EXPECT_NE(lamp->imports()->panel, pump->imports()->panel) << "each module is handed its own panel's table";

    lamp->Install();
    pump->Install();
    // Installing a gauge registers its variable names, and each name must turn up in its own
    // panel's registry only.
    EXPECT_NE(lamp_panel.Named("gen4_on"), nullptr);
    EXPECT_EQ(lamp_panel.Named("volts4_on"), nullptr);
    EXPECT_NE(pump_panel.Named("volts4_on"), nullptr);
    EXPECT_EQ(pump_panel.Named("gen4_on"), nullptr);

    // Drops the calls logged during loading and installing, so the checks below see only those
    // made by the click and the updates.
    lamp_panel.ClearLog();
    pump_panel.ClearLog();
    EXPECT_TRUE(pump_panel.Click(*pump, 28, 47));
    pump->Update();
    EXPECT_EQ(lamp_panel.CallNames(), std::vector<std::string>{}) << "the pump's calls reach the pump's panel alone";
    ASSERT_FALSE(pump_panel.calls().empty());
    EXPECT_EQ(pump_panel.calls().back().gauge, pump->index());
    lamp->Update();
    EXPECT_FALSE(lamp_panel.calls().empty());
    // The calling panel is set only while a module's routine runs, which is how a service finds
    // the panel it acts for.
    EXPECT_EQ(host::Panel::Calling(), nullptr) << "no panel is calling between routines";

    lamp->Kill();
    pump->Kill();
    // Killing the gauge takes its names out of the registry again.
    EXPECT_EQ(lamp_panel.Named("gen4_on"), nullptr);
    EXPECT_EQ(pump_panel.Named("volts4_on"), nullptr);
}

}  // namespace
