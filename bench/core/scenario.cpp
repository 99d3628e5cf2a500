/*
 * Turns scenario text into a Scenario, collecting errors as it goes instead of stopping at the
 * first. ParseScenario cuts the text into lines, Words cuts a line into words, and Parser::Line
 * hands them to the method for the keyword, which checks the line and stores its result. Whatever
 * depends on several lines, such as the run length or the aliases, waits for Parser::Finish, so
 * lines may come in any order. ParseAction sends a single "at" line through the same Parser but
 * without Finish, so those wider checks are not made there.
 */
#include "bench/core/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "bench/core/engine.h"
#include "host/tick.h"

namespace bench {

namespace {

constexpr int kMaxTicks = kMaxRunTicks;
// The limit is stated as a tick count elsewhere; this stops the build if the tick rate changes and
// the "up to an hour" in kTimeForm would no longer hold.
static_assert(kMaxRunTicks == host::kTicksPerSecond * 60 * 60, "an hour of ticks");
constexpr std::size_t kMaxQuotedBytes = 40;
// The alias a panel-pixel click names instead of a module.
const char* const kPanelAlias = "panel";

// A word as a message quotes it: its bytes outside printable text escaped,
// and only a short prefix of a long one.
std::string Quote(const std::string& word) {
    std::string shown;
    std::size_t used = 0;
    for (; used < word.size(); ++used) {
        // Escaped byte by byte so that the cut never splits an escape: with 38 characters shown, a
        // four-character "\x09" would make 42, so the loop stops before it.
        const std::string one = EscapeText(word.substr(used, 1));
        if (shown.size() + one.size() > kMaxQuotedBytes) break;
        shown += one;
    }
    std::string quoted(1, '"');
    quoted += shown;
    quoted += '"';
    // The count given is of the word's original bytes, not of its escaped form.
    if (used < word.size()) quoted += "... (" + std::to_string(word.size()) + " characters)";
    return quoted;
}


// From 1 to 63 characters, the first a letter or underscore. The alias "panel" passes here and is
// refused in Module.
bool IsName(const std::string& s) {
    if (s.empty() || s.size() > 63) return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be.
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A module path stays inside the module folder: relative, no "..", no
// backslashes or drive letters, only plain file-name characters.
bool IsModulePath(const std::string& s) {
    // The trailing slash is tested here because getline reports no empty part after it: "a/" would
    // come out as just "a". A doubled slash inside does give an empty part, refused below.
    if (s.empty() || s.size() > 200 || s.front() == '/' || s.back() == '/') return false;
    std::stringstream parts(s);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
        }
    }
    return true;
}

// The whole word has to be the number, and `out` is left alone on failure. strtoll takes a leading
// sign, so callers that want digits only must check that themselves, as ParseTime does.
bool ParseInt(const std::string& s, long long low, long long high, long long& out) {
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool ParseNumber(const std::string& s, double& out) {
    // strtod turns a number beyond a double into HUGE_VAL, which isfinite catches.
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    // strtod takes hex, "inf" and the like; a reading is written plainly.
    if (s.find_first_not_of("0123456789.-+eE") != std::string::npos) return false;
    out = v;
    return true;
}

// "36" is tick 36; "2s" or "2.5s" is seconds, to the nearest tick.
bool ParseTime(const std::string& s, int& tick) {
    if (s.empty()) return false;
    if (s.back() == 's') {
        const std::string number = s.substr(0, s.size() - 1);
        // Leaves strtod only digits and dots, so "-1s" and "1e3s" are refused; the next line
        // refuses "1.2.3s", ".5s" and "2.s".
        if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos) return false;
        if (std::count(number.begin(), number.end(), '.') > 1 || number.front() == '.' || number.back() == '.') return false;
        const double seconds = std::strtod(number.c_str(), nullptr);
        const double ticks = std::round(seconds * host::kTicksPerSecond);
        // Compared while still a double, because converting a value too large for an int is
        // undefined.
        if (ticks > kMaxTicks) return false;
        tick = static_cast<int>(ticks);
        return true;
    }
    long long v = 0;
    // The digits test comes first because ParseInt alone would accept "+5".
    if (s.find_first_not_of("0123456789") != std::string::npos || !ParseInt(s, 0, kMaxTicks, v)) return false;
    tick = static_cast<int>(v);
    return true;
}

const char* kTimeForm = "a time (ticks, as 36, or seconds, as 2s or 2.5s, up to an hour)";

// Holds what one pass over the lines has learnt so far. It keeps references to the file name, the
// Scenario and the error list, so all three must outlive it. Call Line or TooLong for the lines in
// file order, then Finish once.
class Parser {
public:
    Parser(const std::string& file, Scenario& out, std::vector<std::string>& errors)
        : file_(file), out_(out), errors_(errors) {}

