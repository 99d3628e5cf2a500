// The trace of refusals: off unless VXR_DSOUND_TRACE is set when the first
// refusal comes (read once; off, a refusal costs one test of a flag); then
// one line a refusal on stderr, which is what a failing test's log needs to
// say why, without stepping through the device. Results by DirectSound's
// names (E_INVALIDARG is DSERR_INVALIDPARAM).
#include <cstdlib>

#include "softdsound.h"

namespace softdsound {
namespace {

const char* ResultName(HRESULT result) {
    switch (static_cast<std::uint32_t>(result)) {
        case 0x80004001u: return "DSERR_UNSUPPORTED";
        case 0x80004002u: return "E_NOINTERFACE";
        case 0x80004005u: return "DSERR_GENERIC";
        case 0x80070057u: return "DSERR_INVALIDPARAM";
        case 0x8007000Eu: return "DSERR_OUTOFMEMORY";
        case 0x80040110u: return "DSERR_NOAGGREGATION";
        case 0x80040111u: return "CLASS_E_CLASSNOTAVAILABLE";
        case 0x80040154u: return "REGDB_E_CLASSNOTREG";
        case 0x80070490u: return "E_PROP_ID_UNSUPPORTED";
        case 0x88781161u: return "DSERR_OBJECTNOTFOUND";
        case 0x8878000Au: return "DSERR_ALLOCATED";
        case 0x8878001Eu: return "DSERR_CONTROLUNAVAIL";
        case 0x88780032u: return "DSERR_INVALIDCALL";
        case 0x88780046u: return "DSERR_PRIOLEVELNEEDED";
        case 0x88780064u: return "DSERR_BADFORMAT";
        case 0x88780078u: return "DSERR_NODRIVER";
        case 0x88780082u: return "DSERR_ALREADYINITIALIZED";
        case 0x88780096u: return "DSERR_BUFFERLOST";
        case 0x887800AAu: return "DSERR_UNINITIALIZED";
        default: return "an error";
    }
}

}  // namespace

HRESULT Refuse(const char* call, HRESULT result, const char* why) {
    static const bool on = std::getenv("VXR_DSOUND_TRACE") != nullptr;
    if (on) {
        std::fprintf(stderr, "dsound: %s -> %s (0x%08X): %s\n", call, ResultName(result),
                     static_cast<unsigned>(result), why);
    }
    return result;
}

}  // namespace softdsound
