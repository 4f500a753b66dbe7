#include "adapters/qt/PictureCache.h"

#include <cstring>
#include <new>

#include "platform/ScriptError.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace qelvo::qt {

namespace fs = std::filesystem;

namespace {

// A picture is shown in at most four boxes at a time; more sizes are layouts gone by.
constexpr std::size_t kMostRenderings = 4;

std::size_t ImageBytes(const QImage& image) { return static_cast<std::size_t>(image.sizeInBytes()); }

bool IsMetafile(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".wmf" || ext == ".emf";
}

}  // namespace

std::uint64_t ContentHash(const char* data, std::size_t size) {
    // Four independent lanes of multiply and rotate, folded at the end: a few gigabytes a
    // second, so checking a full-screen bitmap takes a millisecond or two.
    constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t lane[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
    const auto mix = [](std::uint64_t h, std::uint64_t w) {
        h ^= w * kPrime2;
        h = (h << 31) | (h >> 33);
        return h * kPrime1;
    };
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, data + i + 8 * static_cast<std::size_t>(k), 8);
            lane[k] = mix(lane[k], w);
        }
    }
    std::uint64_t h = size * kPrime1;
    for (std::uint64_t l : lane) h = mix(h, l);
    for (; i < size; ++i) h = mix(h, static_cast<unsigned char>(data[i]));
    h ^= h >> 29;
    h *= kPrime2;
    h ^= h >> 32;
    return h;
}

PictureCache::PictureCache(std::size_t limitBytes, Identify identify)
    : identify_(identify), limit_(limitBytes), worker_([this] { Worker(); }) {}

PictureCache::~PictureCache() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void PictureCache::SetLimit(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        limit_ = bytes;
        MakeRoom(0, nullptr, std::nullopt);
        paused_ = false;  // a larger limit may have room for what waits
    }
    changed_.notify_all();
}

std::size_t PictureCache::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

PictureCache::Counts PictureCache::counts() const {
    std::lock_guard lock(mutex_);
    Counts c = counts_;
    c.pictures = ahead_.size() + behind_.size();
    c.bytes = bytes_;
    return c;
}

bool PictureCache::Holds(const fs::path& file) const {
    const auto id = identify_(file);
    std::lock_guard lock(mutex_);
    return id && byId_.count(*id) != 0;
}

bool PictureCache::GoesFirst(const Standing& a, const Standing& b) {
    if (a.ahead.has_value() != b.ahead.has_value()) return !a.ahead.has_value();
    if (a.ahead) return *a.ahead > *b.ahead;
    return a.lastUse < b.lastUse;
}

std::string PictureCache::KeyOf(const fs::path& file) { return file.lexically_normal().string(); }

// The kept bytes are the file's bytes now when no change after the read could have kept all
// the file's times.
bool PictureCache::Settled(const Entry& e, const FileIdentity& now) { return SettledWhenRead(now, e.readAtNs); }

std::optional<PictureCache::Decoded> PictureCache::DecodeFile(const fs::path& file, const FileIdentity& id) const {
    Decoded d{id, {}, 0, WallClockNs()};
    const QByteArray bytes = ReadPictureFile(file);
    d.hash = ContentHash(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    d.picture = Picture::Decode(file, bytes);
    const auto after = identify_(file);
    if (!after || *after != id) return std::nullopt;
    return d;
}

Picture PictureCache::Get(const fs::path& file) {
    const auto id = identify_(file);
    if (!id) return Picture::Load(file);  // gone or no regular file: Load names the fault
    const std::string key = KeyOf(file);
    {
        std::unique_lock lock(mutex_);
        // The background thread may be reading this very file: wait rather than read it twice.
        changed_.wait(lock, [&] { return !decoding_ || *decoding_ != *id; });
        MoveCursorTo(key);
        if (const auto it = Find(*id); it && Settled(**it, *id)) {
            Touch(*it);
            shown_ = (*it)->picture.Serial();
            ++counts_.hits;
            return (*it)->picture;
        }
        if (pending_ && pending_->decoded.id == *id && SettledWhenRead(*id, pending_->decoded.readAtNs)) {
            // Decoded ahead, but it waited for room: this showing is what makes it.
            Decoded decoded = std::move(pending_->decoded);
            pending_.reset();
            paused_ = false;
            changed_.notify_all();
            ++counts_.hits;
            const Picture picture = decoded.picture;
            shown_ = picture.Serial();
            Insert(std::move(decoded), key, false);
            return picture;
        }
    }
    // Not kept, or kept while its times cannot vouch for its bytes: read the file.
    const std::int64_t readAt = WallClockNs();
    const QByteArray bytes = ReadPictureFile(file);
    const std::uint64_t hash = ContentHash(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const auto after = identify_(file);
    const bool steady = after && *after == *id;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = Find(*id); it && steady && (*it)->hash == hash) {
            (*it)->readAtNs = readAt;  // the same bytes: from now on its times vouch for them
            Touch(*it);
            shown_ = (*it)->picture.Serial();
            ++counts_.rereads;
            return (*it)->picture;
        }
    }
    Picture picture = Picture::Decode(file, bytes);
    std::lock_guard lock(mutex_);
    ++counts_.decodes;
    shown_ = picture.Serial();
    // A file that changed while it was read is shown as read but not kept.
    if (steady) Insert({*id, picture, hash, readAt}, key, false);
    return picture;
}

