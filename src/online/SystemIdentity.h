#pragma once

#include <QString>

// How the update server sees this machine. Thread: any.

// The machine's identity for this program alone: a keyed hash of the machine id (the raw id,
// which other programs may also report, never leaves the machine), written as a lower-case
// GUID. Empty when the file holds no valid machine id.
QString MachineGuid(const QString& machineIdFile = QStringLiteral("/etc/machine-id"));

// "NAME (Version MAJOR.MINOR, Build 0, 64-bit Edition)": the distribution's pretty name, the
// kernel's major and minor version, and whether the system is a 64-bit or a 32-bit one.
QString OsDescription();

// The user's default locale as language-TERRITORY, e.g. en-US.
QString LocaleName();
