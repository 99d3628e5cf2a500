/*
 * Loads a gauge library, finds its two exported records and reads its resources, on Windows
 * through the Win32 loader and elsewhere through dlopen. A Module owns one loader reference: Open
 * takes it, a move hands it on and Close gives it back. The record pointers lead into the loaded
 * library, so they must not be used after Close. The resource functions take the handle that Open
 * found, which outside Windows is really the address of a directory table.
 */
#include "host/module.h"

#include <utility>

#if !defined(_WIN32)
#include <dlfcn.h>

#include "platform/resources.h"
#endif

namespace host {

Module& Module::operator=(Module&& other) noexcept {
    // Without this test a self-move would close the library and then keep only null pointers.
    if (this != &other) {
        Close();
        library_ = std::exchange(other.library_, nullptr);
        handle_ = std::exchange(other.handle_, nullptr);
        linkage_ = std::exchange(other.linkage_, nullptr);
        imports_ = std::exchange(other.imports_, nullptr);
    }
    return *this;
}

bool Module::Open(const std::string& path, std::string& error) {
    // Reopening gives up the earlier library first, even if the new path then fails to load.
    Close();
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) return error = "cannot be loaded (error " + std::to_string(GetLastError()) + ")", false;
    library_ = library;
    handle_ = library;
    linkage_ = reinterpret_cast<frame::ModuleLinkage*>(GetProcAddress(library, "Linkage"));
    imports_ = reinterpret_cast<frame::ModuleImports*>(GetProcAddress(library, "ImportTable"));
#else
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a gauge routine.
    // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded later, which
    // matters because the modules share export names such as Linkage.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return error = std::string("cannot be loaded: ") + dlerror(), false;
    library_ = library;
    // A native module's resource directory stands for its HMODULE.
    handle_ = reinterpret_cast<HMODULE>(dlsym(library, "VxrResources"));
    linkage_ = static_cast<frame::ModuleLinkage*>(dlsym(library, "Linkage"));
    imports_ = static_cast<frame::ModuleImports*>(dlsym(library, "ImportTable"));
    if (handle_ == nullptr) return error = "exports no VxrResources", false;
#endif
    // A failure from here on leaves library_ set; the destructor or the next Open releases it.
    if (linkage_ == nullptr) return error = "exports no Linkage", false;
    if (imports_ == nullptr) return error = "exports no ImportTable", false;
    if (linkage_->gauges[0] == nullptr) return error = "Linkage lists no gauge header", false;
    if (imports_->panel_id != frame::kPanelServicesId) return error = "ImportTable does not ask for the panel services", false;
    return true;
}

void Module::Close() {
    // A default, moved-from or already closed Module has null here, so closing twice gives back
    // only one reference.
    if (library_ != nullptr) {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(library_));
#else
        dlclose(library_);
#endif
    }
    library_ = nullptr;
    handle_ = nullptr;
    linkage_ = nullptr;
    imports_ = nullptr;
}

#if defined(_WIN32)
namespace {
BOOL CALLBACK CollectRawData(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    // An integer id arrives as a small number in the pointer itself, so it must be ruled out
    // before name is read as a string.
    if (IS_INTRESOURCE(name)) return TRUE;  // only named ones
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr) {
        reinterpret_cast<std::vector<RawData>*>(param)->push_back({name, bytes, static_cast<std::uint32_t>(SizeofResource(module, found))});
    }
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<std::set<std::uint16_t>*>(param)->insert(language);
    return TRUE;
}
BOOL CALLBACK CollectNameLanguages(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    EnumResourceLanguagesA(module, type, name, CollectLanguage, param);
    return TRUE;
}
BOOL CALLBACK CollectTypeLanguages(HMODULE module, LPSTR type, LONG_PTR param) {
    EnumResourceNamesA(module, type, CollectNameLanguages, param);
    return TRUE;
}
}  // namespace
#endif

std::set<std::uint16_t> ResourceLanguages(HMODULE module) {
    std::set<std::uint16_t> out;
    if (module == nullptr) return out;
#if defined(_WIN32)
    // Three nested enumerations, types, then names, then languages, pass the address of the set
    // down as param; the set folds repeats into one entry.
    EnumResourceTypesA(module, CollectTypeLanguages, reinterpret_cast<LONG_PTR>(&out));
#else
    const auto* dir = reinterpret_cast<const vxr::NativeResourceDirectory*>(module);
    for (std::uint32_t k = 0; k < dir->count; ++k) out.insert(dir->entries[k].language);
#endif
    return out;
}

std::vector<RawData> RawDataResources(HMODULE module) {
    std::vector<RawData> out;
    if (module == nullptr) return out;
#if defined(_WIN32)
    EnumResourceNamesA(module, RT_RCDATA, CollectRawData, reinterpret_cast<LONG_PTR>(&out));
#else
    const auto* dir = reinterpret_cast<const vxr::NativeResourceDirectory*>(module);
    const auto rcdata = reinterpret_cast<std::uintptr_t>(RT_RCDATA);
    for (std::uint32_t k = 0; k < dir->count; ++k) {
        const vxr::NativeResource& res = dir->entries[k];
        // The bytes are not copied: the entry points into the module and is good only while that
        // stays loaded.
        if (res.type == rcdata && res.name != nullptr) out.push_back({res.name, res.bytes, res.size});
    }
#endif
    return out;
}

bool ModuleStillLoaded(const std::string& path) {
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    // RTLD_NOLOAD loads nothing, but for a resident library it returns a handle that counts as one
    // more reference. That reference is closed at once, or the check itself would keep the module
    // loaded.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) dlclose(library);
    return library != nullptr;
#endif
}

std::string ModuleFile(const std::string& directory, const std::string& name) {
#if defined(_WIN32)
    return directory + "/" + name + ".gau";
#else
    return directory + "/" + name + ".so";
#endif
}

}  // namespace host
