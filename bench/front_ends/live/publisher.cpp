#include <algorithm>
#include <map>
#include <set>

#include "bench/core/engine.h"
#include "event_json.h"
#include "host_variables.h"
#include "server_impl.h"
#include "websocket_session.h"

namespace bench::live {
namespace {

bool Same(const LiveGauge& a, const LiveGauge& b) {
    return a.alias == b.alias && a.module == b.module && a.name == b.name && a.x == b.x && a.y == b.y &&
           a.width == b.width && a.height == b.height && a.installed == b.installed;
}
bool Same(const LiveVariable& a, const LiveVariable& b) { return a.name == b.name && a.owner == b.owner && a.value == b.value; }
bool Same(const LiveBuild& a, const LiveBuild& b) { return a.state == b.state && a.text == b.text && a.output == b.output; }

// Each reading says what it is, and whether the engine model moves it now
// (the core refuses to set it then).
bool Driven(const LiveReading& r, bool engine) { return engine && IsEngineReading(r.token); }
bool Same(const LiveReading& a, bool a_engine, const LiveReading& b, bool b_engine) {
    return a.token == b.token && a.value == b.value && a.low == b.low && a.high == b.high && a.slider_low == b.slider_low &&
           a.slider_high == b.slider_high && Driven(a, a_engine) == Driven(b, b_engine);
}

const std::string& Key(const LiveGauge& g) { return g.alias; }
const std::string& Key(const LiveVariable& v) { return v.name; }
std::uint32_t Key(const LiveReading& r) { return r.token; }

json Entry(const LiveGauge& g, bool) {
    return {{"alias", g.alias}, {"module", g.module}, {"name", g.name}, {"x", g.x}, {"y", g.y},
            {"width", g.width}, {"height", g.height}, {"installed", g.installed}};
}
json Entry(const LiveVariable& v, bool) { return {{"name", v.name}, {"owner", v.owner}, {"value", v.value}}; }
json Entry(const LiveReading& r, bool engine) {
    return {{"token", r.token}, {"label", HostVariableLabel(r.token)}, {"value", r.value}, {"low", r.low}, {"high", r.high},
            {"sliderLow", r.slider_low}, {"sliderHigh", r.slider_high}, {"driven", Driven(r, engine)}};
}
json Build(const LiveBuild& b) { return {{"state", b.state}, {"text", b.text}, {"output", b.output}}; }

template <class T> bool SameEntry(const T& a, bool, const T& b, bool) { return Same(a, b); }
bool SameEntry(const LiveReading& a, bool a_engine, const LiveReading& b, bool b_engine) { return Same(a, a_engine, b, b_engine); }

template <class T> json EntriesJson(const std::vector<T>& list, bool engine) {
    json entries = json::array();
    for (const T& e : list) entries.push_back(Entry(e, engine));
    return entries;
}

// Of one list: the entries new or changed, in the list's order, and the keys
// of those that went, in key order.
template <class T>
void ListDelta(const char* name, const std::vector<T>& before, bool before_engine, const std::vector<T>& now, bool now_engine,
               json& delta) {
    // Mostly the same entries in the same order: compared in place.
    bool aligned = before.size() == now.size();
    for (std::size_t i = 0; aligned && i < now.size(); ++i) aligned = Key(before[i]) == Key(now[i]);
    if (aligned) {
        json changed = json::array();
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (!SameEntry(before[i], before_engine, now[i], now_engine)) changed.push_back(Entry(now[i], now_engine));
        }
        if (!changed.empty()) delta[name] = std::move(changed);
        return;
    }
    std::map<std::decay_t<decltype(Key(now.front()))>, const T*> had;
    for (const T& e : before) had[Key(e)] = &e;
    json changed = json::array();
    for (const T& e : now) {
        const auto it = had.find(Key(e));
        if (it == had.end() || !SameEntry(*it->second, before_engine, e, now_engine)) changed.push_back(Entry(e, now_engine));
        if (it != had.end()) had.erase(it);
    }
    if (!changed.empty()) delta[name] = std::move(changed);
    if (!had.empty()) {
        json gone = json::array();
        for (const auto& [key, entry] : had) gone.push_back(key);
        delta[std::string(name) + "Gone"] = std::move(gone);
    }
}

bool Silent(const std::vector<std::int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t v) { return v == 0; });
}

}  // namespace

