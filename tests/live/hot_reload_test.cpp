// The watch of a live panel's sources, against a build the test finishes
// itself and a clock it moves: a change rebuilds the modules built from that
// file and reloads each into the running panel, keeping its variables and
// readings; a failed build leaves the old module running and says why; a
// burst of saves gives one build. The roster's sources of each module, and
// the real build tool's failure read back through its pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/front_ends/live/core_target.h"
#include "bench/front_ends/live/hot_reload.h"
#include "bench/core/scenario.h"
#include "support/modules.h"

namespace {

namespace fs = std::filesystem;
using bench::live::CoreTarget;
using bench::live::HotReload;
using bench::live::WatchedModule;

// Finishes when the test says so; a good build writes what the test set for each target.
class FakeBuilder : public bench::live::Builder {
public:
    // Only notes the request. Nothing is built here: the test writes the files and calls Finish,
    // and until then the build counts as running.
    bool Start(const std::vector<std::string>& targets, std::string&) override {
        starts.push_back(targets);
        running = true;
        return true;
    }
    // Reports each finish once. Clearing done as well as running matters when another build starts
    // right after: with done left true, that one would seem finished at its first poll.
    bool Finished(bool& ok, std::string& output) override {
        if (!running || !done) return false;
        running = done = false;
        ok = result_ok;
        output = result_output;
        return true;
    }
    void Finish(bool ok, const std::string& output = "") {
        done = true;
        result_ok = ok;
        result_output = output;
    }

    // The targets of every build asked for, oldest first; the tests count the entries to see how
    // many builds there were.
    std::vector<std::vector<std::string>> starts;
    bool running = false, done = false, result_ok = false;
    std::string result_output;
};

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the watch polls again.
    std::ofstream(file, std::ios::binary) << text;
}

// A module file that loads as `from` does but is not byte for byte the one
// before: the bytes past an ELF file's sections are not loaded.
void Rebuild(const std::string& from, const fs::path& to, int build) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Opened to append, since a plain output stream would empty the copied module first. The build
    // number makes one build's bytes differ from the next's.
    std::ofstream(to, std::ios::binary | std::ios::app) << "build " << build;
}

