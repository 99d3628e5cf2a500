// The 3D listener of a primary buffer: its values are kept and answered, and
// change nothing in the mix (which stays 2D). Deferred settings take effect
// at once: with nothing mixed in 3D there is nothing to hold back.
#include "softdsound.h"

namespace softdsound {
namespace {

// Keeps the listener's 3D settings in params and hands them back. Getters copy fields out, mostly
// through HandOut; setters store through Keep or KeepWhole, passing along the result of a range
// test where a factor has limits. Each setter leaves its last DWORD unnamed and unused, so a
// deferred setting is stored like an immediate one. InRange includes both ends and is false for
// NaN, since comparisons with NaN are false.
bool InRange(D3DVALUE v, D3DVALUE low, D3DVALUE high) { return v >= low && v <= high; }

}  // namespace

HRESULT Listener::GetAllParameters(LPDS3DLISTENER all) {
    // Checked first because the copy below replaces the whole record, its size field included.
    if (!IsWhole(all)) return Refuse("IDirectSound3DListener::GetAllParameters", DSERR_INVALIDPARAM, kNotWhole);
    *all = params;
    return DS_OK;
}

HRESULT Listener::GetDistanceFactor(LPD3DVALUE out) {
    return HandOut("IDirectSound3DListener::GetDistanceFactor", out, params.flDistanceFactor);
}

HRESULT Listener::GetDopplerFactor(LPD3DVALUE out) {
    return HandOut("IDirectSound3DListener::GetDopplerFactor", out, params.flDopplerFactor);
}

HRESULT Listener::GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) {
    return HandOut("IDirectSound3DListener::GetOrientation", front, params.vOrientFront, top, params.vOrientTop);
}

HRESULT Listener::GetPosition(LPD3DVECTOR out) {
    return HandOut("IDirectSound3DListener::GetPosition", out, params.vPosition);
}

HRESULT Listener::GetRolloffFactor(LPD3DVALUE out) {
    return HandOut("IDirectSound3DListener::GetRolloffFactor", out, params.flRolloffFactor);
}

HRESULT Listener::GetVelocity(LPD3DVECTOR out) {
    return HandOut("IDirectSound3DListener::GetVelocity", out, params.vVelocity);
}

HRESULT Listener::SetAllParameters(LPCDS3DLISTENER all, DWORD) {
    constexpr const char* kCall = "IDirectSound3DListener::SetAllParameters";
    if (!IsWhole(all)) return Refuse(kCall, DSERR_INVALIDPARAM, kNotWhole);
    // Written as !(x > 0), not x <= 0, so that NaN is refused too. All three factors are tested
    // before anything is stored, so one bad factor leaves params as it was; the vectors are not
    // tested.
    if (!(all->flDistanceFactor > 0) || !InRange(all->flRolloffFactor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR) ||
        !InRange(all->flDopplerFactor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR)) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "a factor out of its range");
    }
    return KeepWhole(params, *all);
}

HRESULT Listener::SetDistanceFactor(D3DVALUE factor, DWORD) {
    // There is no upper limit here: 0 and negative values fail the test, 0.001 and 5000 pass.
    return Keep(params.flDistanceFactor, factor, factor > 0, "IDirectSound3DListener::SetDistanceFactor",
                "a distance factor not above 0");
}

HRESULT Listener::SetDopplerFactor(D3DVALUE factor, DWORD) {
    // Both ends are allowed: 0 and 10 pass, 10.5 does not.
    return Keep(params.flDopplerFactor, factor, InRange(factor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR),
                "IDirectSound3DListener::SetDopplerFactor", "a Doppler factor outside 0 to 10");
}

HRESULT Listener::SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x, D3DVALUE top_y,
                                 D3DVALUE top_z, DWORD) {
    // Stored as given, neither normalized nor checked for a right angle: a front of (0, 0, 2)
    // reads back as (0, 0, 2).
    params.vOrientFront = {front_x, front_y, front_z};
    params.vOrientTop = {top_x, top_y, top_z};
    return DS_OK;
}

HRESULT Listener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) { return Keep(params.vPosition, {x, y, z}); }

HRESULT Listener::SetRolloffFactor(D3DVALUE factor, DWORD) {
    return Keep(params.flRolloffFactor, factor, InRange(factor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR),
                "IDirectSound3DListener::SetRolloffFactor", "a rolloff factor outside 0 to 10");
}

HRESULT Listener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) { return Keep(params.vVelocity, {x, y, z}); }

// Nothing is ever pending, so this can be called at any time and changes nothing.
HRESULT Listener::CommitDeferredSettings() { return DS_OK; }

}  // namespace softdsound
