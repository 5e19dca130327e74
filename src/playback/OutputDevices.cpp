#include "OutputDevices.h"

#include "platform/audio/Bass.h"

namespace {
constexpr int MaxDeviceNameLength = 31;

QString shortName(const char* name) {
    return QString::fromUtf8(name ? name : "").left(MaxDeviceNameLength);
}
} // namespace

QStringList GetWaveOutDeviceNames() {
    QStringList names;
    BASS_DEVICEINFO info{};
    for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device)
        names.append(shortName(info.name));
    return names;
}

QString GetFirstWaveOutDeviceName() {
    QString first;
    BASS_DEVICEINFO info{};
    for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device) {
        if (info.flags & BASS_DEVICE_DEFAULT)
            return shortName(info.name);
        if (device == 1)
            first = shortName(info.name);
    }
    return first;
}

void LibraryAudioDevices::Open(int device) {
    BASS_Free();
    BASS_Init(device, 44100, 0, window_, nullptr);
}

void LibraryAudioDevices::Free() {
    BASS_Free();
}
