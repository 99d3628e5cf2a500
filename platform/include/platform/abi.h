// How functions cross a module boundary: the calling conventions and the
// export macros, spelled once for every target. No compiler keyword is
// redefined here; code says GAUGE_CALL, WINAPI or STDMETHODCALLTYPE.
#pragma once

#if defined(_WIN32)

// The panel system's convention, for every routine it calls and every
// service it offers. WINAPI and STDMETHODCALLTYPE, Windows' own for its calls
// and COM methods, are the toolchain's (windows.h): __stdcall as well.
#define GAUGE_CALL __stdcall

// A module's .def file decides what it exports.
#define VXR_EXPORT

// The software sound device's test controls live in its dsound.dll, which
// exports them by name; the test programs import them.
#if defined(VXR_BUILDING_DSOUND)
#define VXR_SIM_API __declspec(dllexport)
#else
#define VXR_SIM_API __declspec(dllimport)
#endif

#else  // native: one convention on x86-64 Linux

#define GAUGE_CALL
#define WINAPI
#define STDMETHODCALLTYPE

// The records a module exports, and the platform layer's calls and controls
// (libvxrplatform is built with hidden visibility).
#define VXR_EXPORT __attribute__((visibility("default")))
#define VXR_PLATFORM_API __attribute__((visibility("default")))
#define VXR_SIM_API __attribute__((visibility("default")))

#endif