    // `words` must not be empty, and it is only pointed to, so it has to last until the call
    // returns.
    void Line(int number, const std::vector<std::string>& words) {
        line_ = number;
        words_ = &words;
        // The keyword methods return nothing; a grown error list is how a failed line is noticed.
        const std::size_t before = errors_.size();
        const std::string& keyword = words[0];
        if (keyword == "module") Module();
        else if (keyword == "own") Own();
        else if (keyword == "engine") Engine();
        else if (keyword == "run") Run();
        else if (keyword == "picture") Picture();
        else if (keyword == "at") At();
        else Fail("expected a line beginning with module, own, engine, run, picture or at; got " + Quote(keyword));
        if (errors_.size() != before) {
            if (keyword == "module") failed_[kModuleLines] = true;
            if (keyword == "run") failed_[kRunLines] = true;
        }
    }

    // A line too long to be one of the language's.
    void TooLong(int number, std::size_t bytes) {
        line_ = number;
        Fail("expected a line of at most " + std::to_string(kMaxLineBytes) + " characters; this one has " + std::to_string(bytes));
        // It may have been any line: nothing that depends on a line is reported.
        failed_[kModuleLines] = failed_[kRunLines] = true;
    }

    // The checks of the whole scenario, made whether or not some lines failed;
    // none reports what only follows from a line that failed.
    void Finish() {
        // A missing line has no number to give, so this message is added directly instead of
        // through Fail.
        if (out_.modules.empty() && !failed_[kModuleLines]) errors_.push_back(file_ + ": expected at least one \"module\" line");
        if (run_line_ == 0) {
            if (!failed_[kRunLines]) errors_.push_back(file_ + ": expected a line \"run <time>\" saying how long to run");
            // Without a run length there is no last tick to compare with, so the checks below are
            // skipped and no picture ticks are stored.
            return;
        }
        const int end = out_.run_ticks;
        // In the order the core plays them: by tick, in file order within one.
        std::vector<const Action*> played;
        // Pointers are sorted so that `actions` itself stays in file order; they remain valid
        // because nothing is added to it here.
        for (const Action& a : out_.actions) played.push_back(&a);
        std::stable_sort(played.begin(), played.end(), [](const Action* a, const Action* b) { return a->tick < b->tick; });
        // One state goes through all the CheckAction calls in play order, starting from the
        // declared aliases and the engine setting.
        ActionState state{aliases_, {}, out_.engine_model};
        for (const Action* p : played) {
            const Action& a = *p;
            line_ = a.line;
            // A ramp is judged by its end. At has already required that to lie after the start, so
            // the one comparison covers both: in a run of 100 ticks, a ramp until 100 is refused
            // and one until 99 passes.
            const int last = a.kind == ActionKind::Ramp ? a.until : a.tick;
            if (last >= end) {
                Fail("tick " + std::to_string(last) + " lies past the run, whose last tick is " + std::to_string(end - 1));
            }
            // Perhaps the alias of the module line that failed: not said again.
            if (NamesModule(a.kind) && aliases_.count(a.name) == 0 && failed_[kModuleLines]) continue;
            std::string error;
            if (!CheckAction(a, state, error)) Fail(error);
        }
        for (const auto& [tick, number] : picture_lines_) {
            if (tick >= end) {
                line_ = number;
                Fail("tick " + std::to_string(tick) + " lies past the run, whose last tick is " + std::to_string(end - 1));
            }
        }
        if (picture_lines_.size() > static_cast<std::size_t>(kMaxPictures)) {
            // The lines are in file order, so this index is the first one beyond the limit.
            // Repeated ticks count here, since they are merged only below.
            line_ = picture_lines_[kMaxPictures].second;
            Fail("expected at most " + std::to_string(kMaxPictures) + " picture lines");
        }
        for (const auto& [tick, number] : picture_lines_) out_.pictures.push_back(tick);
        // Sorting has to come before unique, which merges only neighbours: ticks 36, 10, 36 become
        // 10, 36.
        std::sort(out_.pictures.begin(), out_.pictures.end());
        out_.pictures.erase(std::unique(out_.pictures.begin(), out_.pictures.end()), out_.pictures.end());
        // A scenario that asks for no picture gets one of the last tick, so a run of 100 ticks is
        // pictured at 99.
        if (out_.pictures.empty()) out_.pictures.push_back(end - 1);
    }

private:
    // No bounds check: each method settles the word count before it reads a word by index.
    const std::string& W(std::size_t i) const { return (*words_)[i]; }
    std::size_t Count() const { return words_->size(); }
    // ParseAction cuts this prefix off by its length, so a change to its form has to be made there
    // too.
    void Fail(const std::string& message) {
        errors_.push_back(file_ + ":" + std::to_string(line_) + ": " + message);
    }
    // The limits count the keyword, while the message counts only what follows it: a bare "run"
    // has a count of 1 and is reported as 0 words.
    bool Arity(std::size_t low, std::size_t high, const char* form) {
        if (Count() >= low && Count() <= high) return true;
        Fail(std::string("expected \"") + form + "\"; got " + std::to_string(Count() - 1) + " word(s) after " + Quote(W(0)));
        return false;
    }

