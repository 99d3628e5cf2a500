// A gauge module file, opened as the panel system opens it: the library
// loaded, its two exported records found and checked.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "frame/records.h"

namespace host {

class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& other) noexcept { *this = std::move(other); }
    Module& operator=(Module&& other) noexcept;
    ~Module() { Close(); }

    // Loads the file and finds Linkage and ImportTable; false with a message
    // (not prefixed by the path) when it does not load or lacks either.
    bool Open(const std::string& path, std::string& error);
    void Close();

    // The library handle: the same for every Open of one file.
    const void* library() const { return library_; }
    // The handle the module's resources are found under.
    HMODULE handle() const { return handle_; }
    frame::ModuleLinkage* linkage() const { return linkage_; }
    frame::ModuleImports* imports() const { return imports_; }

private:
    void* library_ = nullptr;
    HMODULE handle_ = nullptr;
    frame::ModuleLinkage* linkage_ = nullptr;
    frame::ModuleImports* imports_ = nullptr;
};

// A raw-data (RCDATA) resource named by a string, in place in a loaded module.
struct RawData {
    std::string name;
    const void* bytes;
    std::uint32_t size;
};
// Every string-named raw-data resource of a loaded module (Module::handle()),
// read as this target keeps them: the PE resource section on win32, the
// generated directory natively.
std::vector<RawData> RawDataResources(HMODULE module);

// The language of every resource of a loaded module (Module::handle()), as
// the loader finds them: each language once.
std::set<std::uint16_t> ResourceLanguages(HMODULE module);

// Whether the module file is still loaded in this process (after its last
// Close it should not be: the next Open then starts from fresh statics).
bool ModuleStillLoaded(const std::string& path);

// The file name of a module in a directory, as this target builds it.
std::string ModuleFile(const std::string& directory, const std::string& name);

}  // namespace host
