// The 3D listener of a primary buffer: its values are kept and answered, and
// change nothing in the mix (which stays 2D). Deferred settings take effect
// at once: with nothing mixed in 3D there is nothing to hold back.
#include "softdsound.h"

namespace softdsound {
namespace {

bool InRange(D3DVALUE v, D3DVALUE low, D3DVALUE high) { return v >= low && v <= high; }

}  // namespace

HRESULT Listener::GetAllParameters(LPDS3DLISTENER all) {
    if (all == nullptr || all->dwSize < sizeof(DS3DLISTENER)) {
        return Refuse("IDirectSound3DListener::GetAllParameters", DSERR_INVALIDPARAM, "no parameters record, or one too small");
    }
    *all = params;
    return DS_OK;
}

HRESULT Listener::GetDistanceFactor(LPD3DVALUE out) {
    if (out == nullptr) return Refuse("IDirectSound3DListener::GetDistanceFactor", DSERR_INVALIDPARAM, "no address");
    *out = params.flDistanceFactor;
    return DS_OK;
}

HRESULT Listener::GetDopplerFactor(LPD3DVALUE out) {
    if (out == nullptr) return Refuse("IDirectSound3DListener::GetDopplerFactor", DSERR_INVALIDPARAM, "no address");
    *out = params.flDopplerFactor;
    return DS_OK;
}

HRESULT Listener::GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) {
    if (front == nullptr || top == nullptr) return Refuse("IDirectSound3DListener::GetOrientation", DSERR_INVALIDPARAM, "no address");
    *front = params.vOrientFront;
    *top = params.vOrientTop;
    return DS_OK;
}

HRESULT Listener::GetPosition(LPD3DVECTOR out) {
    if (out == nullptr) return Refuse("IDirectSound3DListener::GetPosition", DSERR_INVALIDPARAM, "no address");
    *out = params.vPosition;
    return DS_OK;
}

HRESULT Listener::GetRolloffFactor(LPD3DVALUE out) {
    if (out == nullptr) return Refuse("IDirectSound3DListener::GetRolloffFactor", DSERR_INVALIDPARAM, "no address");
    *out = params.flRolloffFactor;
    return DS_OK;
}

HRESULT Listener::GetVelocity(LPD3DVECTOR out) {
    if (out == nullptr) return Refuse("IDirectSound3DListener::GetVelocity", DSERR_INVALIDPARAM, "no address");
    *out = params.vVelocity;
    return DS_OK;
}

HRESULT Listener::SetAllParameters(LPCDS3DLISTENER all, DWORD) {
    constexpr const char* kCall = "IDirectSound3DListener::SetAllParameters";
    if (all == nullptr || all->dwSize < sizeof(DS3DLISTENER)) return Refuse(kCall, DSERR_INVALIDPARAM, "no parameters record, or one too small");
    if (!(all->flDistanceFactor > 0) || !InRange(all->flRolloffFactor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR) ||
        !InRange(all->flDopplerFactor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR)) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "a factor out of its range");
    }
    params = *all;
    params.dwSize = sizeof(DS3DLISTENER);
    return DS_OK;
}

HRESULT Listener::SetDistanceFactor(D3DVALUE factor, DWORD) {
    if (!(factor > 0)) return Refuse("IDirectSound3DListener::SetDistanceFactor", DSERR_INVALIDPARAM, "a distance factor not above 0");
    params.flDistanceFactor = factor;
    return DS_OK;
}

HRESULT Listener::SetDopplerFactor(D3DVALUE factor, DWORD) {
    if (!InRange(factor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR)) {
        return Refuse("IDirectSound3DListener::SetDopplerFactor", DSERR_INVALIDPARAM, "a Doppler factor outside 0 to 10");
    }
    params.flDopplerFactor = factor;
    return DS_OK;
}

HRESULT Listener::SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x, D3DVALUE top_y,
                                 D3DVALUE top_z, DWORD) {
    params.vOrientFront = {front_x, front_y, front_z};
    params.vOrientTop = {top_x, top_y, top_z};
    return DS_OK;
}

HRESULT Listener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vPosition = {x, y, z};
    return DS_OK;
}

HRESULT Listener::SetRolloffFactor(D3DVALUE factor, DWORD) {
    if (!InRange(factor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR)) {
        return Refuse("IDirectSound3DListener::SetRolloffFactor", DSERR_INVALIDPARAM, "a rolloff factor outside 0 to 10");
    }
    params.flRolloffFactor = factor;
    return DS_OK;
}

HRESULT Listener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vVelocity = {x, y, z};
    return DS_OK;
}

HRESULT Listener::CommitDeferredSettings() { return DS_OK; }

}  // namespace softdsound
