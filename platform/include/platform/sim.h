// Control of the software platform layer, for tests and the bench: make any
// call fail, and (natively) watch the local heap. On win32 the faults reach
// the software device's dsound.dll only: the Windows calls are Wine's.
#pragma once

#include <cstdint>

#include "platform/abi.h"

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
VXR_SIM_API void FailCalls(Api api, std::uint32_t count = 1, std::uint32_t skip = 0);
// Forget every pending failure.
VXR_SIM_API void ClearFaults();
// Asked by the layer at the start of each call: true when this call must fail.
VXR_SIM_API bool ShouldFail(Api api);
// How many times `api` has been called since the last ClearFaults.
VXR_SIM_API std::uint32_t CallCount(Api api);

// Native only: on win32 the local heap and the active window are Windows' own.
#if !defined(_WIN32)
struct HeapStats {
    std::uint64_t allocations;  // successful LocalAlloc calls
    std::uint64_t frees;        // LocalFree calls on a live block
    std::int64_t live;          // blocks not yet freed
};
VXR_SIM_API HeapStats Heap();

// The window GetActiveWindow answers with (null by default).
VXR_SIM_API void SetActiveWindow(void* window);
#endif

}  // namespace sim