// A panel of the GEN lamp and the fuel pump whose "sources" are small files in
// a scratch folder: each module's folder and a shared one, as the roster gives them.
class Watched : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vxr-hot-reload-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        Write(work_ / "src/warnlamp/warnlamp.cpp", "lamp");
        Write(work_ / "src/warnlamp/res/lamp_lit.bmp", "lit");
        Write(work_ / "src/feedswitch/feedswitch.cpp", "pump");
        Write(work_ / "src/feedswitch/res/click.wav", "click");
        Write(work_ / "src/frame/gauge.h", "frame");
        Write(work_ / "src/assetgen/pictures.cpp", "pictures");
        Rebuild(testing_support::ModulePath("warnlamp"), work_ / "out/warnlamp.so", 0);
        Rebuild(testing_support::ModulePath("feedswitch"), work_ / "out/feedswitch.so", 0);
        std::vector<WatchedModule> modules = {
            {"lamp", "warnlamp", "warnlamp", (work_ / "out/warnlamp.so").string(),
             {(work_ / "src/warnlamp").string(), (work_ / "src/frame").string()}},
            {"pump", "feedswitch", "feedswitch", (work_ / "out/feedswitch.so").string(),
             {(work_ / "src/feedswitch").string(), (work_ / "src/frame").string()}},
        };
        auto builder = std::make_unique<FakeBuilder>();
        builder_ = builder.get();
        watch_ = std::make_unique<HotReload>(std::move(modules), std::move(builder), [this] { return now_; },
                                             std::vector<bench::live::WatchedGenerator>{{"assets", {(work_ / "src/assetgen").string()}}});
        std::string error;
        ASSERT_TRUE(watch_->Start(error)) << error;

        bench::Scenario scenario;
        std::vector<std::string> errors;
        ASSERT_TRUE(bench::ParseScenario("module lamp warnlamp at 0 0\nmodule pump feedswitch at 72 0\nrun 10\n", "watch.txt",
                                         scenario, errors));
        target_ = std::make_unique<CoreTarget>(scenario, watch_->ModuleDir());
        ASSERT_TRUE(target_->Start(errors)) << errors.front();
        watch_->SetReloader([this](const std::string& alias, const std::string& file, std::string& why) {
            return target_->ReloadModule(alias, file, why);
        });
    }

    void TearDown() override {
        // The panel goes before the watch whose module folder it was built from, and the files go
        // last.
        target_.reset();
        watch_.reset();
        fs::remove_all(work_);
    }

    // The panel and the watch for `ms` of the test's clock, a tick every 50 ms.
    void Run(int ms) {
        // The clock moves first, then the watch polls, then the panel steps, so a reload falls
        // between two steps and shows in the step after it. Run(1000) is 20 such rounds, Run(100)
        // two.
        for (int t = 0; t < ms; t += 50) {
            now_ += std::chrono::milliseconds(50);
            watch_->Poll();
            target_->Step();
        }
    }

    // A good build of every target asked for, finished.
    void FinishGoodBuild() {
        // Stands in for the build tool: it writes a fresh module for each target of the latest
        // start, then reports success. Both come before Run, whose polls let the watch see the
        // finish and reload. For a change in src/frame that is two files with the same build
        // number.
        ASSERT_FALSE(builder_->starts.empty());
        ++built_;
        for (const std::string& t : builder_->starts.back()) Rebuild(testing_support::ModulePath(t), work_ / "out" / (t + ".so"), built_);
        builder_->Finish(true);
        Run(100);
    }

    // The loaded library's pointer serves as the module's identity: another pointer means another
    // module was loaded. Gauges follow the order of the scenario, so 0 is the lamp and 1 the pump.
    const void* Library(int gauge) const { return target_->core().panel()->gauges()[static_cast<std::size_t>(gauge)]->library(); }

    std::int32_t Variable(const std::string& name) const {
        for (const auto& v : target_->Variables()) {
            if (v.name == name) return v.value;
        }
        // Marks the test as failed but lets it go on, as a fatal ASSERT cannot be used in a
        // function that returns a value; hence a value to return as well.
        ADD_FAILURE() << "no variable " << name;
        return -1;
    }

    std::string Timeline() const {
        std::string text;
        for (const std::string& line : target_->TimelineLines(0)) text += line + "\n";
        return text;
    }

    bool Act(const std::string& statement) {
        bench::Action action;
        std::string error;
        // The parser takes whole scenario lines, so a tick is put in front. The action goes to the
        // panel at once, and the tests call Run before they look for its effect.
        EXPECT_TRUE(bench::ParseAction("at 0 " + statement, action, error)) << error;
        return target_->Act(action, error);
    }

    fs::path work_;
    HotReload::Clock::time_point now_{};
    FakeBuilder* builder_ = nullptr;
    std::unique_ptr<HotReload> watch_;
    std::unique_ptr<CoreTarget> target_;
    int built_ = 0;
};

// The asset generator's sources changed: it runs first, alone, and only the
// modules whose pictures or waves it rewrote are rebuilt after it.
TEST_F(Watched, TheAssetGeneratorRunsFirstAndOnlyWhatItChangedIsRebuilt) {
    struct Row {
        const char* rewrites;              // what the generator's run writes anew ("": nothing changed)
        std::vector<std::string> targets;  // the build after it
    };
    const Row rows[] = {{"src/warnlamp/res/lamp_lit.bmp", {"warnlamp"}}, {"src/feedswitch/res/click.wav", {"feedswitch"}}, {"", {}}};
    int edit = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rewrites);
        const std::size_t builds = builder_->starts.size();
        const void* before[] = {Library(0), Library(1)};
        Write(work_ / "src/assetgen/pictures.cpp", "pictures " + std::to_string(++edit));
        Run(1000);
        ASSERT_EQ(builder_->starts.size(), builds + 1);
        EXPECT_EQ(builder_->starts.back(), std::vector<std::string>{"assets"});
        if (*row.rewrites != '\0') Write(work_ / row.rewrites, "drawn " + std::to_string(edit));
        builder_->Finish(true);
        Run(1000);
        if (row.targets.empty()) {
            EXPECT_EQ(builder_->starts.size(), builds + 1) << "nothing to rebuild";
            continue;
        }
        ASSERT_EQ(builder_->starts.size(), builds + 2);
        EXPECT_EQ(builder_->starts.back(), row.targets);
        FinishGoodBuild();
        EXPECT_EQ(watch_->Status().state, "reloaded") << watch_->Status().text;
        EXPECT_EQ(Library(0) != before[0], row.targets[0] == "warnlamp");
        EXPECT_EQ(Library(1) != before[1], row.targets[0] == "feedswitch");
    }
    // A generator that does not build leaves the modules as they are, and says why.
    Write(work_ / "src/assetgen/pictures.cpp", "broken");
    Run(1000);
    builder_->Finish(false, "pictures.cpp:1: error: expected ';'\n");
    Run(1000);
    EXPECT_EQ(watch_->Status().state, "failed");
    EXPECT_NE(watch_->Status().output.find("pictures.cpp:1: error"), std::string::npos);
}