// The whole state, as a page is given it on connecting.
json StateJson(const PanelState& s) {
    json state = {{"type", "state"}, {"tick", s.tick}, {"paused", s.paused}, {"speed", s.speed}, {"engine", s.engine},
                  {"gauges", EntriesJson(s.gauges, s.engine)}, {"variables", EntriesJson(s.variables, s.engine)},
                  {"readings", EntriesJson(s.readings, s.engine)}};
    if (s.watched) state["build"] = Build(s.build);
    return state;
}

// What a page that has `before` needs to have `now`: the fields that changed,
// of each list the entries new or changed and, as "<list>Gone", the keys of
// those that went. The tick always: it names the state.
json StateDelta(const PanelState& before, const PanelState& now) {
    json delta = {{"type", "state"}, {"tick", now.tick}};
    if (before.paused != now.paused) delta["paused"] = now.paused;
    if (before.speed != now.speed) delta["speed"] = now.speed;
    if (before.engine != now.engine) delta["engine"] = now.engine;
    if (now.watched && (!before.watched || !Same(before.build, now.build))) delta["build"] = Build(now.build);
    ListDelta("gauges", before.gauges, before.engine, now.gauges, now.engine, delta);
    ListDelta("variables", before.variables, before.engine, now.variables, now.engine, delta);
    ListDelta("readings", before.readings, before.engine, now.readings, now.engine, delta);
    return delta;
}

void Server::Impl::Publish() {
    // Taken whether or not a page listens, so the sound does not pile up.
    const std::vector<std::int16_t> audio = target_.TakeAudio();
    if (pages_.empty()) return;
    SendChanges(true);
    SendState();
    // The page plays silence by itself when no sound comes.
    if (!audio.empty() && !Silent(audio)) {
        // Labelled with the tick it was heard in: the one before the tick just run.
        Broadcast(std::make_shared<const std::string>(AudioFrame(target_.AudioRate(), target_.Tick() - 1, audio)), true);
    }
}

// One state a tick, with what changed since the last; none when nothing did.
void Server::Impl::SendState() {
    PanelState now = State();
    json delta = StateDelta(state_sent_, now);
    const bool moved = state_sent_.tick != now.tick;
    state_sent_ = std::move(now);
    if (!moved && delta.size() == 2) return;  // the type and the tick: nothing new
    Broadcast(std::make_shared<const std::string>(delta.dump(-1, ' ', false, json::error_handler_t::replace)), false);
}

// Paused, no tick carries what the commands changed: it goes out once, a
// tick's time after the first of them.
void Server::Impl::FlushSoon() {
    if (flush_armed_ || stopping_) return;
    flush_armed_ = true;
    flush_timer_.expires_after(pacer_.Period());
    flush_timer_.async_wait([this](beast::error_code) {
        flush_armed_ = false;
        if (stopping_ || pages_.empty()) return;
        SendChanges(false);
        SendState();
    });
}

// The grown entries of the tick just run that go out now, and the held-back
// lines of runs that ended.
void Server::Impl::HeldBack(int tick, std::vector<std::size_t>& send) {
    std::set<std::size_t> grew;
    for (std::size_t index : target_.TimelineChanged()) {
        if (index >= timeline_sent_) continue;
        grew.insert(index);
        auto [it, first] = growing_.try_emplace(index, Growing{tick, false});
        if (first || paused_ || tick - it->second.sent_tick >= kTicksPerSecond) {
            send.push_back(index);
            it->second = {tick, false};
        } else {
            it->second.dirty = true;
        }
    }
    for (auto it = growing_.begin(); it != growing_.end();) {
        if (grew.count(it->first) != 0) {
            ++it;
            continue;
        }
        if (it->second.dirty) send.push_back(it->first);  // the run ended: its last line
        it = growing_.erase(it);
    }
}

