#pragma once
#include <QImage>
#include <QSize>
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "system/FileIdentity.h"
#include "adapters/qt/PictureFile.h"

namespace qelvo::qt {

// Decoded pictures, and their renderings at the sizes of the boxes they were shown in,
// kept within a memory limit. A picture is found by its file's identity (device, inode,
// size, times to the nanosecond), so a file replaced or rewritten is decoded anew. Where the
// file's times are too recent to tell a later rewrite (file times are coarse: a rewrite
// within the same tick keeps them all), its bytes are read again and compared by hash before
// the kept picture is used.
//
// A background thread decodes the pictures a run is about to show, in the order the script
// names them, as far ahead as the limit allows. When room is needed, the pictures read ahead
// and not yet shown are the last to go, the farthest ahead first; everything else (pictures
// shown, pictures named otherwise) goes before them, the least recently used first. Nothing
// is ever pushed out for something that ranks below it: a picture already shown never takes
// the room of one still to come. Each showing moves the run along its list, so pictures
// shown make room and the background thread reads further ahead.
//
// Everything else runs on the caller's thread; the two meet under one lock.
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

    // The file's picture, for showing it: the kept one when the file is unchanged, else decoded
    // now (and kept when it ranks high enough to have room). Throws ScriptError naming the file
    // when it cannot be decoded.
    Picture Get(const std::filesystem::path& file);
    // The picture stretched to this size, made once per size and kept with the picture.
    QImage Rendered(const Picture& picture, QSize size);

    // The pictures the run will show, in the order it will show them (a file may come more
    // than once): they are decoded in the background in this order, replacing what an earlier
    // call left. Bitmaps are also stretched ahead to the size a box last showed a new picture
    // at, the size the next pictures will most likely be shown at; and when a box shows one at
    // a new size, the bitmaps read ahead are stretched to it in the background, the nearest
    // first. Metafiles are left for their showing: their libraries are not known to be safe on
    // two threads.
    void Preload(std::vector<std::filesystem::path> files);
    // A picture that will likely be shown soon (a variable names it): decoded in the background
    // before anything else, and kept as the most recently used of the pictures not listed
    // ahead, so it never takes the room of one that is. The latest guess replaces an earlier one.
    void Expect(const std::filesystem::path& file);
    // Returns when the background thread has nothing left to do, or waits for room that only
    // later showings can make.
    void WaitForPreload();

    // True when the file as it is now is kept; it counts as no use.
    bool Holds(const std::filesystem::path& file) const;

    struct Counts {
        std::size_t pictures = 0, bytes = 0;  // kept now
        std::uint64_t hits = 0, decodes = 0, rereads = 0, preloaded = 0;
    };
    Counts counts() const;

    // Where a kept picture stands when room is needed.
    struct Standing {
        // How far ahead in the list the picture's next showing is (1: the next picture to
        // come); none for a picture not listed ahead (shown already, or named otherwise).
        std::optional<std::size_t> ahead;
        std::uint64_t lastUse = 0;  // a count that grows with each use
    };
    // True when `a` goes before `b`: first what is not listed ahead, the least recently used
    // first; then what is listed ahead, the farthest first.
    static bool GoesFirst(const Standing& a, const Standing& b);

private:
    static constexpr std::size_t kBehind = static_cast<std::size_t>(-1);
    struct Entry {
        FileIdentity id;
        Picture picture;
        std::uint64_t hash = 0;
        std::int64_t readAtNs = 0;  // wall-clock time just before its bytes were read
        std::string key;            // the name it was read by, as the list has it
        std::size_t nextPos = kBehind;  // its next place in the list, or kBehind
        std::uint64_t lastUse = 0;
        std::vector<std::pair<QSize, QImage>> renderings;  // most recent first
        std::size_t bytes = 0;
    };
    using Entries = std::list<Entry>;

