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
// Named arrays rather than temporaries, because the A and W descriptions hand out their addresses,
// which have to stay good after the call.
constexpr char kNoModule[] = "";
constexpr wchar_t kNoModuleWide[] = L"";

// Whether `id` names the device: its own id, a default playback id, or none.
bool IsTheDevice(const GUID& id) {
    // The default capture ids are not among these, so Description refuses them.
    return Same(id, GUID{}) || Same(id, kDefaultPlayback) || Same(id, kDefaultVoicePlayback) || Same(id, kDeviceId);
}

// This record holds its texts inside itself, so they are copied. The id the caller asked with is
// wiped along with the rest and replaced by the device's own.
void Describe(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA* d) {
    std::memset(d, 0, sizeof *d);
    d->DeviceId = kDeviceId;
    std::snprintf(d->DescriptionA, sizeof d->DescriptionA, "%s", kDescription);
    // One character short of the array: wcsncpy does not end a text it has to cut, and the zero
    // left by memset then does.
    std::wcsncpy(d->DescriptionW, kDescriptionWide, std::size(d->DescriptionW) - 1);
    d->Type = DIRECTSOUNDDEVICE_TYPE_EMULATED;  // software, no driver under it
    d->DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
}

// Fills the A and W records, which differ in the type of their texts; decltype takes that type
// from the record. They hold pointers, not copies.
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

// The casts are there because the record's fields are not const. The texts are the device's own
// constants, so a caller may neither write to them nor free them.
void Describe(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA* d) {
    DescribeNamed(d, const_cast<LPSTR>(kDescription), const_cast<LPSTR>(kNoModule));
}

void Describe(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA* d) {
    DescribeNamed(d, const_cast<LPWSTR>(kDescriptionWide), const_cast<LPWSTR>(kNoModuleWide));
}

// Shared by the helpers below, since whatever they refuse is an answer of Get.
constexpr const char* kGetCall = "device IKsPropertySet::Get";

// The whole name must match, case included. These overloads and those of Describe have to stand
// before the templates that call them: their argument types do not lead the compiler to this
// namespace, so a later overload would not be found.
bool IsTheName(const char* name) { return std::strcmp(name, kDescription) == 0; }
bool IsTheName(const wchar_t* name) { return std::wcscmp(name, kDescriptionWide) == 0; }

// The device's id, when `data` asks for playback by the device's name.
template <class Data>
HRESULT Mapping(void* data) {
    // The record carries question and answer: flow and name are read, and DeviceId is written only
    // on a match. The null test comes first because the comparison reads the name.
    auto* d = static_cast<Data*>(data);
    if (d->DeviceName == nullptr || d->DataFlow != DIRECTSOUNDDEVICE_DATAFLOW_RENDER || !IsTheName(d->DeviceName)) {
        return Refuse(kGetCall, DSERR_INVALIDPARAM, "no playback device of that name");
    }
    d->DeviceId = kDeviceId;
    return DS_OK;
}

// The device described, when the id in `data` names it.
template <class Data>
HRESULT Description(void* data) {
    auto* d = static_cast<Data*>(data);
    // The id has to be checked before Describe overwrites it. A caller asking with
    // kDefaultPlayback finds kDeviceId in the record afterwards.
    if (!IsTheDevice(d->DeviceId)) return Refuse(kGetCall, DSERR_INVALIDPARAM, "the id names no device");
    Describe(d);
    return DS_OK;
}

// The one device, described to the callback in `data`.
template <class Data, class Described>
HRESULT Enumeration(void* data) {
    // `Data` is the caller's record with the callback and its context; `Described` is the record
    // the callback receives.
    auto* d = static_cast<Data*>(data);
    if (d->Callback == nullptr) return Refuse(kGetCall, DSERR_INVALIDPARAM, "no callback");
    Described one{};
    Describe(&one);
    // `one` lives on the stack, so the callback must copy what it wants to keep of the record. Its
    // return value does not matter, as there is no second device to go on to.
    d->Callback(&one, d->Context);
    return DS_OK;
}

// Counting, QueryInterface and deletion come from SingleInterface, which reads the three constants
// below by name. The object itself holds no state of its own.
struct DeviceProperties final : SingleInterface<DeviceProperties, IKsPropertySet> {
    static constexpr const GUID& kIid = kIidPropertySet;
    static constexpr const char* kQueryCall = "device IKsPropertySet::QueryInterface";
    static constexpr const char* kOtherInterface = "the device property set is IKsPropertySet alone";

    // The checks run in a needed order: Answer casts `data` to the property's record, so the id
    // must be known and the size sufficient by then. The unnamed instance data is ignored.
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG bytes, ULONG* returned) override {
        if (!Same(set, kDeviceSet)) return Refuse(kGetCall, kPropertyUnsupported, "a property set other than the device's");
        if (data == nullptr) return Refuse(kGetCall, DSERR_INVALIDPARAM, "no data");
        const ULONG needed = Needed(id);
        if (needed == 0) return Refuse(kGetCall, kPropertyUnsupported, "no such device property");
        if (bytes < needed) return Refuse(kGetCall, DSERR_INVALIDPARAM, "the data is too small for the property");
        const HRESULT hr = Answer(id, data);
        // The property's own size, even when the caller gave more room; after a refusal `returned`
        // is left untouched.
        if (SUCCEEDED(hr) && returned != nullptr) *returned = needed;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override {
        return Refuse("device IKsPropertySet::Set", kPropertyUnsupported, "the device properties are read-only");
    }

    HRESULT STDMETHODCALLTYPE QuerySupport(REFGUID set, ULONG id, ULONG* support) override {
        constexpr const char* kCall = "device IKsPropertySet::QuerySupport";
        if (support == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no address");
        // Needed doubles as the list of known properties, so this and Get agree on which ids
        // exist.
        if (!Same(set, kDeviceSet) || Needed(id) == 0) return Refuse(kCall, kPropertyUnsupported, "no such device property");
        *support = kSupportGet;
        return DS_OK;
    }

    // The bytes a property's data takes; 0 for no such property.
    static ULONG Needed(ULONG id) {
        // A new property needs a case here and one in Answer. With this one alone, Answer's
        // default would treat its data as an ENUMERATE_W record.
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

    // Call only with an id for which Needed gives a size, and with data at least that large;
    // nothing is checked again here.
    static HRESULT Answer(ULONG id, void* data) {
        switch (id) {
            case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A: return Mapping<DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A_DATA>(data);
            case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W: return Mapping<DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W_DATA>(data);
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1: return Description<DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA>(data);
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A: return Description<DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA>(data);
            case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W: return Description<DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA>(data);
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1:
                return Enumeration<DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1_DATA, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA>(data);
            case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A:
                return Enumeration<DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA>(data);
            default:  // DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W, the last Needed() knows
                return Enumeration<DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W_DATA, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA>(data);
        }
    }
};

}  // namespace

// If `iid` is refused, the release inside Make deletes the new object, so nothing is left for the
// caller to free.
HRESULT MakeDeviceProperties(REFIID iid, void** object) { return DeviceProperties::Make(iid, object); }

}  // namespace softdsound
