// The live target over a pipe: the panel runs in another process (the win32
// bench under Wine, with the real .gau files) and the native server drives it
// through the LiveTarget calls, one request and one reply at a time.
//
// A request is a line "NAME LENGTH\n" and LENGTH bytes of arguments; a reply
// is "ok LENGTH\n" or "error LENGTH\n" and its bytes. Both sides bound every
// length before reading it. Arguments are numbers ("12 ", "0.25 ") and
// strings ("5:hello"). An action goes as "act" with its scenario line
// (FormatAction), which the child reads back with the scenario parser. After
// "setup", "step" and "reload" the reply is the panel's whole state: what the
// getters return, the timeline entries the other side does not have yet (and
// those that grew in place), the picture when it changed, the mix since the
// last step. An entry goes as its structure (WriteEntry), never as its text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/front_ends/live/target.h"

namespace bench::live {

constexpr std::size_t kMaxPipeRequest = 1 << 20;   // a scenario's text is the longest
constexpr std::size_t kMaxPipeReply = 64 << 20;    // a 4096-pixel square picture and a tick's mix

// The arguments' encoding.
class PipeWriter {
public:
    PipeWriter& Int(long long v);
    PipeWriter& Num(double v);
    PipeWriter& Str(const std::string& s);
    PipeWriter& Bytes(const void* data, std::size_t size);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class PipeReader {
public:
    explicit PipeReader(const std::string& text) : text_(text) {}
    bool Int(long long& v, long long low, long long high);
    bool Num(double& v);
    bool Str(std::string& s);
    bool done() const { return at_ == text_.size(); }

private:
    const std::string& text_;
    std::size_t at_ = 0;
};

// A timeline entry: its kind's name, tick, module, and the fields its kind
// has (ForEachField). ReadEntry is false for a kind it does not know or a
// field out of bounds.
void WriteEntry(PipeWriter& w, const TimelineEntry& entry);
bool ReadEntry(PipeReader& r, TimelineEntry& entry);

// The child's side: reads requests from `in` and answers on `out` until
// "quit" or the end of input. The first request sets the panel up.
int ServePipe(std::FILE* in, std::FILE* out, const std::string& module_dir);

// The parent's side: a LiveTarget whose calls go to a child program that
// serves them (`bench --pipe`), started with `argv` and `env` added to this
// process's environment. POSIX only.
class PipeTarget : public LiveTarget {
public:
    ~PipeTarget() override;
    // Starts the child and sets the panel up from the scenario's text (its
    // `at` lines dropped when `panel_only`); nullptr with `error`.
    static std::unique_ptr<PipeTarget> Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                             const std::string& scenario_name, const std::string& scenario_text,
                                             bool panel_only, std::string& error);

    int Tick() const override { return tick_; }
    void Step() override;
    std::vector<LiveGauge> Gauges() const override { return gauges_; }
    std::vector<LiveVariable> Variables() const override { return variables_; }
    std::vector<LiveReading> Readings() const override { return readings_; }
    bool EngineModel() const override { return engine_; }
    std::uint64_t PictureVersion() const override { return picture_version_; }
    void Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const override;
    void PictureSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    std::size_t TimelineCount() const override { return timeline_.size(); }
    std::vector<TimelineEntry> Timeline(std::size_t from) const override;
    TimelineEntry TimelineAt(std::size_t index) const override { return timeline_.at(index); }
    std::vector<std::size_t> TimelineChanged() const override { return changed_; }
    std::uint64_t RunNumber() const override { return run_; }
    std::vector<std::int16_t> TakeAudio() override;
    std::uint32_t AudioRate() const override { return audio_rate_; }
    int PanelMargin() const override;  // the core's, in the other process
    bool Act(const Action& action, std::string& error) override;
    bool Reload(std::string& error) override;
    std::string SaveScenario() const override;

private:
    PipeTarget() = default;
    // One request and its reply; false with `reply` the error (the child's, or the pipe's).
    bool Call(const std::string& name, const std::string& arguments, std::string& reply) const;
    bool TakeState(const std::string& reply, std::string& error);

    int pid_ = -1;
    int to_child_ = -1, from_child_ = -1;
    mutable bool broken_ = false;

    int tick_ = -1;
    std::uint64_t run_ = 0;
    bool engine_ = false;
    std::uint32_t audio_rate_ = 0;
    std::vector<LiveGauge> gauges_;
    std::vector<LiveVariable> variables_;
    std::vector<LiveReading> readings_;
    std::uint64_t picture_version_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> rgb_;
    std::vector<TimelineEntry> timeline_;
    std::vector<std::size_t> changed_;
    std::vector<std::int16_t> audio_;
};

}  // namespace bench::live
