// The 3D face of a buffer: its parameters are kept and answered, and change
// nothing in the mix.
#include "softdsound.h"

namespace softdsound {

HRESULT Buffer3D::GetAllParameters(LPDS3DBUFFER all) {
    if (all == nullptr || all->dwSize < sizeof(DS3DBUFFER)) return Refuse("IDirectSound3DBuffer::GetAllParameters", DSERR_INVALIDPARAM, "no parameters record, or one too small");
    *all = params;
    return DS_OK;
}

HRESULT Buffer3D::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    if (inside == nullptr || outside == nullptr) return Refuse("IDirectSound3DBuffer::GetConeAngles", DSERR_INVALIDPARAM, "no address");
    *inside = params.dwInsideConeAngle;
    *outside = params.dwOutsideConeAngle;
    return DS_OK;
}

HRESULT Buffer3D::GetConeOrientation(LPD3DVECTOR out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetConeOrientation", DSERR_INVALIDPARAM, "no address");
    *out = params.vConeOrientation;
    return DS_OK;
}

HRESULT Buffer3D::GetConeOutsideVolume(LPLONG out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetConeOutsideVolume", DSERR_INVALIDPARAM, "no address");
    *out = params.lConeOutsideVolume;
    return DS_OK;
}

HRESULT Buffer3D::GetMaxDistance(LPD3DVALUE out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetMaxDistance", DSERR_INVALIDPARAM, "no address");
    *out = params.flMaxDistance;
    return DS_OK;
}

HRESULT Buffer3D::GetMinDistance(LPD3DVALUE out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetMinDistance", DSERR_INVALIDPARAM, "no address");
    *out = params.flMinDistance;
    return DS_OK;
}

HRESULT Buffer3D::GetMode(LPDWORD out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetMode", DSERR_INVALIDPARAM, "no address");
    *out = params.dwMode;
    return DS_OK;
}

HRESULT Buffer3D::GetPosition(LPD3DVECTOR out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetPosition", DSERR_INVALIDPARAM, "no address");
    *out = params.vPosition;
    return DS_OK;
}

HRESULT Buffer3D::GetVelocity(LPD3DVECTOR out) {
    if (out == nullptr) return Refuse("IDirectSound3DBuffer::GetVelocity", DSERR_INVALIDPARAM, "no address");
    *out = params.vVelocity;
    return DS_OK;
}

HRESULT Buffer3D::SetAllParameters(LPCDS3DBUFFER all, DWORD) {
    if (all == nullptr || all->dwSize < sizeof(DS3DBUFFER)) return Refuse("IDirectSound3DBuffer::SetAllParameters", DSERR_INVALIDPARAM, "no parameters record, or one too small");
    params = *all;
    params.dwSize = sizeof(DS3DBUFFER);
    return DS_OK;
}

HRESULT Buffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD) {
    if (inside > DS3D_MAXCONEANGLE || outside > DS3D_MAXCONEANGLE) return Refuse("IDirectSound3DBuffer::SetConeAngles", DSERR_INVALIDPARAM, "a cone angle above 360");
    params.dwInsideConeAngle = inside;
    params.dwOutsideConeAngle = outside;
    return DS_OK;
}

HRESULT Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vConeOrientation.x = x;
    params.vConeOrientation.y = y;
    params.vConeOrientation.z = z;
    return DS_OK;
}

HRESULT Buffer3D::SetConeOutsideVolume(LONG value, DWORD) {
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return Refuse("IDirectSound3DBuffer::SetConeOutsideVolume", DSERR_INVALIDPARAM, "the volume lies outside -10000 to 0");
    params.lConeOutsideVolume = value;
    return DS_OK;
}

HRESULT Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD) {
    params.flMaxDistance = distance;
    return DS_OK;
}

HRESULT Buffer3D::SetMinDistance(D3DVALUE distance, DWORD) {
    params.flMinDistance = distance;
    return DS_OK;
}

HRESULT Buffer3D::SetMode(DWORD mode, DWORD) {
    if (mode > DS3DMODE_DISABLE) return Refuse("IDirectSound3DBuffer::SetMode", DSERR_INVALIDPARAM, "a mode past DS3DMODE_DISABLE");
    params.dwMode = mode;
    return DS_OK;
}

HRESULT Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vPosition.x = x;
    params.vPosition.y = y;
    params.vPosition.z = z;
    return DS_OK;
}

HRESULT Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vVelocity.x = x;
    params.vVelocity.y = y;
    params.vVelocity.z = z;
    return DS_OK;
}

}  // namespace softdsound