// Every line held back, to go out now.
void Server::Impl::TakeHeld(int tick, std::vector<std::size_t>& send) {
    for (auto& [index, run] : growing_) {
        if (run.dirty) send.push_back(index);
        run = {tick, false};
    }
}

void Server::Impl::SendGrown(std::vector<std::size_t> indices) {
    if (indices.empty()) return;
    std::sort(indices.begin(), indices.end());
    json changed = json::array();
    for (std::size_t index : indices) changed.push_back({index, EventJson(target_.TimelineAt(index))});
    const json message = {{"type", "changed"}, {"events", changed}};
    Broadcast(std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace)), false);
}

void Server::Impl::SendChanges(bool stepped) {
    const std::size_t count = target_.TimelineCount();
    const bool afresh = count < timeline_sent_ || target_.RunNumber() != run_sent_;
    if (afresh) {
        timeline_sent_ = 0;
        run_sent_ = target_.RunNumber();
        growing_.clear();
    } else {
        // Entries the pages have that grew in place go again, by index.
        const int tick = target_.Tick();
        std::vector<std::size_t> send;
        if (stepped) HeldBack(tick, send);
        if (paused_) TakeHeld(tick, send);  // a paused page shows every line as it stands
        SendGrown(std::move(send));
    }
    if (count != timeline_sent_ || afresh) Broadcast(TimelineMessage(timeline_sent_), false);
    timeline_sent_ = count;
    // The picture goes out only when the panel changed: it is most of the bytes.
    const std::uint64_t version = target_.PictureVersion();
    if (version != picture_sent_) {
        Broadcast(PictureMessage(), true);
        picture_sent_ = version;
    }
}

Shared Server::Impl::PictureMessage() const {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    target_.Picture(width, height, rgb);
    return std::make_shared<const std::string>(PictureFrame(width, height, rgb));
}

Shared Server::Impl::TimelineMessage(std::size_t from) const {
    json events = json::array();
    for (const TimelineEntry& e : target_.Timeline(from)) events.push_back(EventJson(e));
    const json message = {{"type", "timeline"}, {"from", from}, {"events", events}};
    return std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

PanelState Server::Impl::State() const {
    PanelState state;
    state.tick = target_.Tick();
    state.paused = paused_;
    state.speed = speed_;
    state.engine = target_.EngineModel();
    state.gauges = target_.Gauges();
    state.variables = target_.Variables();
    state.readings = target_.Readings();
    if (options_.watch != nullptr) {
        state.watched = true;
        state.build = options_.watch->Status();
    }
    return state;
}

void Server::Impl::Broadcast(const Shared& message, bool binary) {
    // A send may close a page that fell behind; walk a copy.
    const auto pages = pages_;
    for (const auto& page : pages) page->Send(message, binary);
}

void Server::Impl::CatchUp() {
    // The pages already open get what changed since the last tick first, so
    // that from here on every page has had the same.
    if (!pages_.empty()) {
        SendChanges(false);
        std::vector<std::size_t> held;
        TakeHeld(target_.Tick(), held);
        SendGrown(std::move(held));
        SendState();
    } else {
        growing_.clear();  // nobody had their lines
    }
}

void Server::Impl::Welcome(WsSession& session) {
    const json hello = {{"type", "hello"},
                        {"tickRate", kTicksPerSecond},
                        {"audioRate", target_.AudioRate()},
                        {"speeds", {0.25, 1, 4}},
                        {"maxMessage", kMaxCommandBytes},
                        {"margin", target_.PanelMargin()},
                        {"role", session.Drives() ? "drive" : "watch"}};
    session.Send(std::make_shared<const std::string>(hello.dump()), false);
    session.Send(TimelineMessage(0), false);
    session.Send(PictureMessage(), true);
    // The whole state; what follows is what changed.
    state_sent_ = State();
    json full = StateJson(state_sent_);
    full["full"] = true;
    session.Send(std::make_shared<const std::string>(full.dump(-1, ' ', false, json::error_handler_t::replace)), false);
    timeline_sent_ = target_.TimelineCount();
    run_sent_ = target_.RunNumber();
    picture_sent_ = target_.PictureVersion();
}
}  // namespace bench::live
