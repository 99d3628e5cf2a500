// Lists Wine's audio devices once in the test prefix, alone and before any
// test plays through Wine's own DirectSound. Wine gives a device its GUID the
// first time a process of the prefix lists it, and keeps one GUID per device
// name in the registry: two processes listing at once on a fresh prefix each
// make one, and the one whose GUID is not kept has no device for as long as
// it runs (AUDCLNT_E_DEVICE_INVALIDATED). After this run every test reads
// the kept GUID.
#include <cstdio>

#include "platform/winapi.h"

int main() {
    IDirectSound* device = nullptr;
    const HRESULT made = DirectSoundCreate(nullptr, &device, nullptr);
    if (FAILED(made)) {
        std::fprintf(stderr, "Wine's DirectSound has no device in this prefix: 0x%08lX\n",
                     static_cast<unsigned long>(made));
        return 1;
    }
    device->Release();
    return 0;
}
