// The class factory: how COM makes a device (CoCreateInstance with
// CLSID_DirectSound or CLSID_DirectSound8) when this dll is the one
// registered or overridden. A device made so is uninitialized until its
// Initialize names the device.
#include "softdsound.h"

namespace softdsound {
namespace {

struct Factory final : IClassFactory {
    bool eight;  // makes devices that offer IDirectSound8

    explicit Factory(bool makes_eight) : eight(makes_eight) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return Refuse("IClassFactory::QueryInterface", E_INVALIDARG, "no address");
        *object = nullptr;
        if (!Same(iid, kIidUnknown) && !Same(iid, kIidClassFactory)) {
            return Refuse("IClassFactory::QueryInterface", E_NOINTERFACE, "a factory is IClassFactory alone");
        }
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The two factories are static; their references keep the dll loaded.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(1 + ++S().server_locks); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(1 + --S().server_locks); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return Refuse("IClassFactory::CreateInstance", E_INVALIDARG, "no address");
        *object = nullptr;
        if (outer != nullptr) {
            return Refuse("IClassFactory::CreateInstance", CLASS_E_NOAGGREGATION, "a device cannot be aggregated");
        }
        Device* d = MakeDevice(false, eight);
        const HRESULT hr = d->QueryInterface(iid, object);
        d->Release();  // the interface asked for holds it, or nothing does
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        S().server_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory(false);
Factory g_factory8(true);

}  // namespace
}  // namespace softdsound

using softdsound::S;

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    using namespace softdsound;
    if (object == nullptr) return Refuse("DllGetClassObject", E_INVALIDARG, "no address");
    *object = nullptr;
    Factory* factory = Same(clsid, kClsidDirectSound) ? &g_factory : Same(clsid, kClsidDirectSound8) ? &g_factory8 : nullptr;
    if (factory == nullptr) {
        return Refuse("DllGetClassObject", CLASS_E_CLASSNOTAVAILABLE, "neither CLSID_DirectSound nor CLSID_DirectSound8");
    }
    return factory->QueryInterface(iid, object);
}

// The dll may go while nothing of it is held: no device, buffer or factory.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    const auto& s = S();
    const bool held = !s.devices.empty() || !s.buffers.empty() || !s.primaries.empty() || s.server_locks > 0;
    return held ? S_FALSE : S_OK;
}
