// Native declarations of DirectSound as the software device implements it:
// its interfaces with every method in its COM order (the device is
// also built as a win32 dsound.dll against the toolchain's dsound.h, with the
// same source), the descriptions and formats, constants and result codes.
// The software device behind them is platform/softdsound/, one file per object.
#pragma once

#include <cstdint>

// Included from winapi.h, which declares the basic Windows types first.

struct GUID {
    // The first three fields are integers and Data4 is plain bytes in printed order, so the
    // A521-0020AF0BE560 end of a printed GUID becomes A5, 21, 00, 20, AF, 0B, E5, 60. The fields
    // fill 16 bytes with no padding.
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
using REFCLSID = const GUID&;
using REFGUID = const GUID&;
using LPGUID = GUID*;
using LPCGUID = const GUID*;
using WCHAR = char16_t;  // Windows' wide characters are 16 bits
using LPCWSTR = const WCHAR*;
#define CALLBACK

// Compares contents, not addresses, so an id the caller holds in its own storage still matches.
// The sound interface ids below differ only in Data1 (279AFA83, 85, 86), so a mismatch among them
// is settled by the first test.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

#define S_OK ((HRESULT)0)
// This is a success code too: SUCCEEDED accepts it, while a comparison with S_OK does not.
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define DS_OK ((HRESULT)0)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
// These names are aliases, not new values, so a switch cannot have a case for both names of a
// pair.
#define DSERR_GENERIC E_FAIL
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_NOINTERFACE E_NOINTERFACE
#define DSERR_NOAGGREGATION CLASS_E_NOAGGREGATION
// DirectSound's own codes are 0x88780000 plus a decimal number: 10 gives 0x8878000A here, and 150
// gives 0x88780096 for a lost buffer.
#define DSERR_ALLOCATED ((HRESULT)0x8878000Au)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001Eu)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032u)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_BADFORMAT ((HRESULT)0x88780064u)
#define DSERR_ALREADYINITIALIZED ((HRESULT)0x88780082u)
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046u)
#define DSERR_NODRIVER ((HRESULT)0x88780078u)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096u)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AAu)
#define DSERR_OBJECTNOTFOUND ((HRESULT)0x88781161u)
// Both macros test only the sign, so HRESULT has to be a signed 32-bit type. There 0x80004005 is
// negative and counts as failure; in a wider type it would be positive and pass as success.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 3
// With this tag the real sample kind is in SubFormat of the longer structure, not in the tag
// itself.
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

// The published layout: 18 bytes, no padding.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec times nBlockAlign: 44100 Hz with 4-byte frames gives 176400.
    DWORD nAvgBytesPerSec;
    // Bytes in one frame across the channels: for PCM, 2 channels of 16 bits give 2 * 16 / 8 = 4.
    // Buffer offsets and lengths should fall on multiples of it, or the channels get out of step.
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the bytes that follow these 18, not the whole structure.
    WORD cbSize;
};
#pragma pack(pop)
// Without the packing, the DWORD members' 4-byte alignment would round the size up to 20 and shift
// whatever follows the structure.
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

