// Native stand-ins for the KERNEL32 and USER32 calls of the modules:
// resources from a NativeResourceDirectory, the local heap, the active window.
// Each asks the fault hook (faults.cpp) first.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/resources.h"
#include "platform/sim.h"
#include "platform/winapi.h"

namespace sim {
namespace {

// Running totals that LocalAlloc and LocalFree keep. The live count equals allocations minus
// frees, so a caller that frees everything brings it back to where it started.
HeapStats g_heap{};
HWND g_active_window = nullptr;

}  // namespace

HeapStats Heap() { return g_heap; }

void SetActiveWindow(void* window) { g_active_window = static_cast<HWND>(window); }

}  // namespace sim

namespace {

// A module handle is here the address of a resource directory. The magic number is checked before
// any entry is read, and null or a mismatch gives null.
const vxr::NativeResourceDirectory* Directory(HMODULE module) {
    auto* dir = reinterpret_cast<const vxr::NativeResourceDirectory*>(module);
    if (dir == nullptr || dir->magic != vxr::kResourceMagic) return nullptr;
    return dir;
}

// Resource names compare without regard to case, as on Windows.
bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts matter because toupper is undefined for negative char values other than EOF.
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    }
    // The loop stops at the end of the shorter name, so the names are equal only if both ended:
    // "AB" against "ABC" compares the terminator with 'C' and fails.
    return *a == *b;
}

bool Matches(const vxr::NativeResource& r, LPCSTR name) {
    // A numeric id travels in the pointer value itself, so this test must come before anything
    // reads the name as a string.
    if (IS_INTRESOURCE(name)) return r.name == nullptr && r.id == reinterpret_cast<std::uintptr_t>(name);
    return r.name != nullptr && SameName(r.name, name);
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (sim::ShouldFail(sim::Api::FindResourceA)) return nullptr;
    const vxr::NativeResourceDirectory* dir = Directory(module);
    if (dir == nullptr || name == nullptr || !IS_INTRESOURCE(type)) return nullptr;
    for (std::uint32_t i = 0; i < dir->count; ++i) {
        const vxr::NativeResource& r = dir->entries[i];
        if (r.type == reinterpret_cast<std::uintptr_t>(type) && Matches(r, name)) {
            // The handle is the address of the directory entry, which LoadResource and
            // SizeofResource cast back. Nothing is allocated, and the first match in table order
            // wins.
            return reinterpret_cast<HRSRC>(const_cast<vxr::NativeResource*>(&r));
        }
    }
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    // The hook is asked before the null test, so a call with a null handle is counted too.
    if (sim::ShouldFail(sim::Api::LoadResource) || resource == nullptr) return nullptr;
    auto* r = reinterpret_cast<const vxr::NativeResource*>(resource);
    return const_cast<unsigned char*>(r->bytes);
}

LPVOID WINAPI LockResource(HGLOBAL data) {
    if (sim::ShouldFail(sim::Api::LockResource)) return nullptr;
    // LoadResource already returned the address of the bytes, so locking passes it through.
    return data;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    if (sim::ShouldFail(sim::Api::SizeofResource) || resource == nullptr) return 0;
    return reinterpret_cast<const vxr::NativeResource*>(resource)->size;
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    if (sim::ShouldFail(sim::Api::LocalAlloc)) return nullptr;
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // takes one byte.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    if ((flags & LMEM_ZEROINIT) != 0) std::memset(block, 0, bytes);
    // Counted only once the block exists; injected and real failures leave the totals alone.
    ++sim::g_heap.allocations;
    ++sim::g_heap.live;
    return block;
}

// Like Windows: null on success, the block back on failure.
HLOCAL WINAPI LocalFree(HLOCAL block) {
    // Freeing null succeeds and must not touch the totals, or the live count would drift below the
    // real one.
    if (block == nullptr) return nullptr;
    std::free(block);
    ++sim::g_heap.frees;
    --sim::g_heap.live;
    return nullptr;
}

HWND WINAPI GetActiveWindow() {
    if (sim::ShouldFail(sim::Api::GetActiveWindow)) return nullptr;
    return sim::g_active_window;
}

}  // extern "C"
