#pragma once

#include <QString>
#include <QStringList>

// Names of the sound output devices in the system's order; a name keeps at most 31 characters.
QStringList GetWaveOutDeviceNames();

// The name of the system's default output, else of the first device, else the empty text.
QString GetFirstWaveOutDeviceName();