    struct Decoded {
        FileIdentity id;
        Picture picture;
        std::uint64_t hash;
        std::int64_t readAtNs;
    };
    // A picture the background thread decoded but could not keep yet: it waits for a showing
    // to make room.
    struct Pending {
        std::size_t position;
        std::uint64_t list;
        std::string key;
        Decoded decoded;
    };
    // Reads and decodes without the lock. Nothing when the file changed while it was read.
    std::optional<Decoded> DecodeFile(const std::filesystem::path& file, const FileIdentity& id) const;
    static bool Settled(const Entry& e, const FileIdentity& now);
    static std::string KeyOf(const std::filesystem::path& file);

    // The following need the lock.
    std::optional<Entries::iterator> Find(const FileIdentity& id);
    bool IsAhead(const Entry& e) const { return e.nextPos != kBehind; }
    // The first place in the list, at or after `from`, that names this key; or kBehind.
    std::size_t NextPosition(const std::string& key, std::size_t from) const;
    // The first place of the list still to come.
    std::size_t FirstAhead() const { return cursor_ ? *cursor_ + 1 : 0; }
    Standing StandingAt(std::size_t nextPos, std::uint64_t lastUse) const;
    Standing StandingOf(const Entry& e) const { return StandingAt(e.nextPos, e.lastUse); }
    // Moves the entry to where its next place in the list puts it; one that has no place
    // ahead goes to the front of the rest (`recent`) or to their back.
    void Place(Entries::iterator it, bool recent);
    // The file of this key is being shown: the run has come to its next place in the list.
    void MoveCursorTo(const std::string& key);
    void Touch(Entries::iterator it);
    void Erase(Entries::iterator it);
    // Makes room for `bytes` more, sparing `keep`, taking only what goes before `requester`
    // (anything, without one). False when it cannot.
    bool MakeRoom(std::size_t bytes, const Entry* keep, const std::optional<Standing>& requester,
                  bool background = false);
    // Keeps the decoded picture, read by this key; with a requester's standing, only when it
    // finds room that ranks below it. False when it is not kept.
    bool Insert(Decoded decoded, const std::string& key, bool background, bool recent = false);
    // Keeps a rendering with its entry; false when there is no room for it.
    bool AddRendering(Entries::iterator it, QSize size, const QImage& image, bool background);
    static bool HasRendering(const Entry& e, QSize size);
    // The list's next place whose picture is not kept and was not found wanting; or kBehind.
    std::size_t NextToRead();
    // Stretches these pictures to the size in the background, in this order, as room allows.
    void RenderAhead(std::unique_lock<std::mutex>& lock, std::vector<std::uintptr_t> serials, QSize size);
    bool InsertPending();
    bool HasWork();
    // Decodes with the lock let go, as what the background thread reads now.
    std::optional<Decoded> DecodeInBackground(std::unique_lock<std::mutex>& lock, const std::filesystem::path& file,
                                              const FileIdentity& id);
    void DecodeExpected(std::unique_lock<std::mutex>& lock, const std::filesystem::path& file);
    void Worker();

    const Identify identify_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t limit_;
    std::size_t bytes_ = 0;
    // Every kept picture is in one of these: those listed ahead (in no order; byNextPos_
    // orders them) and the rest, the most recently used first.
    Entries ahead_;
    Entries behind_;
    std::map<std::size_t, Entries::iterator> byNextPos_;
    std::unordered_map<FileIdentity, Entries::iterator, FileIdentityHash> byId_;
    std::unordered_map<std::uintptr_t, Entries::iterator> bySerial_;
    std::unordered_map<std::string, Entries::iterator> byKey_;
    std::uint64_t uses_ = 0;

    // The run's list of pictures and how far the run has come along it.
    std::vector<std::filesystem::path> files_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, std::vector<std::size_t>> positions_;
    std::uint64_t list_ = 0;            // counts the lists given
    std::optional<std::size_t> cursor_;  // the place of the latest picture shown
    std::size_t scanFrom_ = 0;           // no place before it is still to be read
    std::unordered_set<std::size_t> skipped_;  // places whose files cannot be read ahead
    std::optional<Pending> pending_;
    std::optional<std::filesystem::path> expected_;  // a guess to decode first
    bool paused_ = false;  // waiting for a showing to make room for pending_
    std::uintptr_t shown_ = 0;  // the serial of the picture shown last, which the background spares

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