    // A reading the host can hold; beyond it (even beyond a double) is an
    // error of its own.
    bool Reading(const std::string& word, double& value) {
        char* end = nullptr;
        // For an empty word `end` stays null, so the emptiness test on the next line must come
        // before `*end`.
        const double v = word.empty() ? 0 : std::strtod(word.c_str(), &end);
        const bool plain = !word.empty() && *end == '\0' && word.find_first_not_of("0123456789.-+eE") == std::string::npos;
        // A plainly written 1e999 reads as infinity and gets the range message; "inf" is not
        // plainly written, so it falls through to ParseNumber and gets the message about the form.
        if (plain && !ReadingInRange(v) && !std::isnan(v)) {
            Fail("expected a reading within -1e9 to 1e9; got " + Quote(word));
            return false;
        }
        if (!ParseNumber(word, value)) {
            Fail("expected a reading (a number, as 300 or -2.5); got " + Quote(word));
            return false;
        }
        return true;
    }

    void Module() {
        if (!Arity(3, 6, "module <alias> <path> [at <x> <y>]")) return;
        ModuleLine m;
        m.line = line_;
        m.alias = W(1);
        m.path = W(2);
        if (!IsName(m.alias)) return Fail("expected an alias (letters, digits, _); got " + Quote(m.alias));
        if (!IsModulePath(m.path)) {
            return Fail("expected a module path inside the module folder, as engine4/crankswitch (no leading /, no ..); got " +
                        Quote(m.path));
        }
        // Arity also lets 4 and 5 words through, and the test for 6 below refuses them. With 3
        // words the position keeps ModuleLine's defaults.
        if (Count() != 3) {
            long long x = 0, y = 0;
            if (Count() != 6 || W(3) != "at") return Fail("expected \"at <x> <y>\" after the module path");
            if (!ParseInt(W(4), 0, kMaxPosition, x) || !ParseInt(W(5), 0, kMaxPosition, y)) {
                return Fail("expected a panel position of two whole numbers from 0 to 4096; got " + Quote(W(4)) + " " + Quote(W(5)));
            }
            m.x = static_cast<int>(x);
            m.y = static_cast<int>(y);
        }
        // The name has to stay free because At reads "click panel <x> <y>" as a pixel of the
        // panel.
        if (m.alias == kPanelAlias) return Fail(Quote(m.alias) + " names the panel in clicks; give the module another alias");
        // The insertion is also the duplicate test. The alias stays in the set even if the path is
        // refused below.
        if (!aliases_.insert(m.alias).second) return Fail("a module is already called " + Quote(m.alias));
        // Paths are compared as written, letter case included.
        for (const ModuleLine& earlier : out_.modules) {
            if (earlier.path == m.path) {
                return Fail("module " + m.path + " is on the panel already (line " + std::to_string(earlier.line) +
                            "): a module's records hold one gauge, so a panel takes it once");
            }
        }
        out_.modules.push_back(m);
    }

