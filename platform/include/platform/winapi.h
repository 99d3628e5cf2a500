// The one header through which module code sees Windows and DirectSound.
//
// On the win32 target it is the toolchain's own windows.h and dsound.h. On
// Linux it declares our own small versions of just the names the modules use,
// implemented by the software layer in platform/native (libvxrplatform), which
// can also be told to fail any call (see platform/sim.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/abi.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#else  // native

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using SIZE_T = std::size_t;
using HRESULT = std::int32_t;
using LPVOID = void*;
using LPCVOID = const void*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;

#define TRUE 1
#define FALSE 0

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
using HLOCAL = void*;
struct HWND__;
using HWND = HWND__*;

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

extern "C" {
// Module resources. On Linux an HMODULE is the address of the module's
// NativeResourceDirectory (platform/resources.h): the stand-in for a PE
// resource section, which the loader hands to whoever loads the module.
VXR_PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
VXR_PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
VXR_PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL data);
VXR_PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// Local heap.
VXR_PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
VXR_PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL block);

// Windows.
VXR_PLATFORM_API HWND WINAPI GetActiveWindow();
}

#include "platform/native_dsound.h"

#endif  // native