QImage PictureCache::Rendered(const Picture& picture, QSize size) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = bySerial_.find(picture.Serial()); found != bySerial_.end()) {
            Entry& e = *found->second;
            for (std::size_t k = 0; k < e.renderings.size(); ++k) {
                if (e.renderings[k].first != size) continue;
                std::rotate(e.renderings.begin(), e.renderings.begin() + static_cast<std::ptrdiff_t>(k),
                            e.renderings.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                Touch(found->second);
                return e.renderings.front().second;
            }
        }
    }
    QImage image = picture.Rendered(size);
    if (image.isNull()) return image;
    std::lock_guard lock(mutex_);
    // The empty picture of a box just shown says nothing of the sizes pictures will have.
    if (picture.Serial() != 0 && lastSize_ != size) {
        lastSize_ = size;
        renderAhead_ = size;
        changed_.notify_all();
    }
    if (const auto found = bySerial_.find(picture.Serial()); found != bySerial_.end())
        AddRendering(found->second, size, image, false);
    return image;
}

bool PictureCache::HasRendering(const Entry& e, QSize size) {
    for (const auto& r : e.renderings)
        if (r.first == size) return true;
    return false;
}

bool PictureCache::AddRendering(Entries::iterator it, QSize size, const QImage& image, bool background) {
    Entry& e = *it;
    if (HasRendering(e, size)) return true;
    const std::size_t cost = ImageBytes(image);
    if (e.bytes + cost > limit_) return false;
    if (!background) Touch(it);
    // A rendering takes room only from what ranks below its picture.
    if (!MakeRoom(cost, &e, StandingOf(e), background)) return false;
    e.renderings.insert(e.renderings.begin(), {size, image});
    e.bytes += cost;
    bytes_ += cost;
    if (e.renderings.size() > kMostRenderings) {
        const std::size_t dropped = ImageBytes(e.renderings.back().second);
        e.renderings.pop_back();
        e.bytes -= dropped;
        bytes_ -= dropped;
    }
    return true;
}

void PictureCache::RenderAhead(std::unique_lock<std::mutex>& lock, std::vector<std::uintptr_t> serials, QSize size) {
    const std::uint64_t list = list_;
    for (const std::uintptr_t serial : serials) {
        // A new list or a newer size makes the rest of this pass moot.
        if (stopping_ || list != list_ || (renderAhead_ && *renderAhead_ != size)) return;
        auto found = bySerial_.find(serial);
        if (found == bySerial_.end() || HasRendering(*found->second, size)) continue;
        const Picture picture = found->second->picture;
        lock.unlock();
        QImage image;
        try {
            image = picture.Rendered(size);
        } catch (const std::bad_alloc&) {
        }
        lock.lock();
        found = bySerial_.find(serial);
        if (image.isNull() || found == bySerial_.end()) continue;
        // The pictures come nearest first: what does not fit here fits no later one.
        if (!AddRendering(found->second, size, image, true)) return;
    }
}

void PictureCache::Preload(std::vector<fs::path> files) {
    {
        std::lock_guard lock(mutex_);
        files_ = std::move(files);
        keys_.clear();
        positions_.clear();
        for (std::size_t i = 0; i < files_.size(); ++i) {
            keys_.push_back(KeyOf(files_[i]));
            positions_[keys_.back()].push_back(i);
        }
        ++list_;
        cursor_.reset();
        scanFrom_ = 0;
        skipped_.clear();
        pending_.reset();
        paused_ = false;
        // What was kept takes its place in the new list; what the old list read ahead and
        // never showed goes to the back of the rest.
        std::vector<Entries::iterator> all;
        for (Entries* list : {&behind_, &ahead_})
            for (auto it = list->begin(); it != list->end(); ++it) all.push_back(it);
        for (const auto it : all) Place(it, false);
    }
    changed_.notify_all();
}

void PictureCache::Expect(const fs::path& file) {
    if (IsMetafile(file)) return;
    {
        std::lock_guard lock(mutex_);
        expected_ = file;
    }
    changed_.notify_all();
}

