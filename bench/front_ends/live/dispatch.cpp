/*
 * Handles the messages that pages send to the live server. Received turns away what a session may
 * not send or what exceeds the shared rate, parses the rest and hands it to Apply, which changes
 * the target or the tick schedule. Refusals and saved scenarios go back to the asking session
 * alone. Pause, step and speed share the tick timer and its generation number, which have to
 * change together.
 */
#include <cmath>

#include "server_impl.h"
#include "websocket_session.h"

namespace bench::live {

void Server::Impl::Received(WsSession& session, const std::string& text, bool binary) {
    auto refuse = [&session](const std::string& message) {
        const json error = {{"type", "error"}, {"message", message}};
        // The message may quote what a page sent: bytes that are not UTF-8 are replaced, where a
        // plain dump would throw.
        session.Send(std::make_shared<const std::string>(error.dump(-1, ' ', false, json::error_handler_t::replace)), false);
    };
    if (!session.Drives()) {
        refuse("this page only watches the panel: it sends no commands");
        return;
    }
    // Comes after the role check, so a watching page cannot use up the budget the driving pages
    // share; binary and malformed messages do draw on it.
    if (!panel_commands_.Take()) {
        ++tally_.refused_commands;
        refuse("not applied: the panel takes " + panel_commands_.Text("commands") + " from all its pages together");
        return;
    }
    if (binary) {
        refuse("binary messages are not accepted");
        return;
    }
    Command command;
    std::string error;
    if (!ParseCommand(text, [this] { return Facts(); }, command, error)) {
        refuse(error);
        return;
    }
    Apply(session, command);
}

void Server::Impl::Apply(WsSession& session, const Command& command) {
    std::string error;
    bool done = true;
    switch (command.type) {
    case CommandType::kAct: done = target_.Act(command.action, error); break;
    case CommandType::kReload:
        if (!reloads_.Take()) {
            done = false;
            error = "not reloaded: the panel reloads at most " + std::to_string(std::lround(options_.reloads_per_second)) +
                    " times a second";
            break;
        }
        done = target_.Reload(error);
        break;
    case CommandType::kPause:
        // A repeated pause or resume leaves the schedule alone. Otherwise the waiting tick is
        // dropped under a new generation, and a resume restarts the pacer from the present moment.
        if (command.on != paused_) {
            paused_ = command.on;
            ++tick_generation_;
            tick_timer_.cancel();
            if (!paused_) {
                pacer_.Restart(Clock::now(), speed_);
                Arm();
            }
        }
        break;
    case CommandType::kStep:
        // One tick by hand: the run stays paused after it.
        if (!paused_) {
            paused_ = true;
            ++tick_generation_;
            tick_timer_.cancel();
        }
        RunTick();
        break;
    case CommandType::kSpeed:
        // The new speed is kept even while paused; the timer is armed again only when the panel is
        // running.
        speed_ = command.speed;
        pacer_.Restart(Clock::now(), speed_);
        if (!paused_) {
            ++tick_generation_;
            tick_timer_.cancel();
            Arm();
        }
        break;
    case CommandType::kSave: {
        const json reply = {{"type", "scenario"}, {"text", target_.SaveScenario()}};
        session.Send(std::make_shared<const std::string>(reply.dump(-1, ' ', false, json::error_handler_t::replace)), false);
        // Returns before the flush below, since a save changes nothing that the pages show.
        return;
    }
    }
    if (!done) {
        const json reply = {{"type", "error"}, {"message", error.empty() ? "refused" : error}};
        session.Send(std::make_shared<const std::string>(reply.dump(-1, ' ', false, json::error_handler_t::replace)), false);
    }
    // Running, the next tick's state answers every command since the last;
    // paused (a pause, a reload), one state a tick's time later does.
    if (paused_) FlushSoon();
}

// What a command is checked against; the picture's size without a copy of it.
PanelFacts Server::Impl::Facts() const {
    PanelFacts facts;
    target_.PictureSize(facts.width, facts.height);
    facts.gauges = target_.Gauges();
    facts.variables = target_.Variables();
    facts.readings = target_.Readings();
    return facts;
}

}  // namespace bench::live
