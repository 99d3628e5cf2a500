// The device property set (CLSID_DirectSoundPrivate, DSPROPSETID_DirectSoundDevice):
// how a program lists the devices with their details, or finds one by its
// wave device name. It knows the one playback device; every property is
// read-only. Only the drop-in dll has it.
#include "softdsound.h"

#include <dsconf.h>

namespace softdsound {
namespace {

constexpr GUID kDeviceSet = {0x84624F82, 0x25EC, 0x11D1, {0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr ULONG kSupportGet = 1;  // KSPROPERTY_SUPPORT_GET
constexpr char kNoModule[] = "";
constexpr wchar_t kNoModuleWide[] = L"";

// Whether `id` names the device: its own id, a default playback id, or none.
bool IsTheDevice(const GUID& id) {
    return Same(id, GUID{}) || Same(id, kDefaultPlayback) || Same(id, kDefaultVoicePlayback) || Same(id, kDeviceId);
}

void Describe(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA* d) {
    std::memset(d, 0, sizeof *d);
    d->DeviceId = kDeviceId;
    std::snprintf(d->DescriptionA, sizeof d->DescriptionA, "%s", kDescription);
    std::wcsncpy(d->DescriptionW, kDescriptionWide, std::size(d->DescriptionW) - 1);
    d->Type = DIRECTSOUNDDEVICE_TYPE_EMULATED;  // software, no driver under it
    d->DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
}

template <typename Data>
void DescribeNamed(Data* d, decltype(Data::Description) description, decltype(Data::Module) module) {
    d->Type = DIRECTSOUNDDEVICE_TYPE_EMULATED;
    d->DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
    d->DeviceId = kDeviceId;
    d->Description = description;
    d->Module = module;
    d->Interface = module;
    d->WaveDeviceId = 0;
}

void DescribeA(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA* d) {
    DescribeNamed(d, const_cast<LPSTR>(kDescription), const_cast<LPSTR>(kNoModule));
}

void DescribeW(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA* d) {
    DescribeNamed(d, const_cast<LPWSTR>(kDescriptionWide), const_cast<LPWSTR>(kNoModuleWide));
}

struct DeviceProperties final : SingleInterface<DeviceProperties, IKsPropertySet> {
    static constexpr const GUID& kIid = kIidPropertySet;
    static constexpr const char* kQueryCall = "device IKsPropertySet::QueryInterface";
    static constexpr const char* kOtherInterface = "the device property set is IKsPropertySet alone";

    HRESULT STDMETHODCALLTYPE Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG bytes, ULONG* returned) override {
        constexpr const char* kCall = "device IKsPropertySet::Get";
        if (!Same(set, kDeviceSet)) return Refuse(kCall, kPropertyUnsupported, "a property set other than the device's");
        if (data == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no data");
        const ULONG needed = Needed(id);
        if (needed == 0) return Refuse(kCall, kPropertyUnsupported, "no such device property");
        if (bytes < needed) return Refuse(kCall, DSERR_INVALIDPARAM, "the data is too small for the property");
        const HRESULT hr = Answer(id, data);
        if (SUCCEEDED(hr) && returned != nullptr) *returned = needed;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override {
        return Refuse("device IKsPropertySet::Set", kPropertyUnsupported, "the device properties are read-only");
    }

    HRESULT STDMETHODCALLTYPE QuerySupport(REFGUID set, ULONG id, ULONG* support) override {
        constexpr const char* kCall = "device IKsPropertySet::QuerySupport";
        if (support == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no address");
        if (!Same(set, kDeviceSet) || Needed(id) == 0) return Refuse(kCall, kPropertyUnsupported, "no such device property");
        *support = kSupportGet;
        return DS_OK;
    }

    // The bytes a property's data takes; 0 for no such property.
    static ULONG Needed(ULONG id) {
        switch (id) {
            case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA);
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W: return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W_DATA);
            default: return 0;
        }
    }

    static HRESULT Answer(ULONG id, void* data) {
        constexpr const char* kCall = "device IKsPropertySet::Get";
        switch (id) {
            case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A_DATA*>(data);
                if (d->DeviceName == nullptr || d->DataFlow != DIRECTSOUNDDEVICE_DATAFLOW_RENDER ||
                    std::strcmp(d->DeviceName, kDescription) != 0) {
                    return Refuse(kCall, DSERR_INVALIDPARAM, "no playback device of that name");
                }
                d->DeviceId = kDeviceId;
                return DS_OK;
            }
            case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W_DATA*>(data);
                if (d->DeviceName == nullptr || d->DataFlow != DIRECTSOUNDDEVICE_DATAFLOW_RENDER ||
                    std::wcscmp(d->DeviceName, kDescriptionWide) != 0) {
                    return Refuse(kCall, DSERR_INVALIDPARAM, "no playback device of that name");
                }
                d->DeviceId = kDeviceId;
                return DS_OK;
            }
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA*>(data);
                if (!IsTheDevice(d->DeviceId)) return Refuse(kCall, DSERR_INVALIDPARAM, "the id names no device");
                Describe(d);
                return DS_OK;
            }
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA*>(data);
                if (!IsTheDevice(d->DeviceId)) return Refuse(kCall, DSERR_INVALIDPARAM, "the id names no device");
                DescribeA(d);
                return DS_OK;
            }
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA*>(data);
                if (!IsTheDevice(d->DeviceId)) return Refuse(kCall, DSERR_INVALIDPARAM, "the id names no device");
                DescribeW(d);
                return DS_OK;
            }
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1_DATA*>(data);
                if (d->Callback == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no callback");
                DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA one;
                Describe(&one);
                d->Callback(&one, d->Context);
                return DS_OK;
            }
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A: {
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA*>(data);
                if (d->Callback == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no callback");
                DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA one{};
                DescribeA(&one);
                d->Callback(&one, d->Context);
                return DS_OK;
            }
            default: {  // DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W, the last Needed() knows
                auto* d = static_cast<DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W_DATA*>(data);
                if (d->Callback == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no callback");
                DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA one{};
                DescribeW(&one);
                d->Callback(&one, d->Context);
                return DS_OK;
            }
        }
    }
};

}  // namespace

HRESULT MakeDeviceProperties(REFIID iid, void** object) { return DeviceProperties::Make(iid, object); }

}  // namespace softdsound