    void Own() {
        if (!Arity(2, 3, "own <name> [<initial value>]")) return;
        OwnLine o;
        o.line = line_;
        o.name = W(1);
        if (!IsName(o.name)) return Fail("expected a variable name (letters, digits, _); got " + Quote(o.name));
        if (Count() == 3) {
            long long v = 0;
            // Parsed as a long long, so a value outside 32 bits is refused before the cast instead
            // of wrapping.
            if (!ParseInt(W(2), INT32_MIN, INT32_MAX, v)) return Fail("expected a 32-bit whole number; got " + Quote(W(2)));
            o.initial = static_cast<std::int32_t>(v);
        }
        if (!owned_.insert(o.name).second) return Fail(Quote(o.name) + " is already owned");
        out_.owns.push_back(o);
    }

    // Sets the engine model for the start of the run; an "at" line can switch it later. The line
    // may be repeated, and the last one holds.
    void Engine() {
        if (!Arity(2, 2, "engine on|off")) return;
        if (W(1) == "on") out_.engine_model = true;
        else if (W(1) == "off") out_.engine_model = false;
        else Fail("expected \"on\" or \"off\" after engine; got " + Quote(W(1)));
    }

    void Run() {
        if (!Arity(2, 2, "run <time>")) return;
        int ticks = 0;
        // ParseTime accepts 0, also as a seconds value that rounds down to it, so a run of no
        // ticks is refused here.
        if (!ParseTime(W(1), ticks) || ticks == 0) return Fail(std::string("expected a run length, ") + kTimeForm + ", above 0; got " + Quote(W(1)));
        // A second run line is an error, but the first length stays in force and Finish still
        // checks against it.
        if (run_line_ != 0) return Fail("the run length is already given on line " + std::to_string(run_line_));
        run_line_ = line_;
        out_.run_ticks = ticks;
    }

    void Picture() {
        if (!Arity(2, 2, "picture <time>")) return;
        int tick = 0;
        if (!ParseTime(W(1), tick)) return Fail(std::string("expected ") + kTimeForm + "; got " + Quote(W(1)));
        // The run line may still follow, so whether the tick lies within the run is left to
        // Finish, which uses the stored line number for its message.
        picture_lines_.emplace_back(tick, line_);
    }

