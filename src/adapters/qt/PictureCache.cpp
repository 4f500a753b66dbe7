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
        queue_.clear();
    }
    changed_.notify_all();
    worker_.join();
}

void PictureCache::SetLimit(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    MakeRoom(0, nullptr, false);
}

std::size_t PictureCache::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

PictureCache::Counts PictureCache::counts() const {
    std::lock_guard lock(mutex_);
    Counts c = counts_;
    c.pictures = entries_.size();
    c.bytes = bytes_;
    return c;
}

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
    {
        std::unique_lock lock(mutex_);
        // The background thread may be reading this very file: wait rather than read it twice.
        changed_.wait(lock, [&] { return !decoding_ || *decoding_ != *id; });
        const auto it = Find(*id);
        if (it != entries_.end() && Settled(*it, *id)) {
            Touch(it);
            ++counts_.hits;
            return it->picture;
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
        const auto it = Find(*id);
        if (it != entries_.end() && steady && it->hash == hash) {
            it->readAtNs = readAt;  // the same bytes: from now on its times vouch for them
            Touch(it);
            ++counts_.rereads;
            return it->picture;
        }
    }
    Picture picture = Picture::Decode(file, bytes);
    std::lock_guard lock(mutex_);
    ++counts_.decodes;
    // A file that changed while it was read is shown as read but not kept.
    if (steady) Insert({*id, picture, hash, readAt}, false);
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
        AddRendering(*found->second, size, image, false);
    return image;
}

bool PictureCache::HasRendering(const Entry& e, QSize size) {
    for (const auto& r : e.renderings)
        if (r.first == size) return true;
    return false;
}

bool PictureCache::AddRendering(Entry& e, QSize size, const QImage& image, bool background) {
    if (HasRendering(e, size)) return true;
    const std::size_t cost = ImageBytes(image);
    if (e.bytes + cost > limit_) return false;
    // In the background, room comes only from pictures this run has not asked for.
    if (background && !MakeRoom(cost, &e, true)) return false;
    e.renderings.insert(e.renderings.begin(), {size, image});
    e.bytes += cost;
    bytes_ += cost;
    if (e.renderings.size() > kMostRenderings) {
        const std::size_t dropped = ImageBytes(e.renderings.back().second);
        e.renderings.pop_back();
        e.bytes -= dropped;
        bytes_ -= dropped;
    }
    if (!background) {
        Touch(byId_.at(e.id));
        MakeRoom(0, &e, false);
    }
    return true;
}

void PictureCache::RenderAhead(std::unique_lock<std::mutex>& lock, std::vector<std::uintptr_t> serials, QSize size,
                               bool yieldToDecoding) {
    for (const std::uintptr_t serial : serials) {
        if (stopping_ || (yieldToDecoding && !queue_.empty())) return;  // decoding comes first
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
        if (!AddRendering(*found->second, size, image, true)) return;
    }
}

void PictureCache::Preload(std::vector<fs::path> files) {
    {
        std::lock_guard lock(mutex_);
        queue_.assign(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        ++generation_;
    }
    changed_.notify_all();
}

void PictureCache::WaitForPreload() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !renderAhead_ && !busy_; });
}

PictureCache::Entries::iterator PictureCache::Find(const FileIdentity& id) {
    const auto found = byId_.find(id);
    return found == byId_.end() ? entries_.end() : found->second;
}

void PictureCache::Touch(Entries::iterator it) {
    it->generation = generation_;
    entries_.splice(entries_.begin(), entries_, it);
}

void PictureCache::Erase(Entries::iterator it) {
    bySerial_.erase(it->picture.Serial());
    byId_.erase(it->id);
    bytes_ -= it->bytes;
    entries_.erase(it);
}

bool PictureCache::MakeRoom(std::size_t bytes, const Entry* keep, bool onlyOlder) {
    auto victim = entries_.end();
    while (bytes_ + bytes > limit_) {
        // The least recently used that may go: from the back.
        victim = entries_.end();
        for (auto it = entries_.end(); it != entries_.begin();) {
            --it;
            if (&*it == keep || (onlyOlder && it->generation == generation_)) continue;
            victim = it;
            break;
        }
        if (victim == entries_.end()) return false;
        Erase(victim);
    }
    return true;
}

bool PictureCache::Insert(Decoded decoded, bool preload) {
    if (const auto old = Find(decoded.id); old != entries_.end()) Erase(old);
    const std::size_t cost = decoded.picture.Bytes();
    if (cost > limit_) return false;
    if (!MakeRoom(cost, nullptr, preload)) return false;
    entries_.push_front(Entry{decoded.id, std::move(decoded.picture), decoded.hash, decoded.readAtNs, generation_, {}, cost});
    byId_[decoded.id] = entries_.begin();
    bySerial_[entries_.front().picture.Serial()] = entries_.begin();
    bytes_ += cost;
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
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || renderAhead_; });
        if (stopping_) return;
        busy_ = true;
        if (queue_.empty()) {
            const QSize size = *renderAhead_;
            renderAhead_.reset();
            std::vector<std::uintptr_t> serials;
            for (const Entry& e : entries_)
                if (e.generation == generation_ && e.picture.IsBitmap()) serials.push_back(e.picture.Serial());
            RenderAhead(lock, std::move(serials), size, true);
            continue;
        }
        const fs::path file = std::move(queue_.front());
        queue_.pop_front();
        const std::uint64_t generation = generation_;
        if (IsMetafile(file)) continue;
        lock.unlock();
        const auto id = identify_(file);
        lock.lock();
        if (!id) continue;
        if (const auto it = Find(*id); it != entries_.end() && Settled(*it, *id)) {
            it->generation = generation_;  // needed by this run: not to be pushed out by the rest of it
            continue;
        }
        decoding_ = *id;
        lock.unlock();
        std::optional<Decoded> decoded;
        try {
            decoded = DecodeFile(file, *id);
        } catch (const ScriptError&) {
            // Reported when the picture is shown.
        } catch (const std::bad_alloc&) {
            // The same: shown, it is decoded again and the failure is the run's.
        }
        lock.lock();
        decoding_.reset();
        changed_.notify_all();
        if (!decoded || generation != generation_) continue;
        const std::uintptr_t serial = decoded->picture.Serial();
        if (!Insert(std::move(*decoded), true)) {
            queue_.clear();  // the rest would push out pictures this run needs
            continue;
        }
        ++counts_.preloaded;
        if (lastSize_) RenderAhead(lock, {serial}, *lastSize_, false);
    }
}

}  // namespace qelvo::qt