std::optional<PictureCache::Decoded> PictureCache::DecodeInBackground(std::unique_lock<std::mutex>& lock,
                                                                        const fs::path& file, const FileIdentity& id) {
    decoding_ = id;
    lock.unlock();
    std::optional<Decoded> decoded;
    try {
        decoded = DecodeFile(file, id);
    } catch (const ScriptError&) {
        // Reported when the picture is shown.
    } catch (const std::bad_alloc&) {
        // The same: shown, it is decoded again and the failure is the run's.
    }
    lock.lock();
    decoding_.reset();
    changed_.notify_all();
    return decoded;
}

void PictureCache::DecodeExpected(std::unique_lock<std::mutex>& lock, const fs::path& file) {
    lock.unlock();
    const auto id = identify_(file);
    lock.lock();
    if (!id) return;
    if (const auto it = Find(*id); it && Settled(**it, *id)) return;
    std::optional<Decoded> decoded = DecodeInBackground(lock, file, *id);
    if (!decoded) return;
    const std::uintptr_t serial = decoded->picture.Serial();
    if (Insert(std::move(*decoded), KeyOf(file), true, true) && lastSize_) RenderAhead(lock, {serial}, *lastSize_);
}

bool PictureCache::HasWork() {
    if (renderAhead_ || expected_) return true;
    if (paused_) return false;
    return pending_.has_value() || NextToRead() != kBehind;
}

void PictureCache::WaitForPreload() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_ && !HasWork(); });
}

std::optional<PictureCache::Entries::iterator> PictureCache::Find(const FileIdentity& id) {
    const auto found = byId_.find(id);
    if (found == byId_.end()) return std::nullopt;
    return found->second;
}

std::size_t PictureCache::NextPosition(const std::string& key, std::size_t from) const {
    const auto found = positions_.find(key);
    if (found == positions_.end()) return kBehind;
    const auto it = std::lower_bound(found->second.begin(), found->second.end(), from);
    return it == found->second.end() ? kBehind : *it;
}

PictureCache::Standing PictureCache::StandingAt(std::size_t nextPos, std::uint64_t lastUse) const {
    Standing s;
    if (nextPos != kBehind) s.ahead = nextPos + 1 - FirstAhead();
    s.lastUse = lastUse;
    return s;
}

void PictureCache::Place(Entries::iterator it, bool recent) {
    const std::size_t next = NextPosition(it->key, FirstAhead());
    const bool wasAhead = IsAhead(*it);
    if (wasAhead) byNextPos_.erase(it->nextPos);
    it->nextPos = next;
    Entries& from = wasAhead ? ahead_ : behind_;
    if (next != kBehind) {
        ahead_.splice(ahead_.end(), from, it);
        byNextPos_[next] = it;
    } else {
        behind_.splice(recent ? behind_.begin() : behind_.end(), from, it);
    }
}

void PictureCache::MoveCursorTo(const std::string& key) {
    const std::size_t from = FirstAhead();
    const std::size_t to = NextPosition(key, from);
    if (to == kBehind) return;  // not in the list ahead: named otherwise, or shown again
    cursor_ = to;
    // The places passed over are behind now; their pictures move to their next places, or
    // join the rest: the one shown now as the most recent, those passed over as the oldest.
    for (std::size_t i = from; i <= to; ++i)
        if (const auto found = byKey_.find(keys_[i]); found != byKey_.end() && found->second->nextPos == i)
            Place(found->second, i == to);
    paused_ = false;  // what was shown may make room for what waits
    changed_.notify_all();
}

void PictureCache::Touch(Entries::iterator it) {
    it->lastUse = ++uses_;
    if (!IsAhead(*it)) behind_.splice(behind_.begin(), behind_, it);
}

void PictureCache::Erase(Entries::iterator it) {
    bySerial_.erase(it->picture.Serial());
    byId_.erase(it->id);
    if (const auto k = byKey_.find(it->key); k != byKey_.end() && k->second == it) byKey_.erase(k);
    bytes_ -= it->bytes;
    if (IsAhead(*it)) {
        byNextPos_.erase(it->nextPos);
        scanFrom_ = std::min(scanFrom_, it->nextPos);  // to be read again when there is room
        ahead_.erase(it);
    } else {
        behind_.erase(it);
    }
}

bool PictureCache::MakeRoom(std::size_t bytes, const Entry* keep, const std::optional<Standing>& requester,
                            bool background) {
    while (bytes_ + bytes > limit_) {
        // What goes first: the least recently used of the rest, then the farthest ahead.
        std::optional<Entries::iterator> victim;
        for (auto it = behind_.end(); it != behind_.begin();) {
            --it;
            // The background spares the picture just shown: its box may still ask for its rendering.
            if (&*it == keep || (background && it->picture.Serial() == shown_)) continue;
            victim = it;
            break;
        }
        if (!victim)
            for (auto it = byNextPos_.rbegin(); it != byNextPos_.rend(); ++it)
                if (&*it->second != keep) {
                    victim = it->second;
                    break;
                }
        if (!victim) return false;
        if (requester && !GoesFirst(StandingOf(**victim), *requester)) return false;
        Erase(*victim);
    }
    return true;
}