struct ChangeCase {
    const char* file;                   // under the scratch sources, written anew
    std::vector<std::string> targets;   // the one build it asks for (none: no build)
    std::set<int> reloaded;             // the gauges whose module is new after it
};

TEST_F(Watched, AChangeRebuildsAndReloadsOnlyTheModulesBuiltFromIt) {
    const ChangeCase cases[] = {
        {"src/warnlamp/warnlamp.cpp", {"warnlamp"}, {0}},
        {"src/warnlamp/res/lamp_lit.bmp", {"warnlamp"}, {0}},
        {"src/warnlamp/res/new_picture.bmp", {"warnlamp"}, {0}},  // a file that was not there
        {"src/feedswitch/res/click.wav", {"feedswitch"}, {1}},
        {"src/frame/gauge.h", {"warnlamp", "feedswitch"}, {0, 1}},  // shared: both, in one build
        {"src/warnlamp/.warnlamp.cpp.swp", {}, {}},                  // an editor's, not a source
        {"src/warnlamp/warnlamp.cpp~", {}, {}},
        {"unwatched.txt", {}, {}},
    };
    // The cases share one panel and one watch, so each starts from what the one before left
    // behind; builds and before are taken anew for each row.
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::size_t builds = builder_->starts.size();
        const void* before[] = {Library(0), Library(1)};
        Write(work_ / c.file, std::string("changed ") + c.file);
        Run(1000);
        if (c.targets.empty()) {
            EXPECT_EQ(builder_->starts.size(), builds) << "no build";
            // An ignored file must leave the status as it was: "watching" if nothing has been
            // built yet, "reloaded" after an earlier row's build. In this table five builds come
            // before the first ignored file.
            EXPECT_EQ(watch_->Status().state, builds == 0 ? "watching" : "reloaded");
            continue;
        }
        ASSERT_EQ(builder_->starts.size(), builds + 1) << "one build";
        EXPECT_EQ(builder_->starts.back(), c.targets);
        // The state stays here because the fake build ends only when the test says so.
        EXPECT_EQ(watch_->Status().state, "building");
        FinishGoodBuild();
        EXPECT_EQ(watch_->Status().state, "reloaded") << watch_->Status().text;
        for (int g = 0; g < 2; ++g) {
            // Compares two truths, so it fails both for a module that was not reloaded and for one
            // that should have been left alone. For warnlamp.cpp gauge 0 must differ and gauge 1
            // must not.
            EXPECT_EQ(Library(g) != before[g], c.reloaded.count(g) == 1) << "gauge " << g;
            EXPECT_TRUE(target_->core().panel()->gauges()[static_cast<std::size_t>(g)]->installed()) << "gauge " << g;
        }
    }
    EXPECT_NE(Timeline().find("lamp       reloaded: a new build of warnlamp"), std::string::npos) << Timeline();
}

