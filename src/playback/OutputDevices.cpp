/*
 * Lists the audio library's output devices by name, and frees, reopens or checks its output.
 * Device numbers start at 1 and end at the first number with no device info.
 */
#include "OutputDevices.h"

#include "platform/audio/Bass.h"

namespace {
// Whole: sinks often differ only at the end of long descriptions ("... (HDMI 2)", "(HDMI 3)").
QString deviceName(const char* name) {
    return QString::fromUtf8(name ? name : "");
}
} // namespace

QStringList GetWaveOutDeviceNames() {
    QStringList names;
    BASS_DEVICEINFO info{};
    // Device 1 is stored at index 0, so the name at index i is device i + 1.
    for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device)
        names.append(deviceName(info.name));
    return names;
}

QString GetFirstWaveOutDeviceName() {
    QString first;
    BASS_DEVICEINFO info{};
    for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device) {
        // The default device is taken wherever it stands; failing that, device 1's name is
        // returned.
        if (info.flags & BASS_DEVICE_DEFAULT)
            return deviceName(info.name);
        if (device == 1)
            first = deviceName(info.name);
    }
    return first;
}

void LibraryAudioDevices::Open(int device) {
    // Freeing first lets Init open a library that is already open, and every stream goes with it.
    BASS_Free();
    BASS_Init(device, 44100, 0, window_, nullptr);
}

void LibraryAudioDevices::Free() {
    BASS_Free();
}

bool LibraryAudioDevices::OutputLost() const {
    return BASS_IsStarted() == BASS_OUTPUT_LOST;
}
