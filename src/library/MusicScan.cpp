#include "MusicScan.h"

#include "platform/os/FileNames.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<std::string_view, 9> Markers = {".mp3", ".mp2",  ".mp1", ".ogg", ".aiff",
                                                     ".wav", ".flac", ".wma", ".webm"};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// One path found, with where its sort key stands in its thread's key store.
struct Found {
    QString path;
    uint32_t keyOffset;
    uint32_t keyLength;
};

// The keys one thread makes, back to back: one allocation grows for them all.
struct KeyStore {
    std::string bytes;
    std::vector<Found> found;

    // The locale's collation key of the path with its letter case folded away.
    void Add(QString path, std::string_view utf8) {
        std::string& folded = scratch_;
        if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
            folded.assign(utf8);
            for (char& c : folded)
                c = asciiLower(c);
        } else {
            // A byte that was not UTF-8 sorts as the letter it is shown as.
            folded = ReadableFileName(path).toCaseFolded().toStdString();
        }
        const size_t offset = bytes.size();
        const size_t length = strxfrm(nullptr, folded.c_str(), 0);
        bytes.resize(offset + length + 1);
        strxfrm(bytes.data() + offset, folded.c_str(), length + 1);
        bytes.resize(offset + length);
        found.push_back({std::move(path), uint32_t(offset), uint32_t(length)});
    }

private:
    std::string scratch_;
};

// Two threads walk the tree from a shared queue of folders, with the system's own directory
// calls on the names' bytes, so the name test needs no text conversion. Each thread makes
// the sort keys of what it finds at once: the costly part of the sort overlaps the walk.
// The keys are the C library's collation keys (strxfrm, the user's LC_COLLATE) of the
// case-folded paths.
class Walker {
public:
    explicit Walker(const std::atomic<bool>* cancelled) : cancelled_(cancelled) {}

    // Both threads' finds, each in its own store.
    std::array<KeyStore, 2> Walk(const std::string& root) {
        pending_.push_back(root);
        std::array<KeyStore, 2> stores;
        std::thread helper([this, &stores] { Work(stores[1]); });
        Work(stores[0]);
        helper.join();
        return stores;
    }

private:
    bool Cancelled() const { return cancelled_ && cancelled_->load(std::memory_order_relaxed); }

    void Work(KeyStore& store) {
        store.found.reserve(4096);
        std::vector<std::string> subfolders;
        while (true) {
            std::string folder;
            {
                std::unique_lock lock(mutex_);
                more_.wait(lock, [this] { return !pending_.empty() || busy_ == 0; });
                if (pending_.empty())
                    return; // nothing queued and nobody who could queue more
                folder = std::move(pending_.back());
                pending_.pop_back();
                ++busy_;
            }
            subfolders.clear();
            if (!Cancelled())
                Read(folder, store, subfolders);
            {
                std::lock_guard lock(mutex_);
                for (std::string& subfolder : subfolders)
                    pending_.push_back(std::move(subfolder));
                --busy_;
            }
            more_.notify_all();
        }
    }

    void Read(const std::string& folder, KeyStore& store, std::vector<std::string>& subfolders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        bool first = false;
        if (fstat(fd, &info) == 0) {
            std::lock_guard lock(mutex_);
            first = entered_.insert({info.st_dev, info.st_ino}).second; // each folder once: cycles end
        }
        DIR* dir = first ? fdopendir(fd) : nullptr;
        if (!dir) {
            close(fd);
            return;
        }
        std::string path = folder.ends_with('/') ? folder : folder + '/';
        const size_t prefixSize = path.size();
        while (const dirent* entry = readdir(dir)) {
            if (Cancelled())
                break; // a folder of many thousand files would keep Exit waiting
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target {};
                isFolder = fstatat(dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            if (!isFolder && !IsAudioFileName(name))
                continue;
            path.resize(prefixSize);
            path += name;
            if (isFolder)
                subfolders.push_back(path);
            else
                store.Add(FileNameFromBytes(path), path);
        }
        closedir(dir);
    }

    const std::atomic<bool>* cancelled_;
    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<std::string> pending_;          // guarded by mutex_
    int busy_ = 0;                              // guarded by mutex_: folders being read now
    std::set<std::pair<dev_t, ino_t>> entered_; // guarded by mutex_
};

} // namespace

bool IsAudioFileName(std::string_view name) {
    const size_t size = name.size();
    for (size_t i = name.find('.'); i != std::string_view::npos; i = name.find('.', i + 1)) {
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

bool IsAudioFileName(const QString& name) {
    const QByteArray bytes = FileNameToBytes(name);
    return IsAudioFileName(std::string_view(bytes.data(), size_t(bytes.size())));
}

QStringList WalkMusicFolder(const QString& root, const std::atomic<bool>* cancelled) {
    QStringList list;
    if (root.isEmpty())
        return list;
    std::array<KeyStore, 2> stores = Walker(cancelled).Walk(FileNameToBytes(root).toStdString());
    if (cancelled && cancelled->load(std::memory_order_relaxed))
        return list; // nobody takes a cancelled scan's list
    // Sorting references moves nothing but pairs of numbers around.
    std::vector<std::pair<uint32_t, uint32_t>> order; // (store, index in it)
    order.reserve(stores[0].found.size() + stores[1].found.size());
    for (uint32_t s = 0; s < stores.size(); ++s)
        for (uint32_t i = 0; i < stores[s].found.size(); ++i)
            order.emplace_back(s, i);
    const auto key = [&stores](const std::pair<uint32_t, uint32_t>& at) {
        const Found& f = stores[at.first].found[at.second];
        return std::string_view(stores[at.first].bytes).substr(f.keyOffset, f.keyLength);
    };
    std::sort(order.begin(), order.end(), [&key](const auto& a, const auto& b) { return key(a) < key(b); });
    list.reserve(qsizetype(order.size()));
    for (const auto& at : order)
        list.append(std::move(stores[at.first].found[at.second].path));
    return list;
}

QString WithoutTrailingSlash(const QString& folder) {
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        return folder.chopped(1);
    return folder;
}
