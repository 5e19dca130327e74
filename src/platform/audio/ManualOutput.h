#pragma once

// The manual output, for tests: the library is initialised without a device, and the caller
// renders the mix itself, deterministically, on its own thread.

#include "Bass.h"

// Initialises the library like BASS_Init, with an output of the given rate and channel count.
BOOL GipAudio_InitManual(DWORD freq, DWORD channels);

// Mixes and renders frames × channels interleaved floats, the output volume applied.
// Returns FALSE when the library is not initialised with the manual output.
BOOL GipAudio_RenderManual(float* buffer, DWORD frames);