bool PictureCache::Insert(Decoded decoded, const std::string& key, bool background, bool recent) {
    if (const auto old = Find(decoded.id)) Erase(*old);
    // What the name read before is an older version of the file.
    if (const auto old = byKey_.find(key); old != byKey_.end()) Erase(old->second);
    const std::size_t cost = decoded.picture.Bytes();
    if (cost > limit_) return false;
    const std::size_t nextPos = NextPosition(key, FirstAhead());
    const std::uint64_t use = background && !recent ? 0 : ++uses_;
    if (!MakeRoom(cost, nullptr, StandingAt(nextPos, use), background)) return false;
    behind_.push_front(Entry{decoded.id, std::move(decoded.picture), decoded.hash, decoded.readAtNs, key, kBehind, use,
                             {}, cost});
    const auto it = behind_.begin();
    byId_[decoded.id] = it;
    bySerial_[it->picture.Serial()] = it;
    byKey_[key] = it;
    bytes_ += cost;
    Place(it, true);
    return true;
}

std::size_t PictureCache::NextToRead() {
    std::size_t i = std::max(scanFrom_, FirstAhead());
    for (; i < keys_.size(); ++i)
        if (!skipped_.count(i) && !byKey_.count(keys_[i])) break;
    scanFrom_ = i;
    return i < keys_.size() ? i : kBehind;
}

// Keeps what the background thread decoded, when it still lies ahead and there is room that
// ranks below it; false when it must wait for a showing.
bool PictureCache::InsertPending() {
    Pending& p = *pending_;
    if (p.list != list_ || p.position < FirstAhead()) {
        pending_.reset();  // passed by, or another list
        return true;
    }
    if (!Insert(std::move(p.decoded), p.key, true)) return false;
    pending_.reset();
    ++counts_.preloaded;
    return true;
}

void PictureCache::Worker() {
#if defined(__linux__)
    // Reading ahead must never take a core from the thread that times the subject.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
        busy_ = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return stopping_ || HasWork(); });
        if (stopping_) return;
        busy_ = true;
        if (expected_) {
            // What a variable names now is likelier to be shown next than anything ahead.
            const fs::path file = std::move(*expected_);
            expected_.reset();
            DecodeExpected(lock, file);
            continue;
        }
        if (renderAhead_) {
            // A box shows pictures at a new size: the nearest ahead are stretched to it first.
            const QSize size = *renderAhead_;
            renderAhead_.reset();
            std::vector<std::uintptr_t> serials;
            for (const auto& [position, it] : byNextPos_)
                if (it->picture.IsBitmap()) serials.push_back(it->picture.Serial());
            RenderAhead(lock, std::move(serials), size);
            continue;
        }
        if (pending_) {
            const std::uintptr_t serial = pending_->decoded.picture.Serial();
            const bool kept = pending_->list == list_ && pending_->position >= FirstAhead();
            if (!InsertPending()) {
                paused_ = true;
                continue;
            }
            if (kept && lastSize_) RenderAhead(lock, {serial}, *lastSize_);
            continue;
        }
        const std::size_t position = NextToRead();
        if (position == kBehind) continue;
        const fs::path file = files_[position];
        const std::string key = keys_[position];
        const std::uint64_t list = list_;
        if (IsMetafile(file)) {
            skipped_.insert(position);
            continue;
        }
        lock.unlock();
        const auto id = identify_(file);
        lock.lock();
        if (list != list_) continue;
        if (!id) {
            skipped_.insert(position);
            continue;
        }
        if (const auto it = Find(*id); it && Settled(**it, *id)) {
            skipped_.insert(position);  // kept already, under another name
            continue;
        }
        std::optional<Decoded> decoded = DecodeInBackground(lock, file, *id);
        if (list != list_) continue;
        if (!decoded) {
            skipped_.insert(position);
            continue;
        }
        // Kept before the lock is let go, so that a showing that waited for it finds it.
        const std::uintptr_t serial = decoded->picture.Serial();
        pending_ = Pending{position, list, key, std::move(*decoded)};
        const bool ahead = position >= FirstAhead();
        if (!InsertPending()) {
            paused_ = true;
            continue;
        }
        if (ahead && lastSize_) RenderAhead(lock, {serial}, *lastSize_);
    }
}

}  // namespace qelvo::qt
