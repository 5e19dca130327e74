#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

// "Play Devices": "System Default" and then every output device, to pick the one the player
// plays on. Not modal; several may be open; it goes when closed.
class TFormDevices : public QWidget {
    Q_OBJECT
public:
    explicit TFormDevices(const QStringList& deviceNames, QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Cancel"

    void Button1Click();
    void Button2Click();

Q_SIGNALS:
    // "OK": entry 0 is "System Default", entry n names device n of the list.
    void DeviceChosen(int entry, const QString& name);

private:
    void ListWaveOutDeviceList(const QStringList& deviceNames);
};
