// The library's calls: they find the one initialised instance, forward to it, and keep each
// thread's last error code.

#include "AudioLibrary.h"
#include "Bass.h"
#include "ManualOutput.h"
#include "PulseDevices.h"
#include "platform/os/FileNameBytes.h"

#include <SDL.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// BASS_GetVersion puts this below BASSVERSION: (0x204 << 16) | 0x0011 gives 0x02040011.
constexpr DWORD LibraryRevision = 0x0011; // 2.4.0.17

// Per thread, so one thread's call never changes the code another thread reads back; every entry
// point stores it, success included, through fail or withLibrary.
thread_local int t_error = BASS_OK;
// Null before BASS_Init or GipAudio_InitManual and after BASS_Free; each call loads it once and
// works on that instance.
std::atomic<AudioLibrary*> g_library{nullptr};
// Only stored and read back by BASS_SetConfig and BASS_GetConfig, always as 0 or 1.
std::atomic<DWORD> g_floatDsp{0};
// 0 for the no-sound and manual outputs; BASS_Init stores at least 1 for any other route, so
// device -1 reports as 1.
DWORD g_device = 0; // device number of the initialised instance

// Which way the sound goes: a sound server when one answers, else SDL; GIP_AUDIO_OUTPUT
// (pulse, sdl or none) chooses by hand.
enum class Route { Pulse, Sdl, None };

// An unset variable gives an empty name, which, like any unknown word, matches none of the three
// and falls through to probing: the sound server's sinks are read, and SDL is chosen only when
// that read fails and the server is not found hung.
Route chosenRoute() {
    const char* wanted = std::getenv("GIP_AUDIO_OUTPUT");
    const std::string name = wanted ? wanted : "";
    if (name == "none")
        return Route::None;
    if (name == "sdl")
        return Route::Sdl;
    if (name == "pulse")
        return Route::Pulse;
    // The sinks are thrown away; only whether the server answered decides the route.
    std::vector<PulseSink> sinks;
    if (ReadPulseSinks(sinks))
        return Route::Pulse;
    // SDL would try the same frozen server through its own PulseAudio driver, with no deadline.
    return PulseServerHung() ? Route::None : Route::Sdl;
}

// One output device as BASS_GetDeviceInfo tells it.
struct Device {
    std::string name; // what a person reads
    std::string id;   // what the output opens it by
    bool isDefault = false;
};

// Built anew on each call and indexed from 0, while callers number devices from 1; Route::None
// gives an empty list.
std::vector<Device> listDevices(Route route) {
    std::vector<Device> devices;
    if (route == Route::Pulse) {
        std::vector<PulseSink> sinks;
        // A failed read leaves the list empty, so every device above 0 then fails as out of range.
        if (ReadPulseSinks(sinks))
            for (const PulseSink& sink : sinks)
                devices.push_back({sink.description, sink.name, sink.isDefault});
        return devices;
    }
    if (route != Route::Sdl)
        return devices;
    // SDL counts its users of the subsystem, so this leaves an open output as it is.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without SDL audio the list stays empty.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return devices;
    std::string defaultName;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    // defaultName stays empty when SDL cannot tell its default, and SDL's string is freed once
    // copied.
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        defaultName = name;
        SDL_free(name);
    }
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* device = SDL_GetAudioDeviceName(i, 0);
        const std::string text = device ? device : "";
        // An SDL device is opened by the same text that is shown, so name and id are equal.
        devices.push_back({text, text, text == defaultName});
    }
    // Balances the SDL_InitSubSystem above.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return devices;
}

// Kept between calls because BASS_DEVICEINFO hands out pointers into it; they stay valid until the
// list is rebuilt at the next walk.
std::vector<Device> g_devices; // what BASS_GetDeviceInfo last reported
std::string g_driverName;

// Stores the thread's error code and returns the value, so each exit is one line; with BASS_OK it
// marks a success.
template <class Result> Result fail(int error, Result value) {
    t_error = error;
    return value;
}

// Runs a call on the initialised library, or fails with BASS_ERROR_INIT.
template <class Result, class Call> Result withLibrary(Result failure, Call&& call) {
    AudioLibrary* library = g_library.load();
    if (!library)
        return fail(BASS_ERROR_INIT, failure);
    int error = BASS_OK;
    Result result = call(*library, error);
    t_error = error;
    return result;
}

