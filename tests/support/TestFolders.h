#pragma once

#include <QByteArray>
#include <QString>

// Small helpers for tests that work on files.
QByteArray ReadBytes(const QString& fileName);
void WriteBytes(const QString& fileName, const QByteArray& bytes);
// True when permission bits do not stop this process (root), so "read-only" cannot be staged.
bool PermissionsAreIgnored();