TEST_F(Watched, AReloadKeepsTheNamedVariablesTheReadingsAndAKill) {
    ASSERT_TRUE(Act("write gen4_on 1"));
    ASSERT_TRUE(Act("write aclamp4_off 1"));
    ASSERT_TRUE(Act("write volts4_on 7"));
    ASSERT_TRUE(Act("engine off"));
    ASSERT_TRUE(Act("host 241 100"));
    ASSERT_TRUE(Act("host 240 4321"));
    Run(100);
    // The lamp has to be lit before the reload; otherwise finding it lit afterwards would show
    // nothing about what was kept.
    ASSERT_TRUE(target_->core().panel()->gauges()[0]->overlay_shown()) << "the lamp lit below 328 with both names 1";
    // Killed before the change, so that the reload meets a gauge that is not installed. Its module
    // is still replaced, as the check of Library(1) below expects.
    ASSERT_TRUE(Act("kill pump"));
    Run(100);
    const void* before[] = {Library(0), Library(1)};

    Write(work_ / "src/frame/gauge.h", "a shared change");
    Run(1000);
    FinishGoodBuild();
    ASSERT_NE(Library(0), before[0]);
    ASSERT_NE(Library(1), before[1]);
    Run(100);
    EXPECT_EQ(Variable("gen4_on"), 1);
    EXPECT_EQ(Variable("aclamp4_off"), 1);
    EXPECT_FALSE(target_->core().panel()->gauges()[1]->installed()) << "the killed pump stays killed";
    std::map<std::uint32_t, double> readings;
    for (const auto& r : target_->Readings()) readings[r.token] = r.value;
    EXPECT_EQ(readings[241], 100);
    EXPECT_EQ(readings[240], 4321);
    EXPECT_TRUE(target_->core().panel()->gauges()[0]->overlay_shown()) << "the new lamp reads them and lights";
    // Equal values at the end are not enough: a variable set to 0 and then restored would pass the
    // checks above but leave this line in the timeline.
    EXPECT_EQ(Timeline().find("writes gen4_on = 0"), std::string::npos) << "no write seen through the reload:\n" << Timeline();

    ASSERT_TRUE(Act("install pump"));
    Run(100);
    EXPECT_EQ(Variable("volts4_on"), 0) << "a killed gauge's own name starts afresh at its install, as without a reload";
}

TEST_F(Watched, AFailedBuildLeavesTheOldModuleAndShowsTheErrorUntilAGoodOne) {
    const void* before = Library(0);
    Write(work_ / "src/warnlamp/warnlamp.cpp", "lamp with a typo");
    Run(1000);
    ASSERT_EQ(builder_->starts.size(), 1u);
    // What is shown starts at the error line, so the progress line is dropped. The escape byte
    // turns into the visible text \x1B, and the <b> stays as it is.
    builder_->Finish(false,
                     "[ 50%] Building CXX object gauges/warnlamp/warnlamp.cpp.o\n"
                     "warnlamp.cpp:12:5: \x1b[31merror:\x1b[0m expected ';' before <b>x</b>\n"
                     "   12 | int x\n"
                     "gmake: *** [all] Error 2\n");
    Run(100);
    const bench::live::LiveBuild failed = watch_->Status();
    EXPECT_EQ(failed.state, "failed");
    EXPECT_NE(failed.text.find("lamp"), std::string::npos) << failed.text;
    EXPECT_EQ(failed.output,
              "warnlamp.cpp:12:5: \\x1B[31merror:\\x1B[0m expected ';' before <b>x</b>\n"
              "   12 | int x\n"
              "gmake: *** [all] Error 2\n");
    EXPECT_EQ(Library(0), before) << "the old module runs on";
    // Library(0) shows that the old module is still loaded; the tick shows that the panel also
    // goes on stepping, four times in these 200 ms.
    const int tick = target_->Tick();
    Run(200);
    EXPECT_GT(target_->Tick(), tick);

    // A built file that does not load is no better.
    Write(work_ / "src/warnlamp/warnlamp.cpp", "lamp, built wrong");
    Run(1000);
    ASSERT_EQ(builder_->starts.size(), 2u);
    // The build reports success here, so the failure can come only from loading the file. The
    // message then starts with the module's alias, and the old library stays although its built
    // file has been overwritten.
    Write(work_ / "out/warnlamp.so", "not a module");
    builder_->Finish(true);
    Run(100);
    EXPECT_EQ(watch_->Status().state, "failed");
    EXPECT_NE(watch_->Status().output.find("lamp: "), std::string::npos) << watch_->Status().output;
    EXPECT_EQ(Library(0), before);
    const std::string unloadable = watch_->Status().output;

    Write(work_ / "src/warnlamp/warnlamp.cpp", "lamp, mended");
    Run(1000);
    ASSERT_EQ(builder_->starts.size(), 3u);
    EXPECT_EQ(watch_->Status().output, unloadable) << "the error stays on the page while the next build runs";
    // Writes a real module over the text left in out/warnlamp.so, so this time the reload
    // succeeds.
    FinishGoodBuild();
    EXPECT_EQ(watch_->Status().state, "reloaded");
    EXPECT_EQ(watch_->Status().output, "") << "a good build clears it";
    EXPECT_NE(Library(0), before);
}