// The file name's bytes. A UTF-16 name may carry bytes that were not UTF-8 as lone
// surrogates (FileNameBytes.h); they become those bytes again.
std::string pathBytes(const void* file, DWORD flags) {
    // A null file gives an empty path, which createStream reports as BASS_ERROR_FILEOPEN.
    if (!file)
        return {};
    // Without BASS_UNICODE the name is a null-terminated byte string taken as it is.
    if (!(flags & BASS_UNICODE))
        return static_cast<const char*>(file);
    const std::u16string_view wide(static_cast<const char16_t*>(file));
    // The buffer allows three bytes per UTF-16 unit and is cut to the count Encode returns; a
    // 4-unit name reserves 12 bytes.
    std::string bytes(wide.size() * 3, '\0');
    bytes.resize(FileNameBytes::Encode(wide, bytes.data()));
    return bytes;
}

// Only whole files by name are taken: a memory stream, an offset or a length fails with
// BASS_ERROR_NOTAVAIL before the library is checked, so that code comes even with no library.
HSTREAM createStream(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                     Decoder::Container container, int track, bool plain = false) {
    if (mem || offset != 0 || length != 0)
        return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
    const std::string path = pathBytes(file, flags);
    if (path.empty())
        return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
    return withLibrary(HSTREAM(0), [&](AudioLibrary& library, int& error) {
        return library.CreateStream(path, container, track, plain, error);
    });
}

// When Start fails, the unique_ptr still owns the instance and deletes it; g_device is written
// before the instance is published.
bool startLibrary(std::unique_ptr<AudioLibrary> library, DWORD device) {
    if (!library->Start())
        return false;
    g_device = device;
    g_library.store(library.release());
    return true;
}

} // namespace

DWORD BASS_GetVersion() {
    return (BASSVERSION << 16) | LibraryRevision;
}

int BASS_ErrorGetCode() {
    return t_error;
}

// Only BASS_CONFIG_FLOATDSP is known; any nonzero value is kept as 1.
BOOL BASS_SetConfig(DWORD option, DWORD value) {
    if (option != BASS_CONFIG_FLOATDSP)
        return fail(BASS_ERROR_ILLTYPE, BASS_FALSE);
    g_floatDsp.store(value ? 1 : 0);
    return fail(BASS_OK, BASS_TRUE);
}

// The failure value DWORD(-1) is 0xFFFFFFFF.
DWORD BASS_GetConfig(DWORD option) {
    if (option != BASS_CONFIG_FLOATDSP)
        return fail(BASS_ERROR_ILLTYPE, DWORD(-1));
    return fail(BASS_OK, g_floatDsp.load());
}

BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info) {
    if (!info)
        return fail(BASS_ERROR_ILLPARAM, BASS_FALSE);
    // Marked in use when the instance was stored with device 0: the no-sound output, and the
    // manual one too.
    if (device == 0) {
        info->name = "No sound";
        info->driver = "";
        info->flags = BASS_DEVICE_ENABLED | (g_library.load() && g_device == 0 ? BASS_DEVICE_INIT : 0);
        return fail(BASS_OK, BASS_TRUE);
    }
    // The list is asked of the system once per walk through it, at device 1.
    if (device == 1 || g_devices.empty()) {
        const Route route = chosenRoute();
        g_devices = listDevices(route);
        g_driverName = route == Route::Pulse ? "pulse" : route == Route::Sdl ? "sdl" : "";
    }
    // device is unsigned and 0 is answered above, so device - 1 cannot wrap.
    if (device > g_devices.size())
        return fail(BASS_ERROR_DEVICE, BASS_FALSE);
    const Device& entry = g_devices[device - 1];
    info->name = entry.name.c_str();
    info->driver = g_driverName.c_str();
    info->flags = BASS_DEVICE_ENABLED | (entry.isDefault ? BASS_DEVICE_DEFAULT : 0) |
                  (g_library.load() && g_device == device ? BASS_DEVICE_INIT : 0);
    return fail(BASS_OK, BASS_TRUE);
}

