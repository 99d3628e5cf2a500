// A buffer's effects (IDirectSoundBuffer8::SetFX, GetObjectInPath). On win32
// each effect is the DMO its class names, made through COM and given the
// buffer's format, as Windows makes it, and handed back by GetObjectInPath;
// the mix does not run them (what is heard is the samples as written).
// Natively there is no COM: every effect class is one the device does not know.
#include "softdsound.h"

#if defined(_WIN32)
#include <mediaobj.h>
#endif

namespace softdsound {
namespace {

constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);  // REGDB_E_CLASSNOTREG
constexpr DWORD kMostEffects = 64;  // a bound for the chain: far more than any program sets
// What SetFX says of each effect asked for.
constexpr DWORD kEffectPresent = 0;   // DSFXR_PRESENT: made, but another one failed
constexpr DWORD kEffectSoftware = 2;  // DSFXR_LOCSOFTWARE: in place
constexpr DWORD kEffectUnknown = 5;   // DSFXR_UNKNOWN: its class is not there, or it refuses the format
// GUID_All_Objects: GetObjectInPath's "any effect".
constexpr GUID kAnyEffect = {0xAA114DE5, 0xC262, 0x4169, {0xA1, 0xC8, 0x23, 0xD6, 0x98, 0xCC, 0x73, 0xB5}};

#if defined(_WIN32)
constexpr GUID kMediaTypeAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kIidMediaObject = {0xD8AD0F58, 0x5494, 0x4102, {0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4}};
constexpr GUID kFormatWave = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// A DMO for effect `kind`, taking and giving the buffer's format.
HRESULT MakeEffect(const Buffer& b, const GUID& kind, IUnknown** made) {
    IMediaObject* dmo = nullptr;
    HRESULT hr = CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, kIidMediaObject, reinterpret_cast<void**>(&dmo));
    if (FAILED(hr)) return hr;
    Format format = b.format;
    DMO_MEDIA_TYPE type{};
    type.majortype = kMediaTypeAudio;
    if (format.wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        std::memcpy(&type.subtype, format.extension + 6, sizeof(GUID));  // after the valid bits and the mask
    } else {
        type.subtype = format.wave.wFormatTag == WAVE_FORMAT_PCM ? kSubtypePcm : kSubtypeFloat;
    }
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = format.wave.nBlockAlign;
    type.formattype = kFormatWave;
    type.cbFormat = format.Bytes();
    type.pbFormat = reinterpret_cast<BYTE*>(&format);
    hr = dmo->SetInputType(0, &type, 0);
    if (SUCCEEDED(hr)) hr = dmo->SetOutputType(0, &type, 0);
    if (FAILED(hr)) {
        dmo->Release();
        return hr;
    }
    *made = dmo;
    return S_OK;
}
#else
HRESULT MakeEffect(const Buffer&, const GUID&, IUnknown**) { return kClassNotRegistered; }
#endif

}  // namespace

Buffer::~Buffer() { DropEffects(); }

void Buffer::DropEffects() {
    for (const Effect& e : effects) e.object->Release();
    effects.clear();
}

// All or nothing: when one effect cannot be made the buffer is left with
// none, and the results say which failed.
HRESULT Buffer::SetFX(DWORD count, LPDSEFFECTDESC asked, LPDWORD results) {
    constexpr const char* kCall = "IDirectSoundBuffer8::SetFX";
    if ((caps & DSBCAPS_CTRLFX) == 0) return Refuse(kCall, DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLFX");
    if ((count == 0) != (asked == nullptr) || (count == 0 && results != nullptr)) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "the count, the effects and the results do not agree");
    }
    if (count > kMostEffects) return Refuse(kCall, DSERR_INVALIDPARAM, "more than 64 effects");
    if (locked || playing) return Refuse(kCall, DSERR_INVALIDCALL, "the buffer is locked or playing");
    DropEffects();
    HRESULT failed = DS_OK;
    std::vector<Effect> made;
    for (DWORD i = 0; i < count; ++i) {
        IUnknown* object = nullptr;
        const HRESULT hr = MakeEffect(*this, asked[i].guidDSFXClass, &object);
        if (SUCCEEDED(hr)) {
            made.push_back({asked[i].guidDSFXClass, object});
        } else if (failed == DS_OK) {
            failed = hr;
        }
        if (results != nullptr) results[i] = SUCCEEDED(hr) ? kEffectSoftware : kEffectUnknown;
    }
    if (failed == DS_OK) {
        effects = std::move(made);
        return DS_OK;
    }
    for (DWORD i = 0; results != nullptr && i < count; ++i) {
        if (results[i] == kEffectSoftware) results[i] = kEffectPresent;
    }
    for (const Effect& e : made) e.object->Release();
    return Refuse(kCall, failed, "an effect's class is not there, or it does not take the format");
}

HRESULT Buffer::GetObjectInPath(REFGUID kind, DWORD index, REFGUID iid, LPVOID* out) {
    constexpr const char* kCall = "IDirectSoundBuffer8::GetObjectInPath";
    if (out == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no address for the object");
    for (const Effect& e : effects) {
        if (!Same(kind, kAnyEffect) && !Same(kind, e.kind)) continue;
        if (index-- == 0) return e.object->QueryInterface(iid, out);
    }
    return Refuse(kCall, DSERR_OBJECTNOTFOUND, "no such effect on the buffer");
}

}  // namespace softdsound