TEST_F(Watched, ABurstOfSavesGivesOneBuildAfterItAndASaveDuringABuildOneMore) {
    // Ten saves 150 ms apart last 1500 ms, longer than the 1000 ms in which a single save gets its
    // build. A wait counted from the first save would end inside the loop, so this shows that each
    // save starts it afresh.
    for (int save = 0; save < 10; ++save) {
        Write(work_ / "src/warnlamp/warnlamp.cpp", "save " + std::to_string(save));
        Run(150);  // closer together than the saves must settle
        ASSERT_TRUE(builder_->starts.empty()) << "a build during the burst, at save " << save;
    }
    EXPECT_EQ(watch_->Status().state, "waiting");
    Run(1000);
    ASSERT_EQ(builder_->starts.size(), 1u);

    // This save has time to settle while the first build is still running, so the watch has to
    // remember it until that build is finished.
    Write(work_ / "src/warnlamp/warnlamp.cpp", "saved while it builds");
    Run(1000);
    EXPECT_EQ(builder_->starts.size(), 1u) << "one build at a time";
    FinishGoodBuild();
    Run(1000);
    ASSERT_EQ(builder_->starts.size(), 2u) << "the save during the build is built after it";
    FinishGoodBuild();
    Run(2000);
    EXPECT_EQ(builder_->starts.size(), 2u) << "and nothing more";
}

TEST_F(Watched, ANewPictureReachesThePanelPicture) {
    // The pump's place taken by a lamp with other pictures: the same check a
    // changed picture meets, a new picture version with other pixels.
    const std::uint64_t version = target_->PictureVersion();
    int width = 0, height = 0;
    std::vector<std::uint8_t> before, after;
    target_->Picture(width, height, before);
    std::string error;
    // Goes straight to the panel, with no watch or build: the gauge with the alias lamp gets the
    // pumplight module in place of its own.
    ASSERT_TRUE(target_->ReloadModule("lamp", testing_support::ModulePath("pumplight"), error)) << error;
    EXPECT_GT(target_->PictureVersion(), version);
    target_->Picture(width, height, after);
    EXPECT_NE(after, before);
}

// The fuel pump and its light: the pump binds "pump4_light", which the light
// registers. Each reload puts a fresh copy of a module in its gauge's place,
// so the old one is unloaded as a watched rebuild's is.
class SwitchAndLamp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vxr-reload-under-switch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        bench::Scenario scenario;
        std::vector<std::string> errors;
        ASSERT_TRUE(bench::ParseScenario("module pump feedswitch at 0 0\nmodule pumplight pumplight at 72 0\nrun 10\n",
                                         "panel.txt", scenario, errors));
        target_ = std::make_unique<CoreTarget>(scenario, testing_support::ModuleDir());
        ASSERT_TRUE(target_->Start(errors)) << errors.front();
    }

    void TearDown() override {
        target_.reset();
        fs::remove_all(work_);
    }

    void Reload(const std::string& alias, const std::string& module) {
        const fs::path copy = work_ / (module + std::to_string(++copies_) + ".so");
        Rebuild(testing_support::ModulePath(module), copy, copies_);
        std::string error;
        ASSERT_TRUE(target_->ReloadModule(alias, copy.string(), error)) << error;
    }

    void Act(const std::string& statement) {
        bench::Action action;
        std::string error;
        ASSERT_TRUE(bench::ParseAction("at 0 " + statement, action, error)) << error;
        ASSERT_TRUE(target_->Act(action, error)) << error;
    }

    void Steps(int ticks) {
        for (int t = 0; t < ticks; ++t) target_->Step();
    }

    bool LightLit() const { return target_->core().panel()->gauges()[1]->overlay_shown(); }

    std::string Timeline() const {
        std::string text;
        for (const std::string& line : target_->TimelineLines(0)) text += line + "\n";
        return text;
    }

    fs::path work_;
    int copies_ = 0;
    std::unique_ptr<CoreTarget> target_;
};

