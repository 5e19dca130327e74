#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

// A file name's bytes as the player's text and back, exactly (see FileNameBytes.h). Qt's own
// QFile::decodeName turns every byte that is not UTF-8 into U+FFFD, after which the file
// cannot be opened again; these are used wherever a name comes from or goes to the system or
// a file the player keeps (settings.ini, favorites.txt, stats.db).
QString FileNameFromBytes(QByteArrayView bytes);
QByteArray FileNameToBytes(QStringView name);

// Text holding file names as a person should see it: each byte that was not UTF-8 is shown
// as the Windows-1252 character it most likely was (Latin-1 with the printable characters of
// 0x80 to 0x9F). For windows, the tray and notifications, never for opening a file.
QString ReadableFileName(QStringView text);

// A file's address for the desktop (file manager, browser, editor) that keeps its name's bytes:
// QUrl::fromLocalFile would write the UTF-8 of the stand-ins instead.
QUrl FileUrlOf(const QString& path);
