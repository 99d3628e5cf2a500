// The class factory: how COM makes a device (CoCreateInstance with
// CLSID_DirectSound or CLSID_DirectSound8), and on win32 a capture or full
// duplex object or the device property set, when this dll is the one registered or overridden. An
// object made so is uninitialized until its Initialize names the device.
#include "softdsound.h"

namespace softdsound {
namespace {

#if defined(_WIN32)
constexpr GUID kClsidCapture = {0xB0210780, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
constexpr GUID kClsidCapture8 = {0xE4BCAC13, 0x7F99, 0x4908, {0x9A, 0x8E, 0x74, 0xE3, 0xBF, 0x24, 0xB6, 0xE1}};
constexpr GUID kClsidFullDuplex = {0xFEA4300C, 0x7959, 0x4147, {0xB2, 0x6A, 0x23, 0x77, 0xB9, 0xE7, 0xA9, 0x1D}};
constexpr GUID kClsidPrivate = {0x11AB3EC0, 0x25EC, 0x11D1, {0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
#endif

enum class Makes { Device, Device8, Capture, FullDuplex, DeviceProperties };

struct Factory final : IClassFactory {
    Makes makes;

    explicit Factory(Makes what) : makes(what) {}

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
#if defined(_WIN32)
        if (makes == Makes::Capture) return MakeCapture(iid, object);
        if (makes == Makes::FullDuplex) return MakeFullDuplex(iid, object);
        if (makes == Makes::DeviceProperties) return MakeDeviceProperties(iid, object);
#endif
        Device* d = MakeDevice(false, makes == Makes::Device8);
        const HRESULT hr = d->QueryInterface(iid, object);
        d->Release();  // the interface asked for holds it, or nothing does
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        S().server_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory(Makes::Device);
Factory g_factory8(Makes::Device8);
#if defined(_WIN32)
Factory g_capture_factory(Makes::Capture);
Factory g_duplex_factory(Makes::FullDuplex);
Factory g_private_factory(Makes::DeviceProperties);
#endif

Factory* FactoryOf(REFCLSID clsid) {
    if (Same(clsid, kClsidDirectSound)) return &g_factory;
    if (Same(clsid, kClsidDirectSound8)) return &g_factory8;
#if defined(_WIN32)
    if (Same(clsid, kClsidCapture) || Same(clsid, kClsidCapture8)) return &g_capture_factory;
    if (Same(clsid, kClsidFullDuplex)) return &g_duplex_factory;
    if (Same(clsid, kClsidPrivate)) return &g_private_factory;
#endif
    return nullptr;
}

}  // namespace
}  // namespace softdsound

using softdsound::S;

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    using namespace softdsound;
    if (object == nullptr) return Refuse("DllGetClassObject", E_INVALIDARG, "no address");
    *object = nullptr;
    Factory* factory = FactoryOf(clsid);
    if (factory == nullptr) return Refuse("DllGetClassObject", CLASS_E_CLASSNOTAVAILABLE, "a class this dll does not make");
    return factory->QueryInterface(iid, object);
}

// The dll may go while nothing of it is held: no object it made, no factory.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    const auto& s = S();
    const bool held = !s.devices.empty() || !s.buffers.empty() || !s.primaries.empty() || s.com_objects > 0 ||
                      s.server_locks > 0;
    return held ? S_FALSE : S_OK;
}
