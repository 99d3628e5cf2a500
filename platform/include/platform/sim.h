// Control of the native platform layer, for tests and the bench: make any
// call fail, and watch the local heap. Native target only.
#pragma once

#include <cstdint>

namespace sim {

// Every layer call that can be made to fail.
enum class Api : int {
    FindResourceA,
    LoadResource,
    LockResource,
    SizeofResource,
    LocalAlloc,
    GetActiveWindow,
    DirectSoundCreate,
    SetCooperativeLevel,
    CreateSoundBuffer,
    DuplicateSoundBuffer,
    QueryInterface,
    GetStatus,
    Play,
    Stop,
    SetCurrentPosition,
    Lock,
    Unlock,
    Restore,
    SetPan,
    SetVolume,
    SetFrequency,
    kCount
};

// Fail `count` calls of `api`, after letting `skip` calls through.
// A count of kAlways fails every call from then on.
constexpr std::uint32_t kAlways = 0xFFFFFFFFu;
__attribute__((visibility("default"))) void FailCalls(Api api, std::uint32_t count = 1, std::uint32_t skip = 0);
// Forget every pending failure.
__attribute__((visibility("default"))) void ClearFaults();
// Asked by the layer at the start of each call: true when this call must fail.
__attribute__((visibility("default"))) bool ShouldFail(Api api);
// How many times `api` has been called since the last ClearFaults.
__attribute__((visibility("default"))) std::uint32_t CallCount(Api api);

struct HeapStats {
    std::uint64_t allocations;  // successful LocalAlloc calls
    std::uint64_t frees;        // LocalFree calls on a live block
    std::int64_t live;          // blocks not yet freed
};
__attribute__((visibility("default"))) HeapStats Heap();

// The window GetActiveWindow answers with (null by default).
__attribute__((visibility("default"))) void SetActiveWindow(void* window);

}  // namespace sim
