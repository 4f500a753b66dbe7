#pragma once
#include <QImage>
#include <QSize>
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "system/FileIdentity.h"
#include "adapters/qt/PictureFile.h"

namespace qelvo::qt {

// Decoded pictures, and their renderings at the sizes of the boxes they were shown in,
// kept within a memory limit; the least recently used go first. A picture is found by
// its file's identity (device, inode, size, times to the nanosecond), so a file replaced
// or rewritten is decoded anew. Where the file's times are too recent to tell a later
// rewrite (file times are coarse: a rewrite within the same tick keeps them all), its
// bytes are read again and compared by hash before the kept picture is used.
//
// A background thread decodes the pictures a run is about to show. Everything else runs
// on the caller's thread; the two meet under one lock.
class PictureCache {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t{512} << 20;
    // How a file's identity is read; tests stand in a file system whose times stand still.
    using Identify = std::optional<FileIdentity> (*)(const std::filesystem::path&);

    explicit PictureCache(std::size_t limitBytes = kDefaultLimit, Identify identify = IdentifyFile);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // A limit smaller than one picture keeps nothing, yet every picture still shows.
    void SetLimit(std::size_t bytes);
    std::size_t Limit() const;

    // The file's picture: the kept one when the file is unchanged, else decoded now (and
    // kept when it fits). Throws ScriptError naming the file when it cannot be decoded.
    Picture Get(const std::filesystem::path& file);
    // The picture stretched to this size, made once per size and kept with the picture.
    QImage Rendered(const Picture& picture, QSize size);

    // Decodes these files in the background, in this order, replacing what an earlier call
    // left undone. It takes room only from pictures not used since the call: when the rest
    // would push out pictures this run needs, it stops, and they are decoded when shown.
    // Bitmaps are also stretched ahead to the size a box last showed a new picture at, the
    // size the next pictures will most likely be shown at; and when a box shows one at a
    // new size, the bitmaps read ahead are stretched to it in the background. Metafiles
    // are left for their showing: their libraries are not known to be safe on two threads.
    void Preload(std::vector<std::filesystem::path> files);
    // Returns when the background thread has nothing left to do.
    void WaitForPreload();

    struct Counts {
        std::size_t pictures = 0, bytes = 0;  // kept now
        std::uint64_t hits = 0, decodes = 0, rereads = 0, preloaded = 0;
    };
    Counts counts() const;

private:
    struct Entry {
        FileIdentity id;
        Picture picture;
        std::uint64_t hash = 0;
        std::int64_t readAtNs = 0;  // wall-clock time just before its bytes were read
        std::uint64_t generation = 0;
        std::vector<std::pair<QSize, QImage>> renderings;  // most recent first
        std::size_t bytes = 0;
    };
    using Entries = std::list<Entry>;  // most recently used first

    struct Decoded {
        FileIdentity id;
        Picture picture;
        std::uint64_t hash;
        std::int64_t readAtNs;
    };
    // Reads and decodes without the lock. Nothing when the file changed while it was read.
    std::optional<Decoded> DecodeFile(const std::filesystem::path& file, const FileIdentity& id) const;
    static bool Settled(const Entry& e, const FileIdentity& now);

    // The following need the lock.
    Entries::iterator Find(const FileIdentity& id);
    void Touch(Entries::iterator it);
    void Erase(Entries::iterator it);
    // Makes room for `bytes` more, sparing `keep`; with onlyOlder, takes only entries of
    // earlier generations. False when it cannot.
    bool MakeRoom(std::size_t bytes, const Entry* keep, bool onlyOlder);
    // False when it is not kept (too large, or no room that a preload may take).
    bool Insert(Decoded decoded, bool preload);
    // Keeps a rendering with its entry; false when there is no room for it.
    bool AddRendering(Entry& e, QSize size, const QImage& image, bool background);
    static bool HasRendering(const Entry& e, QSize size);
    // Stretches this run's bitmaps to the size in the background, as room allows.
    void RenderAhead(std::unique_lock<std::mutex>& lock, std::vector<std::uintptr_t> serials, QSize size,
                     bool yieldToDecoding);
    void Worker();

    const Identify identify_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t limit_;
    std::size_t bytes_ = 0;
    Entries entries_;
    std::unordered_map<FileIdentity, Entries::iterator, FileIdentityHash> byId_;
    std::unordered_map<std::uintptr_t, Entries::iterator> bySerial_;
    std::uint64_t generation_ = 0;
    std::deque<std::filesystem::path> queue_;
    std::optional<FileIdentity> decoding_;  // what the background thread reads now
    std::optional<QSize> lastSize_;         // of the last rendering made for a box
    std::optional<QSize> renderAhead_;      // a new size for the background thread
    bool busy_ = false;
    bool stopping_ = false;
    Counts counts_;
    std::thread worker_;
};

// A fast 64-bit hash of bytes, for telling a rewritten file from the one read before.
std::uint64_t ContentHash(const char* data, std::size_t size);

}  // namespace qelvo::qt
