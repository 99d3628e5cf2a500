// Native declarations of the DirectSound names the sound code uses.
#pragma once
