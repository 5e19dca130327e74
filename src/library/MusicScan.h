#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <string_view>

// Whether a file name is an audio file's: it contains one of .mp3 .mp2 .mp1 .ogg .aiff .wav
// .flac .wma .webm anywhere, with only the ASCII letters A to Z taken as lower case.
bool IsAudioFileName(std::string_view name);
bool IsAudioFileName(const QString& name);

// All audio files below root, links to folders followed, each folder entered once (so cycles
// of links end), sorted ascending in the user's locale collation, ignoring letter case.
// Missing and unreadable folders add nothing. Every path keeps its name's bytes, whatever their
// encoding (FileNames.h). A set cancel flag ends the walk early, even inside a folder, with an
// empty list.
// Thread: any; it touches nothing shared.
QStringList WalkMusicFolder(const QString& root, const std::atomic<bool>* cancelled = nullptr);

// "/" stays "/"; any other folder loses one trailing "/".
QString WithoutTrailingSlash(const QString& folder);