// The format and 22 bytes more (cbSize 22): the container's valid bits, the
// speakers, and the sample kind as a subformat GUID.
#pragma pack(push, 1)
struct WAVEFORMATEXTENSIBLE {
    // Being the first member, it shares the structure's address, so an extensible format can be
    // passed wherever an LPWAVEFORMATEX is taken; the reader checks the tag and cbSize before
    // looking further.
    WAVEFORMATEX Format;
    // One WORD under three names; which one applies depends on the format. For PCM it is the valid
    // bits, for example 24 in a 32-bit container.
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    // One bit for each speaker position; front left and front right are 1 and 2, so stereo is 3.
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
// The sum is 18 for Format, 2 for the union, 4 for the mask and 16 for the GUID.
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

// These bits go into DSBUFFERDESC::dwFlags when a buffer is created and come back in
// DSBCAPS::dwFlags. In DirectSound the CTRL bits must be asked for at creation: a control that was
// not requested is refused later with DSERR_CONTROLUNAVAIL.
#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCHARDWARE 0x00000004u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_CTRLFX 0x00000200u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u
#define DSBCAPS_LOCDEFER 0x00040000u

// Status bits combine, so test them with a mask: a looping buffer that is playing reports 1 | 4 =
// 5, which is not equal to DSBSTATUS_PLAYING.
#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u
// Not the same value as DSBCAPS_LOCSOFTWARE, which is 8; the two sets of bits cannot be
// interchanged.
#define DSBSTATUS_LOCSOFTWARE 0x00000010u

// For Lock: the first flag makes it ignore the offset and start at the write cursor, the second
// makes it ignore the byte count and take the whole buffer.
#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u

// Bits for DSCAPS::dwFlags, which describe the device and not a single buffer.
#define DSCAPS_PRIMARYMONO 0x00000001u
#define DSCAPS_PRIMARYSTEREO 0x00000002u
#define DSCAPS_PRIMARY8BIT 0x00000004u
#define DSCAPS_PRIMARY16BIT 0x00000008u
#define DSCAPS_CONTINUOUSRATE 0x00000010u
#define DSCAPS_EMULDRIVER 0x00000020u
#define DSCAPS_SECONDARYMONO 0x00000100u
#define DSCAPS_SECONDARYSTEREO 0x00000200u
#define DSCAPS_SECONDARY8BIT 0x00000400u
#define DSCAPS_SECONDARY16BIT 0x00000800u

#define DS_CERTIFIED 0u
#define DS_UNCERTIFIED 1u

#define DSSPEAKER_STEREO 4u
#define DSSPEAKER_GEOMETRY_WIDE 0x14u
// The configuration takes the low byte and the geometry bits 16 to 23, so stereo with wide
// geometry is 0x00140004. The BYTE casts drop higher bits, which keeps one part from spilling into
// the other.
#define DSSPEAKER_COMBINED(config, geometry) (((DWORD)(BYTE)(config)) | (((DWORD)(BYTE)(geometry)) << 16))

#define DS3DMODE_NORMAL 0u
#define DS3DMODE_HEADRELATIVE 1u
#define DS3DMODE_DISABLE 2u
// Values of the apply argument in the 3D setters. Deferred changes wait until the listener's
// CommitDeferredSettings, so that several can take effect together.
#define DS3D_IMMEDIATE 0u
#define DS3D_DEFERRED 1u
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f
#define DS3D_DEFAULTCONEANGLE 360u
#define DS3D_MAXCONEANGLE 360u
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_MINROLLOFFFACTOR 0.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_MINDOPPLERFACTOR 0.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f

// Without this bit, playback stops by itself at the end of the buffer.
#define DSBPLAY_LOOPING 0x00000001u

// In DirectSound, setting the primary buffer's format takes at least the priority level; below it
// the call fails with DSERR_PRIOLEVELNEEDED.
#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2
#define DSSCL_EXCLUSIVE 3
#define DSSCL_WRITEPRIMARY 4

// Pan and volume are in hundredths of a decibel, so -10000 is 100 dB down. Pan quietens the
// opposite side: at -10000 the right channel is the one attenuated, and 0 is the centre.
#define DSBPAN_LEFT (-10000)
#define DSBPAN_RIGHT 10000
#define DSBVOLUME_MIN (-10000)
// Zero is the sound at its recorded level; the scale only attenuates. Half the amplitude is about
// -602.
#define DSBVOLUME_MAX 0
// Frequencies are in samples per second, sizes in bytes.
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 100000
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

// The 20-byte form of the description.
struct DSBUFFERDESC {
    // Set to sizeof before the call, since DirectSound tells versions of the structure apart by
    // it. Four DWORDs and a pointer make 16 + 4 = 20 with 32-bit pointers and 16 + 8 = 24 on
    // x86-64.
    DWORD dwSize;
    DWORD dwFlags;
    // In DirectSound a primary buffer is described with 0 here and a null lpwfxFormat; a secondary
    // buffer needs both.
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

// The caller sets dwSize before GetCaps, which fills in the rest. The 24 DWORDs make up the 96
// bytes, so adding or removing a member breaks the size that callers and device agree on.
struct DSCAPS {
    DWORD dwSize;  // 96
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
using LPDSCAPS = DSCAPS*;

// Five DWORDs, 20 bytes; as with DSCAPS, the caller sets dwSize first.
struct DSBCAPS {
    DWORD dwSize;  // 20
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
using LPDSBCAPS = DSBCAPS*;

using D3DVALUE = float;
using LPD3DVALUE = D3DVALUE*;
struct D3DVECTOR {
    D3DVALUE x, y, z;
};
using LPD3DVECTOR = D3DVECTOR*;

// The size is 4 for dwSize, 36 for three vectors, and 24 for the six remaining 4-byte members: 64
// in total.
struct DS3DBUFFER {
    DWORD dwSize;  // 64
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    // Cone angles are in whole degrees. At the default of 360 for both, every direction is inside
    // the cone and orientation has no effect.
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    // Extra attenuation beyond the outside cone, in the same hundredths of a decibel as a buffer's
    // volume.
    LONG lConeOutsideVolume;
    D3DVALUE flMinDistance;
    D3DVALUE flMaxDistance;
    DWORD dwMode;
};
using LPDS3DBUFFER = DS3DBUFFER*;
using LPCDS3DBUFFER = const DS3DBUFFER*;

// The size is 4 for dwSize, 48 for four vectors and 12 for three factors: 64, the same as
// DS3DBUFFER, so the size alone does not tell the two apart.
struct DS3DLISTENER {
    DWORD dwSize;  // 64
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    D3DVALUE flDistanceFactor;
    D3DVALUE flRolloffFactor;
    D3DVALUE flDopplerFactor;
};
using LPDS3DLISTENER = DS3DLISTENER*;
using LPCDS3DLISTENER = const DS3DLISTENER*;

using HANDLE = void*;
// Used as dwOffset, it asks for the event when the buffer stops. It cannot be mistaken for a real
// offset, as DSBSIZE_MAX is far below it.
#define DSBPN_OFFSETSTOP 0xFFFFFFFFu
struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};
using LPCDSBPOSITIONNOTIFY = const DSBPOSITIONNOTIFY*;

// The reserved members are pointer-sized, so the structure is 32 bytes with 32-bit pointers and 40
// with 64-bit ones; dwSize should come from sizeof.
struct DSEFFECTDESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidDSFXClass;
    std::uintptr_t dwReserved1;
    std::uintptr_t dwReserved2;
};
using LPDSEFFECTDESC = DSEFFECTDESC*;
using LPLONG = LONG*;

// Callers reach methods by their place in the virtual table, so the order of declarations is the
// binary interface here and in the interfaces derived from it. A virtual destructor would add
// entries and shift the later methods; objects end through Release instead.
struct IUnknown {
    // By COM's rules a successful call hands back a pointer with its own reference, which the
    // caller must Release.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

// Declared ahead because the two refer to each other: a buffer's Initialize takes the device, and
// the device creates buffers.
struct IDirectSound;
struct IDirectSoundBuffer;
using LPDIRECTSOUND = IDirectSound*;
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// After IUnknown's slots 0 to 2, GetCaps is slot 3 and Restore slot 20. A new method may only be
// added in a derived interface, as IDirectSoundBuffer8 does from slot 21.
struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) = 0;
    // Both are byte offsets. The stretch from the play cursor to the write cursor is already
    // committed to playback, so new data belongs at or after the write cursor.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
    // The length of a format varies with cbSize; in DirectSound a null format asks only for the
    // size needed, returned through written.
    virtual HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD bytes, LPDWORD written) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC desc) = 0;
    // The buffer is circular, so a range that passes the end comes back in two parts. Locking 500
    // bytes at offset 800 of a 1000-byte buffer gives 200 bytes in region1 and 300 in region2,
    // which begins at the buffer's start; without a wrap, region2 is null.
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1,
                                           LPVOID* region2, LPDWORD bytes2, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) = 0;
    // In DirectSound this applies to the primary buffer only; a secondary buffer keeps the format
    // it was created with.
    virtual HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPan(LONG pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Takes the pointers Lock returned, with the number of bytes actually written to each part.
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) = 0;
    // Brings back the memory of a lost buffer but not its contents, which the caller has to write
    // again.
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
};

