// The parent's side of the pipe (POSIX): starts the child, and turns each
// LiveTarget call into a request.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <utility>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/core/core.h"
#include "bench/front_ends/pipe/pipe.h"
#include "formats/little_endian.h"

// Runs the panel in a child process and drives it over two pipes, one for requests and one for
// replies. Start spawns the child, sends "setup" and reads the first state; from then on Step and
// Reload each make one Call and hand its reply to TakeState, which renews the cached fields that
// Picture and Timeline read without any traffic. Act and SaveScenario go through Call alone and
// leave that cache as it was. Call and TakeState share broken_: either sets it when a reply does
// not read, and from then on Call fails at once.
extern char** environ;

namespace bench::live {

namespace {

// A pipe may accept part of the data, so the loop goes on from what was taken, and a signal that
// interrupts the write just retries it. Empty data succeeds without a write.
bool WriteAll(int fd, const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A read of 0 bytes is the end of the pipe, which is how a child that has exited shows up here; it
// counts as failure even if part of the data had arrived.
bool ReadAll(int fd, char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Returns null with error set on failure. argv needs at least the program's name, as args[0] is
// what gets started; env holds whole NAME=value strings.
std::unique_ptr<PipeTarget> PipeTarget::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                              const std::string& scenario_name, const std::string& scenario_text,
                                              bool panel_only, std::string& error) {
    // A child that has gone must not take the server with it.
    std::signal(SIGPIPE, SIG_IGN);
    int down[2], up[2];
    // The comma assigns error first and then yields nullptr as the value returned.
    if (::pipe(down) != 0) return error = std::string("no pipe: ") + std::strerror(errno), nullptr;
    if (::pipe(up) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return error = std::string("no pipe: ") + std::strerror(errno), nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, down[0], 0);
    posix_spawn_file_actions_adddup2(&actions, up[1], 1);
    // The child closes all four originals once it has its copies on 0 and 1. If it kept down[1],
    // it would hold a writing end of its own standard input and would not see it end when the
    // parent closes its side.
    for (int fd : {down[0], down[1], up[0], up[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    // These are bare pointers into argv and environment, so environment must be complete before
    // they are taken: growing it afterwards could move the strings.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The error number is the return value here, not errno, hence strerror(spawned) below.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    // The parent then drops the child's two ends. Were up[1] left open here, a read from
    // from_child_ would wait forever after the child's exit instead of reporting the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(down[0]);
    ::close(up[1]);
    // Owns both descriptors from here on, so each return below closes them through the destructor.
    std::unique_ptr<PipeTarget> target(new PipeTarget());
    target->to_child_ = down[1];
    target->from_child_ = up[0];
    if (spawned != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return nullptr;
    }
    // Set only after a successful spawn, because the destructor waits for the process it names.
    target->pid_ = pid;
    std::string reply;
    const std::string arguments = PipeWriter().Str(scenario_name).Str(scenario_text).Int(panel_only).text();
    if (!target->Call("setup", arguments, reply) || !target->TakeState(reply, error)) {
        // TakeState fills error itself; when Call was what failed, the message is in reply.
        if (error.empty()) error = reply;
        return nullptr;
    }
    return target;
}

PipeTarget::~PipeTarget() {
    // A broken pipe gets no farewell. Closing to_child_ below still ends the child's input, and
    // waitpid then blocks until the child has exited, so that no zombie is left.
    if (pid_ > 0 && !broken_) {
        std::string ignored;
        Call("quit", "", ignored);
    }
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// A request is "name size\n" and then size bytes, so a step goes out as "step 0\n"; a reply is "ok
// size\n" or "error size\n" and its body. False with an "error" reply leaves the child's message
// in reply and the pipe still usable.
bool PipeTarget::Call(const std::string& name, const std::string& arguments, std::string& reply) const {
    if (broken_) return reply = "the panel's process has stopped", false;
    const std::string header = name + " " + std::to_string(arguments.size()) + "\n";
    std::string line;
    bool ok = WriteAll(to_child_, header + arguments);
    // Read byte by byte so that nothing of the body is consumed with the header; the length limit
    // stops the loop on output that has no line end.
    for (char c = 0; ok && line.size() <= 32;) {
        ok = ReadAll(from_child_, &c, 1);
        if (!ok || c == '\n') break;
        line += c;
    }
    const std::size_t space = line.find(' ');
    char* stop = nullptr;
    const unsigned long long size = space == std::string::npos ? 0 : std::strtoull(line.c_str() + space + 1, &stop, 10);
    const std::string status = line.substr(0, space);
    // The order matters: stop is null when there is no space, so that test must come before *stop.
    // The size is bounded before reply grows to it.
    ok = ok && space != std::string::npos && *stop == '\0' && (status == "ok" || status == "error") && size <= kMaxPipeReply;
    if (ok) {
        reply.resize(size);
        ok = size == 0 || ReadAll(from_child_, &reply[0], size);
    }
    if (!ok) {
        // After a bad header or a short body there is no telling where the next reply starts, so
        // the pipe is given up for good.
        broken_ = true;
        std::cerr << "live: the panel's process stopped answering (at " << name << ")\n";
        reply = "the panel's process has stopped";
        return false;
    }
    return status == "ok";
}

// Reads the whole reply into locals and assigns the members only once all of it has passed, so a
// bad state leaves the last good one in place. The fields must be read in the order in which the
// child writes them.
bool PipeTarget::TakeState(const std::string& reply, std::string& error) {
    PipeReader r(reply);
    long long tick = 0, run = 0, engine = 0, rate = 0, count = 0;
    bool ok = r.Int(tick, -1, INT32_MAX) && r.Int(run, 0, INT64_MAX) && r.Int(engine, 0, 1) && r.Int(rate, 0, 1'000'000) &&
              r.Int(count, 0, 100'000);
    std::vector<LiveGauge> gauges;
    // The first bad field clears ok and ends the loop; the half-read item is pushed but goes away
    // with the locals.
    for (long long i = 0; ok && i < count; ++i) {
        LiveGauge g{};
        long long x = 0, y = 0, w = 0, h = 0, installed = 0;
        ok = r.Str(g.alias) && r.Str(g.module) && r.Str(g.name) && r.Int(x, 0, 1 << 16) && r.Int(y, 0, 1 << 16) &&
             r.Int(w, 0, 1 << 16) && r.Int(h, 0, 1 << 16) && r.Int(installed, 0, 1);
        g.x = static_cast<int>(x), g.y = static_cast<int>(y), g.width = static_cast<int>(w), g.height = static_cast<int>(h);
        g.installed = installed == 1;
        gauges.push_back(g);
    }
    std::vector<LiveVariable> variables;
    ok = ok && r.Int(count, 0, 100'000);
    for (long long i = 0; ok && i < count; ++i) {
        LiveVariable v{};
        long long value = 0;
        ok = r.Str(v.name) && r.Str(v.owner) && r.Int(value, INT32_MIN, INT32_MAX);
        v.value = static_cast<std::int32_t>(value);
        variables.push_back(v);
    }
    std::vector<LiveReading> readings;
    ok = ok && r.Int(count, 0, 100'000);
    for (long long i = 0; ok && i < count; ++i) {
        LiveReading v{};
        long long token = 0;
        ok = r.Int(token, 0, UINT32_MAX) && r.Num(v.value) && r.Num(v.low) && r.Num(v.high) && r.Num(v.slider_low) &&
             r.Num(v.slider_high);
        v.token = static_cast<std::uint32_t>(token);
        readings.push_back(v);
    }
    long long version = 0, has_picture = 0, width = 0, height = 0;
    std::string rgb;
    ok = ok && r.Int(version, 0, INT64_MAX) && r.Int(has_picture, 0, 1);
    // Without a picture in the reply the cached one stays. With one, the bytes must fit its size:
    // 200 by 100 needs 60000.
    if (ok && has_picture) {
        ok = r.Int(width, 0, 1 << 16) && r.Int(height, 0, 1 << 16) && r.Str(rgb) &&
             rgb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    }
    long long from = 0, lines = 0;
    // from is where the new lines start. In the same run it may not pass the lines already held,
    // which would leave a gap; a new run must start at 0. Holding 10 lines, from 8 with 3 added
    // leaves 11.
    ok = ok && r.Int(from, 0, run != static_cast<long long>(run_) ? 0 : static_cast<long long>(timeline_.size())) &&
         r.Int(lines, 0, 10'000'000);
    std::vector<TimelineEntry> added;
    for (long long i = 0; ok && i < lines; ++i) ok = ReadEntry(r, added.emplace_back());
    std::vector<std::pair<std::size_t, TimelineEntry>> changed;
    // Changed lines must lie below from, among the lines kept. With from at 0 the count can only
    // be 0, so the index range is not reached.
    ok = ok && r.Int(count, 0, from);
    for (long long i = 0; ok && i < count; ++i) {
        long long index = 0;
        TimelineEntry entry;
        ok = r.Int(index, 0, from - 1) && ReadEntry(r, entry);
        changed.emplace_back(static_cast<std::size_t>(index), std::move(entry));
    }
    std::string audio;
    // Samples are two bytes each, hence the even size; done() refuses anything left over.
    ok = ok && r.Str(audio) && audio.size() % 2 == 0 && r.done();
    if (!ok) {
        error = "the panel's process sent a state that does not read";
        broken_ = true;
        return false;
    }
    tick_ = static_cast<int>(tick);
    run_ = static_cast<std::uint64_t>(run);
    engine_ = engine == 1;
    audio_rate_ = static_cast<std::uint32_t>(rate);
    gauges_ = std::move(gauges);
    variables_ = std::move(variables);
    readings_ = std::move(readings);
    picture_version_ = static_cast<std::uint64_t>(version);
    if (has_picture) {
        width_ = static_cast<int>(width);
        height_ = static_cast<int>(height);
        rgb_.assign(rgb.begin(), rgb.end());
    }
    // Cut and extend first, then patch: the indexes in changed refer to the lines kept.
    timeline_.resize(static_cast<std::size_t>(from));
    for (TimelineEntry& e : added) timeline_.push_back(std::move(e));
    changed_.clear();
    for (auto& [index, entry] : changed) {
        timeline_[index] = std::move(entry);
        changed_.push_back(index);
    }
    // Appended, not replaced, so the sound of several steps gathers until TakeAudio.
    for (std::size_t i = 0; i + 1 < audio.size(); i += 2) audio_.push_back(static_cast<std::int16_t>(vxr::ReadLe16(&audio[i])));
    return true;
}

// Reports nothing: if the call fails, the cached state simply stays as it was.
void PipeTarget::Step() {
    std::string reply, error;
    if (Call("step", "", reply)) TakeState(reply, error);
}

void PipeTarget::Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const {
    width = width_;
    height = height_;
    rgb = rgb_;
}

std::vector<TimelineEntry> PipeTarget::Timeline(std::size_t from) const {
    if (from >= timeline_.size()) return {};
    return {timeline_.begin() + static_cast<std::ptrdiff_t>(from), timeline_.end()};
}

// The exchange empties audio_, so each sample is handed out once.
std::vector<std::int16_t> PipeTarget::TakeAudio() { return std::exchange(audio_, {}); }

// The action travels as its scenario text, and the reply's body lands straight in error. The
// cached state is not refreshed here.
bool PipeTarget::Act(const Action& action, std::string& error) {
    return Call("act", PipeWriter().Str(FormatAction(action)).text(), error);
}
int PipeTarget::PanelMargin() const { return kPanelMargin; }

bool PipeTarget::Reload(std::string& error) {
    std::string reply;
    if (!Call("reload", "", reply)) return error = reply, false;
    return TakeState(reply, error);
}

// Failures come back as a "#" line, which the scenario language reads as a comment.
std::string PipeTarget::SaveScenario() const {
    std::string reply, text;
    if (!Call("save", "", reply)) return "# not saved: " + reply + "\n";
    PipeReader r(reply);
    return r.Str(text) && r.done() ? text : "# not saved: the reply does not read\n";
}

}  // namespace bench::live
