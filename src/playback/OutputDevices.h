#pragma once

#include <QString>
#include <QStringList>

// Names of the sound output devices in the system's order.
QStringList GetWaveOutDeviceNames();

// The name of the system's default output, else of the first device, else the empty text.
QString GetFirstWaveOutDeviceName();

// The audio library's output devices as the recovery uses them: their names, and opening the
// library anew on one of them. Tests put a fake list in its place.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    virtual QStringList Names() const = 0; // as GetWaveOutDeviceNames
    virtual QString FirstName() const = 0; // as GetFirstWaveOutDeviceName
    // Frees the library with every stream, then opens it on device number n of Names() (1 is
    // the first), or on the system's default for -1. Its result is not examined.
    virtual void Open(int device) = 0;
    virtual void Free() = 0;
    // The library is open but its output went away (a sound server gone, perhaps back already).
    virtual bool OutputLost() const = 0;
};

class LibraryAudioDevices final : public AudioDevices {
public:
    explicit LibraryAudioDevices(void* window) : window_(window) {}
    QStringList Names() const override { return GetWaveOutDeviceNames(); }
    QString FirstName() const override { return GetFirstWaveOutDeviceName(); }
    void Open(int device) override;
    void Free() override;
    bool OutputLost() const override;

private:
    void* window_;
};
