#pragma once

// The player's audio library: decoding with FFmpeg, a mixing thread with DSP hooks and end
// syncs, and output through a PulseAudio server, or SDL2 where none answers (or a no-sound or
// manual output). Its calls keep the names, arguments, results and failure values of the BASS
// 2.4 interface the player was written against, so the playback code reads like its design.
//
// Thread: a call may come from any thread, but BASS_Init, BASS_Free and BASS_GetDeviceInfo not
// while another call runs; the player makes them all from its GUI thread.
// No call waits for a file to be read: commands are handed to the mixing thread and are heard
// within one device period. SYNCPROC and DSPPROC callbacks run on library threads, never on
// the caller's. Callback-safe: a SYNCPROC may call any function here but BASS_Free (which then
// fails with BASS_ERROR_NOTAVAIL); a DSPPROC must only touch its buffer.

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using QWORD = uint64_t;
using BOOL = int;
using HSTREAM = DWORD;
using HSYNC = DWORD;
using HDSP = DWORD;

constexpr BOOL BASS_TRUE = 1;
constexpr BOOL BASS_FALSE = 0;

constexpr DWORD BASSVERSION = 0x204;

// Error codes (BASS_ErrorGetCode).
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_POSITION = 7;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_START = 9; // the output is gone (a lost device or sound server)
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_ILLTYPE = 19;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_CODEC = 44;
constexpr int BASS_ERROR_ENDED = 45;
constexpr int BASS_ERROR_UNKNOWN = -1;

// BASS_SetConfig options.
constexpr DWORD BASS_CONFIG_FLOATDSP = 9;

// BASS_StreamCreateFile flags.
constexpr DWORD BASS_UNICODE = 0x80000000;

// Positions.
constexpr DWORD BASS_POS_BYTE = 0;

// BASS_ChannelIsActive results.
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// Syncs.
constexpr DWORD BASS_SYNC_END = 2;
constexpr DWORD BASS_SYNC_MIXTIME = 0x40000000;
constexpr DWORD BASS_SYNC_ONETIME = 0x80000000;

// BASS_ChannelGetData lengths.
constexpr DWORD BASS_DATA_FFT1024 = 0x80000002;

// BASS_GetDeviceInfo flags.
constexpr DWORD BASS_DEVICE_ENABLED = 1;
constexpr DWORD BASS_DEVICE_DEFAULT = 2;
constexpr DWORD BASS_DEVICE_INIT = 4;

using SYNCPROC = void (*)(HSYNC handle, DWORD channel, DWORD data, void* user);
using DSPPROC = void (*)(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

struct BASS_CHANNELINFO {
    DWORD freq;  // the stream's own sample rate
    DWORD chans; // and channel count
};

struct BASS_DEVICEINFO {
    const char* name; // valid until the next BASS_GetDeviceInfo call
    const char* driver;
    DWORD flags;
};

DWORD BASS_GetVersion();
int BASS_ErrorGetCode();
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);

// device -1 is the system's default output, 0 the no-sound output (it keeps real time), and
// 1..n the outputs that BASS_GetDeviceInfo lists: the sound server's sinks when a server
// answers, else SDL's devices. GIP_AUDIO_OUTPUT in the environment chooses by hand: pulse,
// sdl, or none, which makes -1 open the no-sound output, for machines without a sound device.
// Each BASS_Init opens the output anew and each BASS_Free closes it. While the output is lost
// (BASS_ERROR_START), nothing plays and no end is heard until a Free and Init.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);
BOOL BASS_Free();
// BASS_OUTPUT_STARTED while the output plays, BASS_OUTPUT_LOST once it is gone, 0 before
// BASS_Init.
constexpr DWORD BASS_OUTPUT_STARTED = 1;
constexpr DWORD BASS_OUTPUT_LOST = 2;
DWORD BASS_IsStarted();
BOOL BASS_SetDevice(DWORD device);
DWORD BASS_GetDevice();
BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM BASS_FLAC_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM BASS_WMA_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM BASS_WEBM_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                                   DWORD track);
BOOL BASS_StreamFree(HSTREAM handle);

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC proc, void* user, int priority);
BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

// The output volume of the whole mix, applied after every source: low word left, high word
// right, 0..65535 each; further channels of a surround output take the quieter side. Read
// back exactly as written; heard within one device period. It starts at 65528 on each side.
// A stream of the whole file, its format told by its content, that plays through the output
// mix like any other but refuses DSPs and sample data (BASS_ERROR_NOTAVAIL): for a second
// player that shares the output and its volume, not the effects or the visualizer.
HSTREAM GipAudio_StreamCreatePlain(const void* file, DWORD flags);

DWORD GipAudio_GetOutputVolume();
void GipAudio_SetOutputVolume(DWORD volume);
