// The scenario language as a panel builder writes it: what a good scenario
// turns into, and the message each kind of bad line gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/scenario.h"

namespace {

using bench::ActionKind;
using bench::ParseScenario;
using bench::Scenario;

TEST(Scenario, ReadsEveryKindOfLine) {
    const std::string text =
        "# a panel\n"
        "module starter engine4/crankswitch at 10 20   # the starter\n"
        "module lamp warnlamp\n"
        "own start4_light\n"
        "own pump4_ok -3\n"
        "engine off\n"
        "at 0 write startvolts4_on 1\n"
        "at 2s click starter\n"
        "at 2.5s click lamp 3 4\n"
        "at 1s host 240 ramp 0 to 9000.5 until 3s\n"
        "at 40 host 241 -2.5\n"
        "picture 3s\n"
        "picture 1\n"
        "picture 1\n"
        "run 4s\n";
    Scenario s;
    std::vector<std::string> errors;
    // The first message is shown if there is one; the test for an empty list keeps a failure
    // without messages from reading errors[0].
    ASSERT_TRUE(ParseScenario(text, "t.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(s.modules.size(), 2u);
    EXPECT_EQ(s.modules[0].alias, "starter");
    EXPECT_EQ(s.modules[0].path, "engine4/crankswitch");
    EXPECT_EQ(s.modules[0].x, 10);
    EXPECT_EQ(s.modules[0].y, 20);
    // The lamp's line has no "at <x> <y>", so its position falls back to 0.
    EXPECT_EQ(s.modules[1].x, 0);
    ASSERT_EQ(s.owns.size(), 2u);
    // An owned variable without an initial value starts at 0.
    EXPECT_EQ(s.owns[0].initial, 0);
    EXPECT_EQ(s.owns[1].initial, -3);
    EXPECT_FALSE(s.engine_model);
    // Seconds become ticks at 18 to the second: 4s is 72.
    EXPECT_EQ(s.run_ticks, 72);
    // The lines give 3s, 1 and 1 again. The list comes back in rising order with the repeat
    // dropped, and 3s is 3 * 18 = 54.
    EXPECT_EQ(s.pictures, (std::vector<int>{1, 54}));

    // Actions stay in file order and are not sorted by tick: the ramp that starts at tick 18 is
    // still number 3, behind the clicks at 36 and 45. The indexes below depend on this.
    ASSERT_EQ(s.actions.size(), 5u);
    EXPECT_EQ(s.actions[0].kind, ActionKind::Write);
    EXPECT_EQ(s.actions[0].name, "startvolts4_on");
    EXPECT_EQ(s.actions[0].int_value, 1);
    EXPECT_EQ(s.actions[1].kind, ActionKind::Click);
    EXPECT_EQ(s.actions[1].tick, 36);
    // A click that names no pixel is marked by this flag, so that it differs from a click at pixel
    // 0, 0.
    EXPECT_FALSE(s.actions[1].at_pixel);
    // 2.5s is 2.5 * 18 = 45, a whole tick.
    EXPECT_EQ(s.actions[2].tick, 45);
    EXPECT_TRUE(s.actions[2].at_pixel);
    EXPECT_EQ(s.actions[2].x, 3);
    EXPECT_EQ(s.actions[2].y, 4);
    EXPECT_EQ(s.actions[3].kind, ActionKind::Ramp);
    EXPECT_EQ(s.actions[3].token, 240u);
    EXPECT_EQ(s.actions[3].tick, 18);
    // A ramp holds both its ends as ticks: it starts at 1s, tick 18, and runs until 3s, tick 54.
    EXPECT_EQ(s.actions[3].until, 54);
    EXPECT_EQ(s.actions[3].value, 0);
    // An exact comparison is sound here, since 9000.5 has an exact binary form.
    EXPECT_EQ(s.actions[3].value_to, 9000.5);
    EXPECT_EQ(s.actions[4].kind, ActionKind::Host);
    EXPECT_EQ(s.actions[4].value, -2.5);
    // Lines are counted from 1, with the comment line included.
    EXPECT_EQ(s.actions[4].line, 11);
}

TEST(Scenario, WithoutPictureLinesTheLastTickIsPictured) {
    Scenario s;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScenario("module lamp warnlamp\nrun 10\n", "t.txt", s, errors));
    // A run of 10 has the ticks 0 to 9, so its last is 9. The engine model is on when no line
    // mentions it.
    EXPECT_EQ(s.pictures, std::vector<int>{9});
    EXPECT_TRUE(s.engine_model);
}

// One bad scenario and the message it must get. The pointers are to string literals, which last as
// long as the program, so copying a case is cheap and leaves nothing dangling.
struct BadCase {
    const char* lines;     // after a valid "module lamp warnlamp" line 1 and before "run 10"
    const char* message;   // the whole first message
};

class BadScenario : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenario, IsRejectedWithFileLineAndWhatWasExpected) {
    const BadCase c = GetParam();
    const std::string text = std::string("module lamp warnlamp\n") + c.lines + "\nrun 10\n";
    Scenario s;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseScenario(text, "panel.txt", s, errors));
    // An assertion that stops the test, because the next line reads the first message.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], c.message);
}

