// The 3D face of a buffer: its parameters are kept and answered, and change
// nothing in the mix.
#include "softdsound.h"

namespace softdsound {

HRESULT Buffer3D::GetAllParameters(LPDS3DBUFFER all) {
    // The check has to come first, because the assignment below writes a complete DS3DBUFFER,
    // dwSize included, into the caller's memory.
    if (!IsWhole(all)) return Refuse("IDirectSound3DBuffer::GetAllParameters", DSERR_INVALIDPARAM, kNotWhole);
    *all = params;
    return DS_OK;
}

HRESULT Buffer3D::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    return HandOut("IDirectSound3DBuffer::GetConeAngles", inside, params.dwInsideConeAngle, outside,
                   params.dwOutsideConeAngle);
}

HRESULT Buffer3D::GetConeOrientation(LPD3DVECTOR out) {
    return HandOut("IDirectSound3DBuffer::GetConeOrientation", out, params.vConeOrientation);
}

HRESULT Buffer3D::GetConeOutsideVolume(LPLONG out) {
    return HandOut("IDirectSound3DBuffer::GetConeOutsideVolume", out, params.lConeOutsideVolume);
}

HRESULT Buffer3D::GetMaxDistance(LPD3DVALUE out) {
    return HandOut("IDirectSound3DBuffer::GetMaxDistance", out, params.flMaxDistance);
}

HRESULT Buffer3D::GetMinDistance(LPD3DVALUE out) {
    return HandOut("IDirectSound3DBuffer::GetMinDistance", out, params.flMinDistance);
}

HRESULT Buffer3D::GetMode(LPDWORD out) { return HandOut("IDirectSound3DBuffer::GetMode", out, params.dwMode); }

HRESULT Buffer3D::GetPosition(LPD3DVECTOR out) { return HandOut("IDirectSound3DBuffer::GetPosition", out, params.vPosition); }

HRESULT Buffer3D::GetVelocity(LPD3DVECTOR out) { return HandOut("IDirectSound3DBuffer::GetVelocity", out, params.vVelocity); }

// The unnamed last argument is DirectSound's choice between immediate and deferred. It is ignored
// here and in the other setters, so a deferred change is kept at once and does not wait for
// CommitDeferredSettings.
HRESULT Buffer3D::SetAllParameters(LPCDS3DBUFFER all, DWORD) {
    if (!IsWhole(all)) return Refuse("IDirectSound3DBuffer::SetAllParameters", DSERR_INVALIDPARAM, kNotWhole);
    return KeepWhole(params, *all);
}

HRESULT Buffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD) {
    // Both angles are checked before either is stored, so a refused call leaves the old pair
    // whole. With 90 and 361, neither changes.
    if (inside > DS3D_MAXCONEANGLE || outside > DS3D_MAXCONEANGLE) return Refuse("IDirectSound3DBuffer::SetConeAngles", DSERR_INVALIDPARAM, "a cone angle above 360");
    params.dwInsideConeAngle = inside;
    params.dwOutsideConeAngle = outside;
    return DS_OK;
}

HRESULT Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    return Keep(params.vConeOrientation, {x, y, z});
}

HRESULT Buffer3D::SetConeOutsideVolume(LONG value, DWORD) {
    // The range test is passed to Keep together with the call's name and the reason for a refusal.
    // The unit is a hundredth of a decibel, so -10000 is -100 dB.
    return Keep(params.lConeOutsideVolume, value, value >= DSBVOLUME_MIN && value <= DSBVOLUME_MAX,
                "IDirectSound3DBuffer::SetConeOutsideVolume", "the volume lies outside -10000 to 0");
}

// No condition is passed here, so this method sets no limit of its own on the distance.
HRESULT Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD) { return Keep(params.flMaxDistance, distance); }

HRESULT Buffer3D::SetMinDistance(D3DVALUE distance, DWORD) { return Keep(params.flMinDistance, distance); }

HRESULT Buffer3D::SetMode(DWORD mode, DWORD) {
    // The mode is unsigned, so an upper bound is enough: normal, head relative and disabled are 0,
    // 1 and 2, and 3 is refused.
    return Keep(params.dwMode, mode, mode <= DS3DMODE_DISABLE, "IDirectSound3DBuffer::SetMode", "a mode past DS3DMODE_DISABLE");
}

HRESULT Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) { return Keep(params.vPosition, {x, y, z}); }

HRESULT Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) { return Keep(params.vVelocity, {x, y, z}); }

}  // namespace softdsound
