// Position notifications of a buffer (IDirectSoundNotify): the events set
// are signalled as the play passes their offsets, and the DSBPN_OFFSETSTOP
// ones when it stops, by Stop or at the end. The device has no thread of its
// own: offsets are passed when its clock moves, which on the system's clock
// is when the buffer is next asked or told something. Natively there are no
// kernel events; nothing can wait on one.
#include "softdsound.h"

namespace softdsound {

HRESULT Notify::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY given) {
    constexpr const char* kCall = "IDirectSoundNotify::SetNotificationPositions";
    if (count != 0 && given == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no positions");
    // At most one a byte and the stop one: any more repeat an offset.
    if (count > owner->bytes + 1) return Refuse(kCall, DSERR_INVALIDPARAM, "more positions than the buffer has bytes");
    if (owner->playing) return Refuse(kCall, DSERR_INVALIDCALL, "the buffer is playing");
    for (DWORD i = 0; i < count; ++i) {
        if (given[i].dwOffset != static_cast<DWORD>(DSBPN_OFFSETSTOP) && given[i].dwOffset >= owner->bytes) {
            return Refuse(kCall, DSERR_INVALIDPARAM, "an offset past the end");
        }
    }
    positions.assign(given, given + count);
    return DS_OK;
}

void Buffer::Signal(double from, double to, bool stopped) const {
    for (const DSBPOSITIONNOTIFY& n : notify.positions) {
        const bool stop = n.dwOffset == static_cast<DWORD>(DSBPN_OFFSETSTOP);
        if (stop ? stopped : (n.dwOffset >= from && n.dwOffset < to)) {
#if defined(_WIN32)
            SetEvent(n.hEventNotify);
#endif
        }
    }
}

}  // namespace softdsound