INSTANTIATE_TEST_SUITE_P(Lines, BadScenario, ::testing::Values(
    BadCase{"lamp on", "panel.txt:2: expected a line beginning with module, own, engine, run, picture or at; got \"lamp\""},
    BadCase{"module pump", "panel.txt:2: expected \"module <alias> <path> [at <x> <y>]\"; got 1 word(s) after \"module\""},
    BadCase{"module pump /usr/lib/evil", "panel.txt:2: expected a module path inside the module folder, as engine4/crankswitch (no leading /, no ..); got \"/usr/lib/evil\""},
    BadCase{"module pump ../../tmp/evil", "panel.txt:2: expected a module path inside the module folder, as engine4/crankswitch (no leading /, no ..); got \"../../tmp/evil\""},
    BadCase{"module pump C:\\evil", "panel.txt:2: expected a module path inside the module folder, as engine4/crankswitch (no leading /, no ..); got \"C:\\evil\""},
    BadCase{"module 4pump feedswitch", "panel.txt:2: expected an alias (letters, digits, _); got \"4pump\""},
    BadCase{"module lamp warnlamp", "panel.txt:2: a module is already called \"lamp\""},
    BadCase{"module pump feedswitch at 5", "panel.txt:2: expected \"at <x> <y>\" after the module path"},
    BadCase{"module pump feedswitch at -1 0", "panel.txt:2: expected a panel position of two whole numbers from 0 to 4096; got \"-1\" \"0\""},
    BadCase{"own", "panel.txt:2: expected \"own <name> [<initial value>]\"; got 0 word(s) after \"own\""},
    BadCase{"own start4-light", "panel.txt:2: expected a variable name (letters, digits, _); got \"start4-light\""},
    BadCase{"own x 4294967296", "panel.txt:2: expected a 32-bit whole number; got \"4294967296\""},
    BadCase{"own x\nown x", "panel.txt:3: \"x\" is already owned"},
    BadCase{"engine maybe", "panel.txt:2: expected \"on\" or \"off\" after engine; got \"maybe\""},
    BadCase{"run 0", "panel.txt:2: expected a run length, a time (ticks, as 36, or seconds, as 2s or 2.5s, up to an hour), above 0; got \"0\""},
    BadCase{"run 5", "panel.txt:3: the run length is already given on line 2"},
    BadCase{"picture soon", "panel.txt:2: expected a time (ticks, as 36, or seconds, as 2s or 2.5s, up to an hour); got \"soon\""},
    BadCase{"picture 10", "panel.txt:2: tick 10 lies past the run, whose last tick is 9"},
    BadCase{"at 1", "panel.txt:2: expected \"at <time> <what> ...\", <what> one of write, host, click, engine, kill, install or skip"},
    BadCase{"at -1 click lamp", "panel.txt:2: expected a time (ticks, as 36, or seconds, as 2s or 2.5s, up to an hour) after at; got \"-1\""},
    BadCase{"at 1.5 click lamp", "panel.txt:2: expected a time (ticks, as 36, or seconds, as 2s or 2.5s, up to an hour) after at; got \"1.5\""},
    BadCase{"at 1 press lamp", "panel.txt:2: expected write, host, click, engine, kill, install or skip after the time; got \"press\""},
    BadCase{"at 1 write gen4_on", "panel.txt:2: expected \"at <time> write <name> <value>\"; got 3 word(s) after \"at\""},
    BadCase{"at 1 write gen4_on yes", "panel.txt:2: expected a 32-bit whole number; got \"yes\""},
    BadCase{"at 1 write gen4_on 1.5", "panel.txt:2: expected a 32-bit whole number; got \"1.5\""},
    BadCase{"at 1 host 241", "panel.txt:2: expected \"at <time> host <token> <value>\" or \"at <time> host <token> ramp <from> to <to> until <time>\""},
    BadCase{"at 1 host 1 5", "panel.txt:2: host 1 is the tick counter, which the bench advances itself"},
    BadCase{"at 1 host x 5", "panel.txt:2: expected a host variable token (a whole number); got \"x\""},
    BadCase{"at 1 host 241 0x10", "panel.txt:2: expected a reading (a number, as 300 or -2.5); got \"0x10\""},
    BadCase{"at 1 host 241 nan", "panel.txt:2: expected a reading (a number, as 300 or -2.5); got \"nan\""},
    BadCase{"at 1 host 241 ramp 0 up 5 until 9", "panel.txt:2: expected \"ramp <from> to <to> until <time>\" after the token"},
    BadCase{"at 5 host 241 ramp 0 to 5 until 5", "panel.txt:2: expected the ramp to end after it starts (until 5 is not after tick 5)"},
    BadCase{"at 5 host 241 ramp 0 to 5 until 10", "panel.txt:2: tick 10 lies past the run, whose last tick is 9"},
    BadCase{"at 1 host 240 9000", "panel.txt:2: host 240 is an engine reading that the engine model drives; turn the model off (\"engine off\") to set it"},
    BadCase{"at 1 host 170 ramp 0 to 1 until 2", "panel.txt:2: host 170 is an engine reading that the engine model drives; turn the model off (\"engine off\") to set it"},
    BadCase{"at 10 click lamp", "panel.txt:2: tick 10 lies past the run, whose last tick is 9"},
    BadCase{"at 1 click pump", "panel.txt:2: no module is called \"pump\""},
    BadCase{"at 1 click lamp 5", "panel.txt:2: expected both x and y of the pixel, or neither"},
    // Readings the host cannot hold, however they are written.
    BadCase{"at 0 host 241 1e300", "panel.txt:2: expected a reading within -1e9 to 1e9; got \"1e300\""},
    BadCase{"at 0 host 241 1e999", "panel.txt:2: expected a reading within -1e9 to 1e9; got \"1e999\""},
    BadCase{"at 0 host 241 -1000000000.5", "panel.txt:2: expected a reading within -1e9 to 1e9; got \"-1000000000.5\""},
    BadCase{"at 0 host 241 ramp -1e308 to 1e308 until 5", "panel.txt:2: expected a reading within -1e9 to 1e9; got \"-1e308\""},
    BadCase{"at 0 host 241 ramp 0 to 1e10 until 5", "panel.txt:2: expected a reading within -1e9 to 1e9; got \"1e10\""},
    BadCase{"at 0 host 241 1e5e5", "panel.txt:2: expected a reading (a number, as 300 or -2.5); got \"1e5e5\""},
    // One module holds one gauge's records.
    BadCase{"module lamp2 warnlamp", "panel.txt:2: module warnlamp is on the panel already (line 1): a module's records hold one gauge, so a panel takes it once"},
    BadCase{"module panel feedswitch", "panel.txt:2: \"panel\" names the panel in clicks; give the module another alias"},
    BadCase{"at 1 click panel 4097 0", "panel.txt:2: expected a panel pixel as two whole numbers from 0 to 4096; got \"4097\" \"0\""},
    BadCase{"at 1 engine maybe", "panel.txt:2: expected \"on\" or \"off\" after engine; got \"maybe\""},
    BadCase{"at 1 kill", "panel.txt:2: expected \"at <time> kill <module>\"; got 2 word(s) after \"at\""},
    BadCase{"at 1 kill lamp now", "panel.txt:2: expected \"at <time> kill <module>\"; got 4 word(s) after \"at\""},
    BadCase{"at 1 skip pump", "panel.txt:2: no module is called \"pump\""},
    BadCase{"at 10 install lamp", "panel.txt:2: tick 10 lies past the run, whose last tick is 9"},
    BadCase{"at 3 install lamp", "panel.txt:2: \"lamp\" is installed at tick 3; \"install\" follows a \"kill\""},
    // Within one tick the lines play in file order.
    BadCase{"at 3 install lamp\nat 3 kill lamp", "panel.txt:2: \"lamp\" is installed at tick 3; \"install\" follows a \"kill\""},
    BadCase{"at 2 kill lamp\nat 3 kill lamp", "panel.txt:3: \"lamp\" is killed already at tick 3; \"install lamp\" brings it back"},
    // The engine model drives its readings from the tick it is turned on.
    BadCase{"engine off\nat 4 engine on\nat 5 host 240 1", "panel.txt:4: host 240 is an engine reading that the engine model drives; turn the model off (\"engine off\") to set it"},
    BadCase{"engine off\nat 5 host 240 1\nat 5 engine on\nat 5 host 170 1", "panel.txt:5: host 170 is an engine reading that the engine model drives; turn the model off (\"engine off\") to set it"}));

