// Wave resources: a RIFF/WAVE image stored in the module as RCDATA, walked
// in place for its format block, its samples and their length. Nothing is
// copied; the results point into the loaded module image.
#pragma once

#include "platform/winapi.h"

// Looks up the RCDATA resource `name` in `module` and walks it. 1 when the
// module holds such a resource, 0 when it does not; whether a format and
// samples were found shows in the outputs alone. Any output may be null.
int WaveResourceGet(HMODULE module, const char* name, const WAVEFORMATEX** format, const BYTE** samples,
                    DWORD* sampleBytes);

// Walks an image of `imageBytes` bytes for the requested outputs (null ones
// are not wanted). 1 when every requested result was found. Nothing at or
// beyond the smaller of the resource's end and the RIFF end is read.
int WaveImageParse(const void* image, DWORD imageBytes, const WAVEFORMATEX** format, const BYTE** samples,
                   DWORD* sampleBytes);