// Before the pump's records were bound again, its writes went into the
// unloaded light (a fault under ASan, and a light that no longer follows).
TEST_F(SwitchAndLamp, ALampReloadedWhileTheSwitchWritesItsNameFollowsTheSwitch) {
    Act("write volts4_on 1");
    Act("click pump");
    Steps(3);
    ASSERT_TRUE(LightLit()) << "the pump runs and lights it";

    Reload("pumplight", "pumplight");
    Steps(3);
    EXPECT_TRUE(LightLit()) << Timeline();
    Act("click pump");
    Steps(3);
    EXPECT_FALSE(LightLit()) << "the pump's 0 reaches the new light:\n" << Timeline();
    Act("click pump");
    Steps(3);
    EXPECT_TRUE(LightLit()) << Timeline();

    // Twice more, so that a copy mapped where the last one was cannot hide a stale record.
    for (int reload = 0; reload < 2; ++reload) {
        Reload("pumplight", "pumplight");
        Act("click pump");
        Steps(2);
        EXPECT_FALSE(LightLit()) << "reload " << reload;
        Act("click pump");
        Steps(2);
        EXPECT_TRUE(LightLit()) << "reload " << reload;
    }
}

TEST_F(SwitchAndLamp, AReloadedSwitchBindsTheLampAndTheTimelineSaysItStartsAtItsLoadPosition) {
    Act("write volts4_on 1");
    Act("click pump");
    Steps(3);
    ASSERT_TRUE(LightLit());

    Reload("pump", "feedswitch");
    Steps(3);
    EXPECT_FALSE(LightLit()) << "the new pump starts at OFF, and says so to the light it binds";
    EXPECT_NE(Timeline().find("pump       reloaded: a new build of feedswitch; it starts as loaded, overlay hidden"),
              std::string::npos)
        << Timeline();
    Act("click pump");
    Steps(2);
    EXPECT_TRUE(LightLit());
}

struct ExcerptCase {
    const char* output;
    std::size_t lines;
    const char* excerpt;
};

TEST(BuildOutputExcerpt, FromTheFirstErrorLineAsPrintableText) {
    const ExcerptCase cases[] = {
        {"a\nb\nx.cpp:1: error: e\nnote\n", 20, "x.cpp:1: error: e\nnote\n"},
        {"a\nb\nx.cpp:1: error: e\nnote\nmore\n", 2, "x.cpp:1: error: e\nnote\n"},
        {"gmake: *** Error 2\n", 20, "gmake: *** Error 2\n"},
        {"one\ntwo\nthree\n", 2, "two\nthree\n"},  // no error named: the last lines
        {"error \xc3\xa9\t\r\n", 20, "error \xc3\xa9\\x09\\x0D\n"},  // text as it is, controls as bytes
        // A compiler's curly quotes are text; bytes that are no UTF-8 are shown as bytes.
        {"x.cpp:2: error: \xe2\x80\x98y\xe2\x80\x99 was not declared\n", 20,
         "x.cpp:2: error: \xe2\x80\x98y\xe2\x80\x99 was not declared\n"},
        {"error \xc3 \xff \xe2\x80 \xc0\xaf \xed\xa0\x80 \xc2\x85 \xf4\x90\x80\x80\n", 20,
         "error \\xC3 \\xFF \\xE2\\x80 \\xC0\\xAF \\xED\\xA0\\x80 \\xC2\\x85 \\xF4\\x90\\x80\\x80\n"},
        {"error \xf0\x9f\x94\xa5\n", 20, "error \xf0\x9f\x94\xa5\n"},
        {"", 20, ""},
    };
    for (const ExcerptCase& c : cases) EXPECT_EQ(bench::live::BuildOutputExcerpt(c.output, c.lines), c.excerpt) << c.output;
}