    void At() {
        // From here on W(1), the time, and W(2), the verb, can be read; each branch then checks
        // its own word count.
        if (Count() < 3) {
            return Fail("expected \"at <time> <what> ...\", <what> one of " + VerbList());
        }
        Action a;
        a.line = line_;
        if (!ParseTime(W(1), a.tick)) return Fail(std::string("expected ") + kTimeForm + " after at; got " + Quote(W(1)));
        const std::string& verb = W(2);
        if (verb == "write") {
            if (!Arity(5, 5, "at <time> write <name> <value>")) return;
            a.kind = ActionKind::Write;
            a.name = W(3);
            long long v = 0;
            if (!IsName(a.name)) return Fail("expected a variable name (letters, digits, _); got " + Quote(a.name));
            if (!ParseInt(W(4), INT32_MIN, INT32_MAX, v)) return Fail("expected a 32-bit whole number; got " + Quote(W(4)));
            a.int_value = static_cast<std::int32_t>(v);
        } else if (verb == "host") {
            // Five words set a value; ten make a ramp, as in "at 36 host 7 ramp 0 to 100 until
            // 72", where words 4, 6 and 8 are the fixed ones and 5, 7 and 9 the values.
            if (Count() != 5 && Count() != 10) {
                Fail("expected \"at <time> host <token> <value>\" or \"at <time> host <token> ramp <from> to <to> until <time>\"");
                return;
            }
            long long token = 0;
            // The upper bound is that of an unsigned 32-bit number, which makes the cast below
            // exact.
            if (!ParseInt(W(3), 0, UINT32_MAX, token)) return Fail("expected a host variable token (a whole number); got " + Quote(W(3)));
            if (token == 1) return Fail("host 1 is the tick counter, which the bench advances itself");
            a.token = static_cast<std::uint32_t>(token);
            if (Count() == 5) {
                a.kind = ActionKind::Host;
                if (!Reading(W(4), a.value)) return;
            } else {
                // at <time> host <token> ramp <from> to <to> until <time>
                a.kind = ActionKind::Ramp;
                if (W(4) != "ramp" || W(6) != "to" || W(8) != "until") {
                    return Fail("expected \"ramp <from> to <to> until <time>\" after the token");
                }
                if (!Reading(W(5), a.value) || !Reading(W(7), a.value_to)) return;
                if (!ParseTime(W(9), a.until)) return Fail(std::string("expected ") + kTimeForm + " after until; got " + Quote(W(9)));
                // An equal tick is refused as well, so a ramp spans at least one tick.
                if (a.until <= a.tick) return Fail("expected the ramp to end after it starts (until " + std::to_string(a.until) + " is not after tick " + std::to_string(a.tick) + ")");
            }
        } else if (verb == "click" && Count() == 6 && W(3) == kPanelAlias) {
            // This branch stands before the general click because "click panel 10 20" has the same
            // shape as a click on a module's pixel. No module can be called "panel", so the two
            // cannot be confused.
            long long x = 0, y = 0;
            if (!ParseInt(W(4), 0, kMaxPosition, x) || !ParseInt(W(5), 0, kMaxPosition, y)) {
                return Fail("expected a panel pixel as two whole numbers from 0 to 4096; got " + Quote(W(4)) + " " + Quote(W(5)));
            }
            a.kind = ActionKind::ClickPanel;
            a.x = static_cast<int>(x);
            a.y = static_cast<int>(y);
        } else if (verb == "engine") {
            if (!Arity(4, 4, "at <time> engine on|off")) return;
            a.kind = ActionKind::Engine;
            if (W(3) == "on") a.on = true;
            else if (W(3) == "off") a.on = false;
            else return Fail("expected \"on\" or \"off\" after engine; got " + Quote(W(3)));
        } else if (verb == "kill" || verb == "install" || verb == "skip") {
            if (!Arity(4, 4, verb == "kill" ? "at <time> kill <module>" : verb == "install" ? "at <time> install <module>" : "at <time> skip <module>")) return;
            a.kind = verb == "kill" ? ActionKind::Kill : verb == "install" ? ActionKind::Install : ActionKind::Skip;
            a.name = W(3);
            // Only the spelling is checked here, because the module line may come later; Finish
            // has the set of aliases to check against.
            if (!IsName(a.name)) return Fail("expected a module alias; got " + Quote(a.name));
        } else if (verb == "click") {
            if (!Arity(4, 6, "at <time> click <module> [<x> <y>]")) return;
            a.kind = ActionKind::Click;
            a.name = W(3);
            if (!IsName(a.name)) return Fail("expected a module alias; got " + Quote(a.name));
            // Arity accepts 4 to 6 words, so a lone x gets this far.
            if (Count() == 5) return Fail("expected both x and y of the pixel, or neither");
            if (Count() == 6) {
                long long x = 0, y = 0;
                if (!ParseInt(W(4), 0, kMaxPosition, x) || !ParseInt(W(5), 0, kMaxPosition, y)) {
                    return Fail("expected a pixel of the gauge picture as two whole numbers; got " + Quote(W(4)) + " " + Quote(W(5)));
                }
                // Tells a click on pixel 0, 0 from a click that names no pixel.
                a.at_pixel = true;
                a.x = static_cast<int>(x);
                a.y = static_cast<int>(y);
            }
        } else {
            return Fail("expected " + VerbList() + " after the time; got " + Quote(verb));
        }
        // Failed lines have returned by now, so a line adds one action or reports an error.
        // ParseAction relies on this when it takes the first action.
        out_.actions.push_back(a);
    }

