#pragma once

#include <QByteArray>
#include <QString>

// Small helpers for tests that work on files.
QByteArray ReadBytes(const QString& fileName);
void WriteBytes(const QString& fileName, const QByteArray& bytes);
// A stand-in for the program file and the database template beside it, as an installed copy
// has them: start-up reads the one and copies the other.
void InstallProgramCopy(const QString& folder);
// True when permission bits do not stop this process (root), so "read-only" cannot be staged.
bool PermissionsAreIgnored();