// Covers the actions that change a module or the engine model during the run, together with a
// click given in panel pixels.
TEST(Scenario, ReadsTheLiveOperations) {
    // The order of lines matters within tick 3: the model goes off first, so host 240 may be set
    // on the next line. Likewise the install at tick 6 is accepted because the kill at tick 4
    // stands before it.
    const std::string text =
        "module lamp warnlamp at 5 6\n"
        "at 3 engine off\n"
        "at 3 host 240 2\n"            // the model is off from the line before
        "at 4 kill lamp\n"
        "at 6 install lamp\n"
        "at 7 skip lamp\n"
        "at 8 click panel 10 4096\n"
        "at 9 engine on\n"
        "run 10\n";
    Scenario s;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScenario(text, "t.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    // Each "at" line makes one action, seven in all. The host reading is number 1, so the kill is
    // number 2.
    ASSERT_EQ(s.actions.size(), 7u);
    EXPECT_EQ(s.actions[0].kind, ActionKind::Engine);
    EXPECT_FALSE(s.actions[0].on);
    EXPECT_EQ(s.actions[2].kind, ActionKind::Kill);
    EXPECT_EQ(s.actions[2].name, "lamp");
    EXPECT_EQ(s.actions[3].kind, ActionKind::Install);
    EXPECT_EQ(s.actions[4].kind, ActionKind::Skip);
    // "panel" is no module's alias, so a click on it gets a kind of its own instead of a search
    // for a module called that.
    EXPECT_EQ(s.actions[5].kind, ActionKind::ClickPanel);
    EXPECT_EQ(s.actions[5].x, 10);
    // 4096 is the largest panel pixel taken; the bad cases above refuse 4097.
    EXPECT_EQ(s.actions[5].y, 4096);
    EXPECT_TRUE(s.actions[6].on);
}

// The limits of -1e9 and 1e9 belong to the range. Just beyond them, -1000000000.5 is refused among
// the bad cases.
TEST(Scenario, ReadingsAtTheBoundAreTaken) {
    Scenario s;
    std::vector<std::string> errors;
    // The bound is written both with an exponent and in plain digits, for a ramp's ends and for a
    // single reading. Host 241 may be set while the engine model is on.
    ASSERT_TRUE(ParseScenario("module lamp warnlamp\nat 0 host 241 ramp -1e9 to 1000000000 until 9\nat 1 host 241 -1e9\nrun 10\n",
                              "t.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    // Whole numbers of this size are exact in a double, so equality holds however they were
    // written.
    EXPECT_EQ(s.actions[0].value, -1e9);
    EXPECT_EQ(s.actions[0].value_to, 1e9);
}

// Fills a scenario to the limit on picture lines, then adds one more.
TEST(Scenario, PictureLinesAreBounded) {
    std::string text = "module lamp warnlamp\n";
    // i % 10 keeps each tick within the run of 10. The lines therefore name just ten different
    // ticks, which shows that the limit counts lines and not distinct pictures.
    for (int i = 0; i < bench::kMaxPictures; ++i) text += "picture " + std::to_string(i % 10) + "\n";
    Scenario s;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseScenario(text + "run 10\n", "t.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_FALSE(ParseScenario(text + "picture 3\nrun 10\n", "t.txt", s, errors));
    EXPECT_EQ(errors, std::vector<std::string>{"t.txt:1002: expected at most 1000 picture lines"});
}

// Every statement an `at` line can make reads back as the same action, so a
// live session written out replays as it was.
TEST(Scenario, EveryActionFormatsAsTheLineThatMakesIt) {
    // Each line is spelled as FormatAction writes it, since the texts are compared character for
    // character: the ramp's ends are -1000000000 and 1000000000, not -1e9 and 1e9, and 0.1 must
    // come back without trailing digits. -2147483648 is the lowest 32-bit value. Ticks stay below
    // 10, and the kill at 5 precedes the install at 6. A new kind of action needs a line here.
    const std::vector<std::string> lines = {
        "at 0 write startvolts4_on -2147483648", "at 1 host 241 -2.5", "at 2 host 241 0.1",
        "at 2 host 241 ramp -1000000000 to 1000000000 until 9", "at 3 click lamp", "at 3 click lamp 7 8",
        "at 4 click panel 0 4096", "at 4 engine on", "at 4 engine off", "at 5 kill lamp", "at 6 install lamp",
        "at 7 skip lamp"};
    std::string text = "module lamp warnlamp\nengine off\n";
    for (const std::string& l : lines) text += l + "\n";
    Scenario s;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScenario(text + "run 10\n", "t.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    // Stops on a different count, as the loop uses one index for both lists. Since actions keep
    // file order, action i comes from line i.
    ASSERT_EQ(s.actions.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(bench::FormatAction(s.actions[i]), lines[i]);
}

TEST(Scenario, EveryBadLineIsReportedAndNothingIsKept) {
    Scenario s;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseScenario("module lamp warnlamp\nwat\nrun 10\nown 9\n", "p.txt", s, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
        "p.txt:2: expected a line beginning with module, own, engine, run, picture or at; got \"wat\"",
        "p.txt:4: expected a variable name (letters, digits, _); got \"9\""}));
}

// These problems belong to no single line, so the messages carry the file name without a line
// number.
TEST(Scenario, WholeFileProblemsNameTheFile) {
    Scenario s;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseScenario("module lamp warnlamp\n", "p.txt", s, errors));
    EXPECT_EQ(errors, std::vector<std::string>{"p.txt: expected a line \"run <time>\" saying how long to run"});
    // A comment is not a module line. The same list of errors is passed in again with the first
    // message still in it, so finding one message afterwards shows that each parse starts its list
    // afresh.
    EXPECT_FALSE(ParseScenario("# nothing\nrun 5\n", "p.txt", s, errors));
    EXPECT_EQ(errors, std::vector<std::string>{"p.txt: expected at least one \"module\" line"});
}

// What the bench says of a file it cannot take whole: the whole file named
// as what it is, bytes that are not printable shown escaped, long words cut
// short, and the checks of the whole scenario made beside the bad lines.
struct FileCase {
    const char* what;
    // A std::string, unlike the lines of BadCase, so that it can hold a NUL and be built by a
    // function.
    std::string text;
    std::string file;
    std::vector<std::string> errors;  // empty: the scenario is taken
};

class ScenarioFile : public ::testing::TestWithParam<FileCase> {};

// Compares the complete list of messages, where BadScenario looks at the first alone. The result
// must be true exactly when the case lists no errors, so accepted files run through the same
// check.
TEST_P(ScenarioFile, IsReportedAsAWhole) {
    const FileCase& c = GetParam();
    Scenario s;
    std::vector<std::string> errors;
    EXPECT_EQ(ParseScenario(c.text, c.file, s, errors), c.errors.empty()) << c.what;
    EXPECT_EQ(errors, c.errors) << c.what;
}

std::string ManyBadLines(int count) {
    std::string text = "module lamp warnlamp\n";
    for (int i = 0; i < count; ++i) text += "wat\n";
    return text + "run 10\n";
}

// Builds the messages expected for ManyBadLines: one for each line shown, then a closing count of
// the rest. For 5000 bad lines that is 20 messages and "and 4980 more error(s)", 21 in all.
std::vector<std::string> ManyBadMessages(int shown, int more) {
    std::vector<std::string> errors;
    for (int i = 0; i < shown; ++i) {
        errors.push_back("p.txt:" + std::to_string(i + 2) + ": expected a line beginning with module, own, engine, run, picture or at; got \"wat\"");
    }
    // With nothing held back there is no closing message: 20 bad lines give exactly 20 messages,
    // and the 21st brings the first "and 1 more error(s)".
    if (more > 0) errors.push_back("p.txt: and " + std::to_string(more) + " more error(s)");
    return errors;
}

// The NUL case gives its length, 21 + 8 + 7 = 36 bytes, because a bare literal would end at the
// NUL. The line limit leaves out the line end: "# " and 998 characters make 1000 and pass with CR
// LF, while 999 make 1001. A byte order mark inside the file spoils the word "run", so the missing
// run length is reported as well; "run soon" is still known as a run line and gets one message.
INSTANTIATE_TEST_SUITE_P(Files, ScenarioFile, ::testing::Values(
    FileCase{"empty", "", "p.txt", {"p.txt: the file is empty"}},
    FileCase{"CR line ends", "module lamp warnlamp\rrun 10\r", "p.txt",
             {"p.txt: its lines end in CR alone; the bench reads lines that end in LF or CR LF"}},
    FileCase{"CR LF line ends", "module lamp warnlamp\r\nrun 10\r\n", "p.txt", {}},
    FileCase{"a byte order mark before the first line", "\xEF\xBB\xBFmodule lamp warnlamp\nrun 10\n", "p.txt", {}},
    FileCase{"a byte order mark inside", "module lamp warnlamp\n\xEF\xBB\xBFrun 10\n", "p.txt",
             {"p.txt:2: expected a line beginning with module, own, engine, run, picture or at; got \"\\xef\\xbb\\xbfrun\"",
              "p.txt: expected a line \"run <time>\" saying how long to run"}},
    FileCase{"a NUL in a name", std::string("module lamp warnlamp\nown a\0b\nrun 10\n", 36), "p.txt",
             {"p.txt:2: expected a variable name (letters, digits, _); got \"a\\x00b\""}},
    FileCase{"a long word", "module lamp warnlamp\nat 1 " + std::string(900, 'w') + " 1\nrun 10\n", "p.txt",
             {"p.txt:2: expected write, host, click, engine, kill, install or skip after the time; got \"" +
              std::string(40, 'w') + "\"... (900 characters)"}},
    FileCase{"a line too long", "module lamp warnlamp\nown " + std::string(1000, 'x') + "\nrun 10\n", "p.txt",
             {"p.txt:2: expected a line of at most 1000 characters; this one has 1004"}},
    FileCase{"a line at the bound ending in CR LF", "module lamp warnlamp\r\n# " + std::string(998, 'x') + "\r\nrun 10\r\n", "p.txt", {}},
    FileCase{"a line past the bound ending in CR LF", "module lamp warnlamp\r\n# " + std::string(999, 'x') + "\r\nrun 10\r\n",
             "p.txt", {"p.txt:2: expected a line of at most 1000 characters; this one has 1001"}},
    FileCase{"the file name as it is shown", "module lamp warnlamp\nwat\nrun 10\n", "a\nb\x1b[2J.txt",
             {"a\\x0ab\\x1b[2J.txt:2: expected a line beginning with module, own, engine, run, picture or at; got \"wat\""}},
    FileCase{"as many bad lines as are shown", ManyBadLines(20), "p.txt", ManyBadMessages(20, 0)},
    FileCase{"one more", ManyBadLines(21), "p.txt", ManyBadMessages(20, 1)},
    FileCase{"thousands more", ManyBadLines(5000), "p.txt", ManyBadMessages(20, 4980)},
    FileCase{"a bad line and a whole-scenario check", "module lamp warnlamp\nwat\nat 20 click lamp\nrun 10\n", "p.txt",
             {"p.txt:2: expected a line beginning with module, own, engine, run, picture or at; got \"wat\"",
              "p.txt:3: tick 20 lies past the run, whose last tick is 9"}},
    // What follows from a bad line is not said again: its alias, or its run length.
    FileCase{"a click on a module whose line failed", "module lamp /warnlamp\nat 2 click lamp\nrun 10\n", "p.txt",
             {"p.txt:1: expected a module path inside the module folder, as engine4/crankswitch (no leading /, no ..); got \"/warnlamp\""}},
    FileCase{"a run line that failed", "module lamp warnlamp\nat 2 click lamp\nrun soon\n", "p.txt",
             {"p.txt:3: expected a run length, a time (ticks, as 36, or seconds, as 2s or 2.5s, up to an hour), above 0; got \"soon\""}}));

}  // namespace