    const std::string& file_;
    Scenario& out_;
    std::vector<std::string>& errors_;
    const std::vector<std::string>* words_ = nullptr;
    int line_ = 0;
    // Zero means that no run length has been accepted yet, which works because lines are numbered
    // from 1.
    int run_line_ = 0;
    std::set<std::string> aliases_;
    std::set<std::string> owned_;
    std::vector<std::pair<int, int>> picture_lines_;  // tick, line
    // Lines of these kinds that failed: what the whole-scenario checks then leave unsaid.
    enum { kModuleLines, kRunLines };
    bool failed_[2] = {false, false};
};

}  // namespace

namespace {

// A line's words, up to a comment.
std::vector<std::string> Words(std::string_view line) {
    // A "#" starts a comment even inside a word: "run 2s#short" gives "run" and "2s".
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        // After trailing spaces `i` and `j` both stand at the end, and this test keeps an empty
        // word out.
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

}  // namespace

// Parses one "at" line on its own. The tick is not compared with a run length nor the alias with
// known modules, since that is Finish's work. `action` is written only on success.
bool ParseAction(const std::string& line, Action& action, std::string& error) {
    const std::vector<std::string> words = Words(line);
    if (line.size() > kMaxLineBytes || words.empty() || words[0] != "at") {
        error = "expected one \"at <time> " + VerbList() + " ...\" line";
        return false;
    }
    Scenario scratch;
    std::vector<std::string> errors;
    const std::string file = "action";
    Parser parser(file, scratch, errors);
    parser.Line(1, words);
    if (!errors.empty()) {
        // The prefix "action:1: " is the six letters of the name plus four characters, so ten are
        // cut off.
        error = errors[0].substr(file.size() + 4);  // after "action:1: "
        return false;
    }
    action = scratch.actions.at(0);
    return true;
}

bool ParseScenario(const std::string& text, const std::string& file, Scenario& out, std::vector<std::string>& errors) {
    // Results of an earlier call are cleared first. On failure `out` still holds the lines that
    // did parse, so callers must go by the return value.
    out = Scenario{};
    out.file = file;
    errors.clear();
    // A file the lines cannot be found in is named as such, not as a missing line.
    if (text.empty()) {
        errors.push_back(EscapeText(file) + ": the file is empty");
        return false;
    }
    if (text.find('\n') == std::string::npos && text.find('\r') != std::string::npos) {
        errors.push_back(EscapeText(file) + ": its lines end in CR alone; the bench reads lines that end in LF or CR LF");
        return false;
    }
    // Kept in a variable of its own because the parser stores only a reference to it.
    const std::string shown = EscapeText(file);  // as messages name it
    Parser parser(shown, out, errors);
    std::size_t at = 0;
    // A UTF-8 byte order mark, as some editors begin a file with, is no part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    // Blank, comment and overlong lines are counted too, so the numbers in messages match the
    // file's. A final LF does not start another line.
    for (int number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        // For a last line without LF this goes one past the end of the text, which ends the loop.
        at = end + 1;
        // A CR LF line end is no part of the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineBytes) {
            parser.TooLong(number, line.size());
            continue;
        }
        const std::vector<std::string> words = Words(line);
        if (!words.empty()) parser.Line(number, words);
    }
    parser.Finish();
    if (errors.size() > kMaxErrors) {
        const std::size_t more = errors.size() - kMaxErrors;
        // Cut only after Finish, so its errors are counted too. With the closing summary the list
        // holds one entry more than kMaxErrors.
        errors.resize(kMaxErrors);
        errors.push_back(shown + ": and " + std::to_string(more) + " more error(s)");
    }
    return errors.empty();
}

// Each byte outside 0x20 to 0x7E becomes four characters: a tab turns into "\x09", and a two-byte
// UTF-8 letter into two escapes. A backslash is printable and stays as it is, so the result is for
// reading and cannot be reliably turned back.
std::string EscapeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
            out += escape;
        }
    }
    return out;
}

}  // namespace bench