// IDirectSoundBuffer and three methods more (a buffer of an IDirectSound8).
struct IDirectSoundBuffer8 : IDirectSoundBuffer {
    virtual HRESULT STDMETHODCALLTYPE SetFX(DWORD count, LPDSEFFECTDESC effects, LPDWORD results) = 0;
    virtual HRESULT STDMETHODCALLTYPE AcquireResources(DWORD flags, DWORD count, LPDWORD results) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, LPVOID* out) = 0;
};

struct IDirectSoundNotify : IUnknown {
    // In DirectSound the buffer must have been created with DSBCAPS_CTRLPOSITIONNOTIFY and be
    // stopped when the positions are set.
    virtual HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) = 0;
};

struct IKsPropertySet : IUnknown {
    // A property is named by its set's GUID together with an id within that set; returned receives
    // the number of bytes written to data.
    virtual HRESULT STDMETHODCALLTYPE Get(REFGUID set, ULONG id, LPVOID instance, ULONG instance_bytes, LPVOID data,
                                          ULONG data_bytes, ULONG* returned) = 0;
    virtual HRESULT STDMETHODCALLTYPE Set(REFGUID set, ULONG id, LPVOID instance, ULONG instance_bytes, LPVOID data,
                                          ULONG data_bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE QuerySupport(REFGUID set, ULONG id, ULONG* support) = 0;
};

struct IDirectSound3DListener : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DLISTENER all) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDistanceFactor(LPD3DVALUE factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDopplerFactor(LPD3DVALUE factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRolloffFactor(LPD3DVALUE factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR velocity) = 0;
    // Takes the whole structure in one call, with dwSize set by the caller; apply is
    // DS3D_IMMEDIATE or DS3D_DEFERRED, as in the setters below.
    virtual HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DLISTENER all, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z,
                                                     D3DVALUE top_x, D3DVALUE top_y, D3DVALUE top_z,
                                                     DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRolloffFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    // Applies the settings made with DS3D_DEFERRED, those of the 3D buffers as well as the
    // listener's.
    virtual HRESULT STDMETHODCALLTYPE CommitDeferredSettings() = 0;
};

// Asked of every buffer, released at once: only its presence matters to the
// sound code.
struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER all) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD inside, LPDWORD outside) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConeOrientation(LPD3DVECTOR orientation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxDistance(LPD3DVALUE distance) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMinDistance(LPD3DVALUE distance) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMode(LPDWORD mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR velocity) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER all, DWORD apply) = 0;
    // The inside angle may not be larger than the outside one; between the two the volume shifts
    // gradually towards the outside volume.
    virtual HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
};

