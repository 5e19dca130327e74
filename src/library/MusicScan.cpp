#include "MusicScan.h"

#include <QCollator>
#include <QFile>
#include <algorithm>
#include <array>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<std::string_view, 9> Markers = {".mp3", ".mp2", ".mp1", ".ogg", ".aiff",
                                                     ".wav", ".flac", ".wma", ".webm"};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Walks with the system's own directory calls on the file names' bytes: the name test needs
// no text conversion, and only found files become QStrings.
class Walker {
public:
    Walker(QStringList& found, const std::atomic<bool>* cancelled) : found_(found), cancelled_(cancelled) {}

    void Walk(const std::string& folder) {
        if (cancelled_ && cancelled_->load(std::memory_order_relaxed))
            return;
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (fstat(fd, &info) != 0 || !entered_.insert({info.st_dev, info.st_ino}).second) {
            close(fd);
            return;
        }
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return;
        }
        const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
        QString prefixText; // decoded once per folder, on its first audio file
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target {};
                isFolder = fstatat(dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            if (isFolder)
                Walk(prefix + entry->d_name);
            else if (IsAudioFileName(name)) {
                if (prefixText.isEmpty())
                    prefixText = QFile::decodeName(QByteArray::fromStdString(prefix));
                found_.append(prefixText + QFile::decodeName(QByteArray(entry->d_name, qsizetype(name.size()))));
            }
        }
        closedir(dir);
    }

private:
    QStringList& found_;
    const std::atomic<bool>* cancelled_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

} // namespace

bool IsAudioFileName(std::string_view name) {
    const size_t size = name.size();
    for (size_t i = 0; i < size; ++i) {
        if (name[i] != '.')
            continue;
        for (const std::string_view marker : Markers) {
            if (size - i < marker.size())
                continue;
            size_t k = 1;
            while (k < marker.size() && asciiLower(name[i + k]) == marker[k])
                ++k;
            if (k == marker.size())
                return true;
        }
    }
    return false;
}

bool IsAudioFileName(const QString& name) { return IsAudioFileName(std::string_view(QFile::encodeName(name).toStdString())); }

QStringList WalkMusicFolder(const QString& root, const std::atomic<bool>* cancelled) {
    QStringList found;
    if (root.isEmpty())
        return found;
    Walker(found, cancelled).Walk(QFile::encodeName(root).toStdString());
    SortMusicList(found);
    return found;
}

void SortMusicList(QStringList& list) {
    // Sort keys are the costly part: a large list makes them on two threads.
    const qsizetype count = list.size();
    std::vector<std::optional<QCollatorSortKey>> sortKeys(static_cast<size_t>(count));
    const auto makeKeys = [&list, &sortKeys](qsizetype from, qsizetype to) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (qsizetype i = from; i < to; ++i)
            sortKeys[size_t(i)].emplace(collator.sortKey(list[i]));
    };
    if (count > 10000) {
        std::thread helper(makeKeys, count / 2, count);
        makeKeys(0, count / 2);
        helper.join();
    } else {
        makeKeys(0, count);
    }
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        keys.emplace_back(std::move(*sortKeys[size_t(i)]), i);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(list.size());
    for (const auto& key : keys)
        sorted.append(std::move(list[key.second]));
    list = std::move(sorted);
}

QString WithoutTrailingSlash(const QString& folder) {
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        return folder.chopped(1);
    return folder;
}
