// Capture and full duplex, answered as Windows answers on a machine with no
// capture device: the enumeration lists none, DirectSoundCaptureCreate(8)
// and DirectSoundFullDuplexCreate fail with DSERR_NODRIVER, and the objects
// COM makes stay uninitialized (their Initialize finds no driver). Only the
// drop-in dll has these entry points: natively no program asks for them.
#include "softdsound.h"

namespace softdsound {
namespace {

constexpr GUID kIidCapture = {0xB0210781, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
constexpr GUID kIidFullDuplex = {0xEDCB4C7A, 0xDAAB, 0x4216, {0xA4, 0x2E, 0x6C, 0x50, 0x59, 0x6D, 0xDC, 0x1D}};

// No device: a capture id, a playback id or any other, as Windows words it.
HRESULT NoCaptureDevice(const char* call) { return Refuse(call, DSERR_NODRIVER, "there is no capture device"); }

// IDirectSoundCapture, made by COM; never initialized.
struct Capture final : SingleInterface<Capture, IDirectSoundCapture> {
    static constexpr const GUID& kIid = kIidCapture;
    static constexpr const char* kQueryCall = "IDirectSoundCapture::QueryInterface";
    static constexpr const char* kOtherInterface = "an interface a capture object does not have";

    HRESULT STDMETHODCALLTYPE CreateCaptureBuffer(LPCDSCBUFFERDESC, LPDIRECTSOUNDCAPTUREBUFFER* buffer,
                                                  LPUNKNOWN) override {
        if (buffer != nullptr) *buffer = nullptr;
        return Refuse("IDirectSoundCapture::CreateCaptureBuffer", DSERR_UNINITIALIZED, "the capture object is not initialized");
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCCAPS) override {
        return Refuse("IDirectSoundCapture::GetCaps", DSERR_UNINITIALIZED, "the capture object is not initialized");
    }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return NoCaptureDevice("IDirectSoundCapture::Initialize"); }
};

// IDirectSoundFullDuplex, made by COM; never initialized, so it hands out
// neither a device nor a capture object.
struct FullDuplex final : SingleInterface<FullDuplex, IDirectSoundFullDuplex> {
    static constexpr const GUID& kIid = kIidFullDuplex;
    static constexpr const char* kQueryCall = "IDirectSoundFullDuplex::QueryInterface";
    static constexpr const char* kOtherInterface = "an uninitialized full duplex object is IDirectSoundFullDuplex alone";

    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID, LPCGUID, LPCDSCBUFFERDESC, LPCDSBUFFERDESC, HWND, DWORD,
                                         LPLPDIRECTSOUNDCAPTUREBUFFER8 capture_buffer,
                                         LPLPDIRECTSOUNDBUFFER8 buffer) override {
        constexpr const char* kCall = "IDirectSoundFullDuplex::Initialize";
        if (capture_buffer == nullptr || buffer == nullptr) return Refuse(kCall, E_INVALIDARG, "no address for a buffer");
        *capture_buffer = nullptr;
        *buffer = nullptr;
        return NoCaptureDevice(kCall);
    }
};

}  // namespace

HRESULT MakeCapture(REFIID iid, void** object) { return Capture::Make(iid, object); }

HRESULT MakeFullDuplex(REFIID iid, void** object) { return FullDuplex::Make(iid, object); }

}  // namespace softdsound

using softdsound::NoCaptureDevice;
using softdsound::Refuse;

namespace {

HRESULT CreateCapture(const char* call, void** out, LPUNKNOWN outer) {
    if (out == nullptr) return Refuse(call, DSERR_INVALIDPARAM, "no address for the capture object");
    if (outer != nullptr) return Refuse(call, DSERR_NOAGGREGATION, "a capture object cannot be aggregated");
    *out = nullptr;
    return NoCaptureDevice(call);
}

}  // namespace

extern "C" HRESULT WINAPI DirectSoundCaptureCreate(LPCGUID, LPDIRECTSOUNDCAPTURE* capture, LPUNKNOWN outer) {
    return CreateCapture("DirectSoundCaptureCreate", reinterpret_cast<void**>(capture), outer);
}

extern "C" HRESULT WINAPI DirectSoundCaptureCreate8(LPCGUID, LPDIRECTSOUNDCAPTURE8* capture, LPUNKNOWN outer) {
    return CreateCapture("DirectSoundCaptureCreate8", reinterpret_cast<void**>(capture), outer);
}

// No capture device to list, not even the primary capture driver.
extern "C" HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID) {
    if (callback == nullptr) return Refuse("DirectSoundCaptureEnumerateA", DSERR_INVALIDPARAM, "no callback");
    return DS_OK;
}

extern "C" HRESULT WINAPI DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID) {
    if (callback == nullptr) return Refuse("DirectSoundCaptureEnumerateW", DSERR_INVALIDPARAM, "no callback");
    return DS_OK;
}

extern "C" HRESULT WINAPI DirectSoundFullDuplexCreate(LPCGUID, LPCGUID, LPCDSCBUFFERDESC, LPCDSBUFFERDESC, HWND, DWORD,
                                                      LPDIRECTSOUNDFULLDUPLEX* duplex,
                                                      LPDIRECTSOUNDCAPTUREBUFFER8* capture_buffer,
                                                      LPDIRECTSOUNDBUFFER8* buffer, LPUNKNOWN outer) {
    constexpr const char* kCall = "DirectSoundFullDuplexCreate";
    if (duplex == nullptr || capture_buffer == nullptr || buffer == nullptr) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "no address for the object or a buffer");
    }
    *duplex = nullptr;
    *capture_buffer = nullptr;
    *buffer = nullptr;
    if (outer != nullptr) return Refuse(kCall, DSERR_NOAGGREGATION, "a full duplex object cannot be aggregated");
    return NoCaptureDevice(kCall);
}