struct IDirectSound : IUnknown {
    // DirectSound objects do not support aggregation, so outer is passed as null.
    virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                        LPUNKNOWN outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) = 0;
    // In DirectSound the duplicate shares the original's sample memory but has its own position,
    // volume and play state, so writing to one changes what both play.
    virtual HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                                           LPDIRECTSOUNDBUFFER* duplicate) = 0;
    // DirectSound expects this call after the device is created and before its buffers are played.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) = 0;
    // Needed for an object made through COM's class factory; DirectSoundCreate returns one already
    // initialized.
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) = 0;
};

// The same methods and one more; not derived from IDirectSound, as in
// Windows' own header.
struct IDirectSound8 : IUnknown {
    // Slots 3 to 10 match IDirectSound's, but with no inheritance between them the compiler will
    // not convert one pointer to the other. The buffer still comes back as the older interface;
    // QueryInterface leads to IDirectSoundBuffer8.
    virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                        LPUNKNOWN outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                                           LPDIRECTSOUNDBUFFER* duplicate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyCertification(LPDWORD certified) = 0;
};
using LPDIRECTSOUND8 = IDirectSound8*;

struct IClassFactory : IUnknown {
    // A factory that does not aggregate answers a non-null outer with CLASS_E_NOAGGREGATION.
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

using LPDSENUMCALLBACKA = BOOL(CALLBACK*)(LPGUID device, LPCSTR description, LPCSTR module, LPVOID context);
using LPDSENUMCALLBACKW = BOOL(CALLBACK*)(LPGUID device, LPCWSTR description, LPCWSTR module, LPVOID context);

// {279AFA83-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE,
                                         {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {279AFA86-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE,
                                                 {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
// {279AFA85-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE,
                                               {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

extern "C" {
// A null device means the default one. On success the caller owns a reference to the object and
// must Release it.
VXR_PLATFORM_API HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer);
VXR_PLATFORM_API HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* sound, LPUNKNOWN outer);
// The callback runs once for each device until it returns FALSE; the default device is announced
// with a null GUID.
VXR_PLATFORM_API HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
VXR_PLATFORM_API HRESULT WINAPI DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
// COM's way in: the class factory of CLSID_DirectSound and CLSID_DirectSound8.
VXR_PLATFORM_API HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object);
// Answers S_OK for yes and S_FALSE for no. Both pass SUCCEEDED, so the result has to be compared
// with S_OK.
VXR_PLATFORM_API HRESULT WINAPI DllCanUnloadNow();
}
