#pragma once

#include <QByteArray>
#include <QStringList>

// Runs pactl against the sound server the environment names. True when it succeeded; what it
// printed goes to output when one is given.
bool Pactl(const QStringList& arguments, QByteArray* output = nullptr);
