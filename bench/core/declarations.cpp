/*
 * Holds a module's service calls to the build's table of declarations. DeclarationOf finds the
 * module by its file path and parses the row's space-separated strings into sets; UndeclaredFact
 * then looks a call up in the set for its kind of service and words a miss. The sets are sorted,
 * so the same miss against the same declaration gives the same text, which lets Core recognise a
 * (gauge, fact) pair it has already put in the timeline.
 */
#include "bench/core/declarations.h"

#include <sstream>

#include "bench/core/event.h"

namespace bench {

namespace {

std::set<std::string> Words(const char* text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

std::set<std::uint32_t> Numbers(const char* text) {
    std::set<std::uint32_t> numbers;
    // Base 0 makes stoul go by the prefix: "240" reads as decimal, "0x1019A" as hexadecimal, a
    // leading 0 as octal. It throws on a word that does not start as a number.
    for (const std::string& w : Words(text)) numbers.insert(static_cast<std::uint32_t>(std::stoul(w, nullptr, 0)));
    return numbers;
}

template <class Set, class Show>
std::string Listed(const Set& set, Show show) {
    std::string text;
    for (const auto& item : set) text.append(text.empty() ? "" : ", ").append(show(item));
    return text.empty() ? "none" : text;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string Fact(const std::string& did, const char* field, const std::string& listed) {
    return did + ", which its roster entry does not declare (its " + field + ": " + listed + ")";
}

}  // namespace

// Paths are compared character by character, so another spelling of the same path finds nothing.
// On false `declared` is left as it was.
bool DeclarationOf(const std::string& file, Declared& declared) {
    for (std::size_t i = 0; i < kModuleDeclarationCount; ++i) {
        const ModuleDeclaration& d = kModuleDeclarations[i];
        if (file != d.file) continue;
        declared = {Words(d.registers), Words(d.binds), Numbers(d.reads), Numbers(d.sends)};
        return true;
    }
    return false;
}

std::string UndeclaredFact(const Declared& d, const host::ServiceCall& call) {
    switch (call.service) {
        case host::Service::RegisterNamedVar:
            if (d.registers.count(call.name) != 0) return "";
            return Fact("registers " + Quoted(call.name), "registers", Listed(d.registers, Quoted));
        case host::Service::BindNamedVar:
            if (d.binds.count(call.name) != 0) return "";
            return Fact("binds " + Quoted(call.name), "binds", Listed(d.binds, Quoted));
        case host::Service::RefreshHostVar: {
            // The token is the second argument here, while SendKeyEvent below has its event in the
            // first.
            const auto token = static_cast<std::uint32_t>(call.args[1]);
            if (d.reads.count(token) != 0) return "";
            return Fact("reads host variable " + std::to_string(token), "reads",
                        Listed(d.reads, [](std::uint32_t t) { return std::to_string(t); }));
        }
        case host::Service::SendKeyEvent: {
            const auto event = static_cast<std::uint32_t>(call.args[0]);
            if (d.sends.count(event) != 0) return "";
            return Fact("sends key event " + FormatKey(event), "sends", Listed(d.sends, FormatKey));
        }
        default:
            return "";
    }
}

}  // namespace bench