// The flags, window and clsid are ignored.
BOOL BASS_Init(int device, DWORD freq, DWORD, void*, const void*) {
    if (g_library.load())
        return fail(BASS_ERROR_ALREADY, BASS_FALSE);
    if (device < -1)
        return fail(BASS_ERROR_DEVICE, BASS_FALSE);
    // freq 0 asks for 44100; the instance then takes whatever format the opened output reports.
    const int rate = freq ? int(freq) : 44100;
    // Device 0 skips probing; -1 follows chosenRoute and opens that route's default with an empty
    // id.
    const Route route = device == 0 ? Route::None : chosenRoute();
    std::string id;
    if (device > 0) {
        // Lists anew rather than using g_devices, so Init needs no earlier BASS_GetDeviceInfo.
        const std::vector<Device> devices = listDevices(route);
        if (size_t(device) > devices.size())
            return fail(BASS_ERROR_DEVICE, BASS_FALSE);
        id = devices[size_t(device) - 1].id;
    }
    std::unique_ptr<Output> output;
    switch (route) {
    case Route::None:
        output = OpenNoSoundOutput(rate);
        break;
    case Route::Pulse:
        output = OpenPulseOutput(id, rate);
        break;
    case Route::Sdl:
        output = OpenSdlOutput(id, rate);
        break;
    }
    // A failed SDL open reports BASS_ERROR_DRIVER, a Pulse or no-sound one BASS_ERROR_DEVICE.
    if (!output)
        return fail(route == Route::Sdl ? BASS_ERROR_DRIVER : BASS_ERROR_DEVICE, BASS_FALSE);
    const OutputFormat format = output->Format();
    // For -1, std::max stores 1; a no-sound output stores 0 even when -1 reached it through
    // GIP_AUDIO_OUTPUT=none.
    if (!startLibrary(std::make_unique<AudioLibrary>(std::move(output), format),
                      route == Route::None ? 0 : DWORD(std::max(device, 1))))
        return fail(BASS_ERROR_DEVICE, BASS_FALSE);
    return fail(BASS_OK, BASS_TRUE);
}

// An instance with no device: the caller pulls the mix with GipAudio_RenderManual; 1 to 8
// channels, matching MaxOutputChannels.
BOOL GipAudio_InitManual(DWORD freq, DWORD channels) {
    if (g_library.load())
        return fail(BASS_ERROR_ALREADY, BASS_FALSE);
    if (freq == 0 || channels == 0 || channels > 8)
        return fail(BASS_ERROR_ILLPARAM, BASS_FALSE);
    startLibrary(std::make_unique<AudioLibrary>(nullptr, OutputFormat{int(freq), int(channels)}), 0);
    return fail(BASS_OK, BASS_TRUE);
}

BOOL GipAudio_RenderManual(float* buffer, DWORD frames) {
    AudioLibrary* library = g_library.load();
    // BASS_ERROR_INIT also when the instance drives a device or the buffer is null.
    if (!library || !library->IsManual() || !buffer)
        return fail(BASS_ERROR_INIT, BASS_FALSE);
    library->RenderManual(buffer, int(frames));
    return fail(BASS_OK, BASS_TRUE);
}

// Unpublished before deletion so later calls find no library; a SYNCPROC calling it gets
// BASS_ERROR_NOTAVAIL and the instance stays.
BOOL BASS_Free() {
    AudioLibrary* library = g_library.load();
    if (!library)
        return fail(BASS_ERROR_INIT, BASS_FALSE);
    if (library->IsSyncThread())
        return fail(BASS_ERROR_NOTAVAIL, BASS_FALSE);
    g_library.store(nullptr);
    delete library;
    return fail(BASS_OK, BASS_TRUE);
}

DWORD BASS_IsStarted() {
    AudioLibrary* library = g_library.load();
    if (!library)
        return fail(BASS_ERROR_INIT, DWORD(0));
    return fail(BASS_OK, library->IsOutputLost() ? BASS_OUTPUT_LOST : BASS_OUTPUT_STARTED);
}

// Only the initialised device can be selected; any other number, or no library, is
// BASS_ERROR_INIT.
BOOL BASS_SetDevice(DWORD device) {
    if (!g_library.load() || device != g_device)
        return fail(BASS_ERROR_INIT, BASS_FALSE);
    return fail(BASS_OK, BASS_TRUE);
}

DWORD BASS_GetDevice() {
    if (!g_library.load())
        return fail(BASS_ERROR_INIT, DWORD(-1));
    return fail(BASS_OK, g_device);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    return createStream(mem, file, offset, length, flags, Decoder::Container::Any, 0);
}

