// The trace of refusals: off unless VXR_DSOUND_TRACE is set when the first
// refusal comes; then one line a refusal on stderr, which is what a failing
// test's log needs to say why, without stepping through the device.
#include <cstdlib>

#include "softdsound.h"

namespace softdsound {
namespace {

const char* ResultName(HRESULT result) {
    switch (static_cast<std::uint32_t>(result)) {
        case 0x80004001u: return "E_NOTIMPL";
        case 0x80004002u: return "E_NOINTERFACE";
        case 0x80004005u: return "E_FAIL";
        case 0x80070057u: return "E_INVALIDARG";
        case 0x8007000Eu: return "E_OUTOFMEMORY";
        case 0x80040110u: return "CLASS_E_NOAGGREGATION";
        case 0x80040111u: return "CLASS_E_CLASSNOTAVAILABLE";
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
