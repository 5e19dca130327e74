/*
 * Tray commands that build URLs or paths from the player's current file and hand them to Shell or
 * Dialogs. The list-window commands only emit ListWindowWanted with a title. SearchQueryOf encodes
 * by hand, byte by byte, so the query is form-encoded with spaces as '+'. SearchUrl then parses
 * the result in strict mode.
 */
#include "ShellCommands.h"

#include "online/MakerHost.h"
#include "platform/os/FileNames.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/Shell.h"
#include "playback/PlayerState.h"

#include <QFileInfo>
#include <cstring>

namespace {

// The c != 0 test is needed because strchr also finds the terminating NUL, which would otherwise
// make a zero byte count as kept.
bool KeptInQuery(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!$'()*-.@_", c) != nullptr);
}

} // namespace

QString SearchQueryOf(const QString& fileName) {
    // Only the last dot ends the name: "Live.At.Home.mp3" gives "Live.At.Home". A name with no dot
    // is kept whole, and ".hidden" leaves nothing.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A byte of the name that is not UTF-8 is searched for as the character it shows as.
    const QByteArray name = ReadableFileName(dot < 0 ? fileName : fileName.left(dot)).toUtf8();
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray query;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        if (KeptInQuery(c)) {
            query += byte;
        } else if (c == ' ') {
            query += '+';
        } else {
            query += '%';
            // Each byte becomes two upper-case hex digits, high nibble first, so "é", with UTF-8
            // bytes 0xC3 0xA9, becomes "%C3%A9".
            query += Hex[c >> 4];
            query += Hex[c & 15];
        }
    }
    // Every byte written is ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(query);
}

QUrl SearchUrl(const QString& fileName, bool lyrics) {
    QString address = QStringLiteral("https://www.google.com/search?q=") + SearchQueryOf(fileName);
    if (lyrics)
        address += QStringLiteral("+lyrics");
    return QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
}

QUrl HelpUrl(const QString& productName) {
    QString page = productName.toLower();
    // "My Player" becomes "my-player".
    page.replace(QLatin1Char(' '), QLatin1Char('-'));
    return MakerPage(QStringLiteral("/help/") + page + QLatin1Char('/'));
}

ShellCommands::ShellCommands(const PlayerState& state, Shell& shell, Dialogs& dialogs, QObject* parent)
    : QObject(parent), state_(state), shell_(shell), dialogs_(dialogs) {}

void ShellCommands::CopyFilenametoClipboard1Click() {
    // Beep follows every copy, including a copy of the empty name.
    shell_.SetClipboardText(ReadableFileName(state_.CurrentFile));
    shell_.Beep();
}

void ShellCommands::GotoFileLocation1Click() {
    if (state_.CurrentFile.isEmpty()) {
        shell_.Beep();
        return;
    }
    shell_.ShowInFileManager(state_.CurrentFile);
}

void ShellCommands::SearchinGoogle1Click() {
    shell_.OpenUrl(SearchUrl(state_.CurrentFileName, false));
}

void ShellCommands::SearchLyrics1Click() {
    shell_.OpenUrl(SearchUrl(state_.CurrentFileName, true));
}

void ShellCommands::Help1Click(const QString& productName) {
    shell_.OpenUrl(HelpUrl(productName));
}

void ShellCommands::Editsettingsini1Click(const QString& dataFolder) {
    // The name is appended directly, so dataFolder must already end with a separator.
    const QString settings = dataFolder + QStringLiteral("settings.ini");
    // A folder or a missing path fails isFile and brings the warning instead.
    if (QFileInfo(settings).isFile())
        shell_.OpenDocument(settings);
    else
        dialogs_.MessageBox(QStringLiteral("File not found!"), QStringLiteral("Warning"),
                            Dialogs::Icon::Warning);
}

void ShellCommands::PlaylistExecute() {
    Q_EMIT ListWindowWanted(QStringLiteral("Source Files"));
}

void ShellCommands::PlayHistoryExecute() {
    Q_EMIT ListWindowWanted(QStringLiteral("Play History"));
}

void ShellCommands::FavoritesExecute() {
    Q_EMIT ListWindowWanted(QStringLiteral("Favorites"));
}

void ShellCommands::ErrorList1Click() {
    Q_EMIT ListWindowWanted(QStringLiteral("Error List"));
}