HSTREAM BASS_FLAC_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    return createStream(mem, file, offset, length, flags, Decoder::Container::Flac, 0);
}

HSTREAM BASS_WMA_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    return createStream(mem, file, offset, length, flags, Decoder::Container::Asf, 0);
}

HSTREAM BASS_WEBM_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                                   DWORD track) {
    return createStream(mem, file, offset, length, flags, Decoder::Container::Webm, int(track));
}

BOOL BASS_StreamFree(HSTREAM handle) {
    return withLibrary(BASS_FALSE, [&](AudioLibrary& l, int& e) { return BOOL(l.FreeStream(handle, e)); });
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    return withLibrary(BASS_FALSE,
                       [&](AudioLibrary& l, int& e) { return BOOL(l.Play(handle, restart != 0, e)); });
}

BOOL BASS_ChannelPause(DWORD handle) {
    return withLibrary(BASS_FALSE, [&](AudioLibrary& l, int& e) { return BOOL(l.Pause(handle, e)); });
}

BOOL BASS_ChannelStop(DWORD handle) {
    return withLibrary(BASS_FALSE, [&](AudioLibrary& l, int& e) { return BOOL(l.Stop(handle, e)); });
}

// The failure value is BASS_ACTIVE_STOPPED, 0, so a bad handle reads as stopped; only
// BASS_ErrorGetCode tells them apart.
DWORD BASS_ChannelIsActive(DWORD handle) {
    return withLibrary(BASS_ACTIVE_STOPPED, [&](AudioLibrary& l, int& e) { return l.IsActive(handle, e); });
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
    // A null info is refused before the library is looked for.
    if (!info)
        return fail(BASS_ERROR_ILLPARAM, BASS_FALSE);
    return withLibrary(BASS_FALSE,
                       [&](AudioLibrary& l, int& e) { return BOOL(l.GetInfo(handle, *info, e)); });
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    // Only byte positions are known; the library's -1 converts to the same QWORD(-1) failure
    // value.
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    return withLibrary(QWORD(-1), [&](AudioLibrary& l, int& e) { return QWORD(l.LengthBytes(handle, e)); });
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    return withLibrary(QWORD(-1), [&](AudioLibrary& l, int& e) { return QWORD(l.PositionBytes(handle, e)); });
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL, BASS_FALSE);
    return withLibrary(BASS_FALSE, [&](AudioLibrary& l, int& e) {
        return BOOL(l.SetPositionBytes(handle, int64_t(pos), e));
    });
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    return withLibrary(-1.0,
                       [&](AudioLibrary& l, int& e) { return l.BytesToSeconds(handle, int64_t(pos), e); });
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
    return withLibrary(QWORD(-1),
                       [&](AudioLibrary& l, int& e) { return QWORD(l.SecondsToBytes(handle, pos, e)); });
}

// The sync's QWORD parameter is ignored.
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC proc, void* user) {
    return withLibrary(HSYNC(0),
                       [&](AudioLibrary& l, int& e) { return l.SetSync(handle, type, proc, user, e); });
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
    return withLibrary(BASS_FALSE,
                       [&](AudioLibrary& l, int& e) { return BOOL(l.RemoveSync(handle, sync, e)); });
}

HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC proc, void* user, int priority) {
    return withLibrary(HDSP(0),
                       [&](AudioLibrary& l, int& e) { return l.SetDsp(handle, proc, user, priority, e); });
}

BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) {
    return withLibrary(BASS_FALSE,
                       [&](AudioLibrary& l, int& e) { return BOOL(l.RemoveDsp(handle, dsp, e)); });
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    return withLibrary(DWORD(-1),
                       [&](AudioLibrary& l, int& e) { return l.GetData(handle, buffer, length, e); });
}

HSTREAM GipAudio_StreamCreatePlain(const void* file, DWORD flags) {
    return createStream(BASS_FALSE, file, 0, 0, flags, Decoder::Container::Any, 0, true);
}

DWORD GipAudio_GetOutputVolume() {
    return g_outputVolume.load();
}

void GipAudio_SetOutputVolume(DWORD volume) {
    // exchange makes writing the same value a no-op, so queued audio is not mixed again for
    // nothing; with no library the value still holds for the next instance.
    if (g_outputVolume.exchange(volume) == volume)
        return;
    if (AudioLibrary* library = g_library.load())
        library->VolumeChanged();
}