// The pointer leads into the vector passed in, so it holds only while that vector is unchanged;
// null means no module has that alias.
const WatchedModule* Find(const std::vector<WatchedModule>& modules, const std::string& alias) {
    for (const WatchedModule& m : modules) {
        if (m.alias == alias) return &m;
    }
    return nullptr;
}

bool Has(const WatchedModule& m, const std::string& source) {
    // Compares whole strings, so a file inside a listed folder does not count; the tests name each
    // source just as the roster's list does.
    return std::find(m.sources.begin(), m.sources.end(), source) != m.sources.end();
}

TEST(RosterWatch, EachModuleIsWatchedWhereTheRosterSaysItIsBuiltFrom) {
    // The test needs VXR_SOURCE_DIR set in its environment, as it reads the real roster from that
    // source tree.
    const std::string src = std::getenv("VXR_SOURCE_DIR");
    std::vector<WatchedModule> modules;
    std::vector<std::string> notes;
    std::string error;
    // Three modules are asked for and two come back: one the roster does not know gives a note
    // with its alias, and the call still succeeds.
    ASSERT_TRUE(bench::live::RosterWatch(src, "/mods", {{"starter", "engine4/crankswitch"}, {"lamp", "warnlamp"}, {"odd", "nowhere"}},
                                         modules, notes, error))
        << error;
    ASSERT_EQ(modules.size(), 2u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("odd"), std::string::npos);

    const WatchedModule& starter = *Find(modules, "starter");
    // For a module in a subfolder the folder goes to the end of the target's name, while the built
    // file keeps the path: engine4/crankswitch is built by crankswitch_engine4 into
    // engine4/crankswitch.so.
    EXPECT_EQ(starter.target, "crankswitch_engine4");
    EXPECT_EQ(starter.built, "/mods/engine4/crankswitch.so");
    for (const char* s : {"/gauges/crankswitch", "/gauges/shared/res/rocker_off.bmp", "/gauges/shared/res/rocker_on.bmp",
                          "/gauges/crankswitch/res/roar.wav", "/frame", "/formats", "/platform/include", "/sound"}) {
        EXPECT_TRUE(Has(starter, src + s)) << s;
    }
    const WatchedModule& lamp = *Find(modules, "lamp");
    EXPECT_EQ(lamp.target, "warnlamp");
    EXPECT_TRUE(Has(lamp, src + "/gauges/warnlamp/version.rc"));
    EXPECT_TRUE(Has(lamp, src + "/frame"));
    EXPECT_FALSE(Has(lamp, src + "/sound")) << "the lamp links no sound code";
    EXPECT_FALSE(Has(lamp, src + "/gauges/shared/res/rocker_off.bmp"));

    std::vector<WatchedModule> none;
    // Unlike a single unknown module, a missing roster fails the whole call, and the error names
    // the file.
    EXPECT_FALSE(bench::live::RosterWatch("/no/such/tree", "/mods", {{"lamp", "warnlamp"}}, none, notes, error));
    EXPECT_NE(error.find("roster.json"), std::string::npos) << error;
}

TEST(CommandBuilder, AFailedBuildToolRunEndsWithWhatItPrinted) {
    // No presets in an empty folder: the build tool says so and fails.
    std::string pattern = (fs::temp_directory_path() / "vxr-build-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    bench::live::CommandBuilder builder(pattern, "native");
    std::string error;
    ASSERT_TRUE(builder.Start({"warnlamp"}, error)) << error;
    EXPECT_FALSE(builder.Start({"warnlamp"}, error)) << "one build at a time";
    // ok starts as true, so finding it false below shows that the builder set it.
    bool ok = true, finished = false;
    std::string output;
    // Waits at most 600 times 50 ms, about 30 seconds. The result is assigned inside the
    // condition, so the loop ends at the first finish and does not ask again.
    for (int i = 0; i < 600 && !(finished = builder.Finished(ok, output)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Removed before the checks, because a failed ASSERT leaves the test at once and the folder
    // would stay behind.
    fs::remove_all(pattern);
    ASSERT_TRUE(finished) << "the build tool did not end";
    EXPECT_FALSE(ok);
    EXPECT_NE(output.find("presets"), std::string::npos) << output;
}

}  // namespace
