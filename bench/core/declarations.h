// What each module build's roster entry (gauges/roster.json) declares it
// registers, binds, reads and sends. The build writes the table from the
// roster (tools/roster.py declarations-cpp); every run holds the modules'
// service calls to it, so that an entry cannot say one thing while its gauge
// does another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "host/panel.h"

namespace bench {

struct ModuleDeclaration {
    const char* file;       // the module's path in the module folder, the roster's "file"
    const char* registers;  // names, each followed by a space but the last
    const char* binds;
    const char* reads;      // host tokens, decimal
    const char* sends;      // key events, as the roster writes them: 0x1019A
};
extern const ModuleDeclaration kModuleDeclarations[];
extern const std::size_t kModuleDeclarationCount;

// One module's declaration, read once for the run.
struct Declared {
    std::set<std::string> registers, binds;
    std::set<std::uint32_t> reads, sends;
};

// The declaration of the module at `file` (as a scenario's module line names
// it); false for a module the roster does not list, which nothing is held to.
bool DeclarationOf(const std::string& file, Declared& declared);

// What `call` does beyond `declared`, as the timeline says it: "sends key
// event 0x10199, which its roster entry does not declare (its sends: 0x1019A)";
// "" for a call it declares, or one no declaration covers.
std::string UndeclaredFact(const Declared& declared, const host::ServiceCall& call);

}  // namespace bench
