#include "engine/ScriptFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "engine/TextTools.h"
#include "platform/ScriptError.h"
#include "system/SystemMemory.h"

namespace qelvo {

namespace {

std::string FirstWordUpper(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    return UpperCase(std::string(line.substr(i, j - i)));
}

std::string Key(std::string_view line, ScriptText::LabelKey key) { return ScriptText::LabelKeyOf(line, key); }

// The next CR or LF at or after `from` (or `end`), by memchr: a script of a gigabyte is
// split in a moment even without optimisation.
class LineEndFinder {
public:
    LineEndFinder(const std::string& bytes, std::size_t begin, std::size_t end)
        : data_(bytes.data()), end_(end), cr_(Find('\r', begin)), lf_(Find('\n', begin)) {}
    std::size_t Next(std::size_t from) {
        if (from >= end_) return end_;
        if (cr_ < from) cr_ = Find('\r', from);
        if (lf_ < from) lf_ = Find('\n', from);
        return std::min(cr_, lf_);
    }

private:
    std::size_t Find(char c, std::size_t from) const {
        const void* hit = std::memchr(data_ + from, c, end_ - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data_) : end_;
    }
    const char* data_;
    std::size_t end_;
    std::size_t cr_, lf_;
};

[[noreturn]] void TooLarge(const std::filesystem::path& path, std::uint64_t size) {
    throw ScriptError("Cannot hold script file " + path.string() + " in memory: its " + Megabytes(size) +
                      " need more memory than is free");
}

// The bytes of the file (no more than maxBytes of them), or the run-ending error that says why not.
ReadResult ReadBytes(FileAccess& files, const std::filesystem::path& path, std::size_t maxBytes) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Refused before any memory is taken: allocating it would fail, or worse, succeed and
    // push the machine into swapping or its out-of-memory killer in the middle of a session.
    const std::uint64_t memory = PhysicalMemoryBytes();
    if (maxBytes == FileAccess::kWhole && !ec && memory > 0 && size > memory / 2)
        throw ScriptError("Cannot hold script file " + path.string() + " in memory: it is " + Megabytes(size) +
                          " and this machine has " + Megabytes(memory));
    ReadResult read = files.Read(path, maxBytes);
    switch (read.status) {
        case ReadResult::Status::Read: break;
        case ReadResult::Status::OpenFailed:
            throw ScriptError("Cannot open script file " + path.string() + ": " + read.reason);
        case ReadResult::Status::ReadFailed:
            // What came before the failure is no whole script: none of it runs.
            throw ScriptError("Cannot read script file " + path.string() + ": " + read.reason);
        case ReadResult::Status::TooLarge: TooLarge(path, ec ? read.bytes.size() : size);
    }
    return read;
}

std::shared_ptr<const ScriptText> Parse(const std::filesystem::path& path, std::string bytes) {
    const std::uint64_t size = bytes.size();
    try {
        return std::make_shared<const ScriptText>(std::move(bytes));
    } catch (const std::bad_alloc&) {
        TooLarge(path, size);
    } catch (const std::length_error&) {
        TooLarge(path, size);
    }
}

}  // namespace

ScriptText::ScriptText(std::string bytes) : bytes_(std::move(bytes)) {
    std::size_t begin = 0;
    if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) begin = 3;
    std::size_t end = bytes_.find('\x1A');
    if (end == std::string::npos) end = bytes_.size();
    if (begin > end) begin = end;
    // Two passes: the first counts, so that the table is taken at once at its size.
    auto walk = [&](auto&& atLineStart) {
        LineEndFinder ends(bytes_, begin, end);
        std::size_t start = begin;
        while (start < end) {
            atLineStart(start);
            std::size_t i = ends.Next(start);
            if (i < end && bytes_[i] == '\r' && i + 1 < end && bytes_[i + 1] == '\n') ++i;
            start = i + 1;
        }
        return std::min(start, end);
    };
    std::size_t lines = 0;
    walk([&](std::size_t) { ++lines; });
    starts_.reserve(lines + 1);
    const std::size_t last = walk([&](std::size_t start) { starts_.push_back(start); });
    starts_.push_back(last);
}

std::string ScriptText::LabelKeyOf(std::string_view line, LabelKey key) {
    return key == LabelKey::FirstItem ? UpperCase(ItemN(1, std::string(line))) : FirstWordUpper(line);
}

std::string_view ScriptText::Line(std::size_t index) const {
    const std::size_t start = starts_[index];
    std::size_t stop = starts_[index + 1];
    // A line holds no CR or LF of its own: what ends it is its line end.
    if (stop > start && bytes_[stop - 1] == '\n') --stop;
    if (stop > start && bytes_[stop - 1] == '\r') --stop;
    return std::string_view(bytes_).substr(start, stop - start);
}

void ScriptText::BuildLabelIndex() const {
    byItem_.clear();
    byWord_.clear();
    for (std::size_t i = 0; i < LineCount(); ++i) {
        const std::string_view line = Line(i);
        std::string item = Key(line, LabelKey::FirstItem);
        if (!item.empty() && item[0] == ':') byItem_[std::move(item)].push_back(i);
        std::string word = Key(line, LabelKey::FirstWord);
        if (!word.empty() && word[0] == ':') byWord_[std::move(word)].push_back(i);
    }
    indexed_ = true;
}

std::size_t ScriptText::FindLabel(const std::string& label, std::size_t from, LabelKey key) const {
    if (label.empty() || label[0] != ':') {
        // Never asked for by the jumps; kept correct by a plain walk.
        for (std::size_t i = from; i < LineCount(); ++i)
            if (Key(Line(i), key) == label) return i;
        return npos;
    }
    if (!indexed_) BuildLabelIndex();
    const LabelIndex& index = key == LabelKey::FirstItem ? byItem_ : byWord_;
    const auto found = index.find(label);
    if (found == index.end()) return npos;
    const std::vector<std::size_t>& at = found->second;  // ascending
    const auto hit = std::lower_bound(at.begin(), at.end(), from);
    return hit == at.end() ? npos : *hit;
}

std::shared_ptr<const ScriptText> ScriptCache::Load(const std::filesystem::path& path) {
    const std::optional<FileIdentity> identity = identify_(path);
    if (!identity) return Parse(path, ReadBytes(*files_, path, FileAccess::kWhole).bytes);
    // By full name: the same relative name means another file once the current folder changes.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const std::string key = (ec ? path : full.lexically_normal()).string();
    const auto old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (old != entries_.end() && old->identity == *identity) {
        // Kept unless it was written so shortly before it was read that a later write could
        // have kept the same timestamps: then only the bytes can tell.
        if (SettledWhenRead(*identity, old->readAtNs)) {
            entries_.splice(entries_.begin(), entries_, old);
            return old->text;
        }
    }
    const std::int64_t readAt = WallClockNs();
    std::string bytes = ReadBytes(*files_, path, FileAccess::kWhole).bytes;
    std::shared_ptr<const ScriptText> text;
    if (old != entries_.end() && old->identity == *identity && old->text->Bytes() == bytes)
        text = old->text;  // the same bytes: the lines and labels found so far stay
    else
        text = Parse(path, std::move(bytes));
    if (old != entries_.end()) entries_.erase(old);
    Remember({key, *identity, readAt, text});
    return text;
}

void ScriptCache::Remember(Entry entry) {
    entries_.push_front(std::move(entry));
    std::uint64_t bytes = 0;
    std::size_t kept = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        bytes += it->text->Bytes().size();
        ++kept;
        // The newest entry stays whatever its size; older ones go past either bound.
        if (it != entries_.begin() && (kept > kMaxEntries || bytes > kMaxBytes)) {
            bytes -= it->text->Bytes().size();
            --kept;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void ScriptFile::Open(const std::filesystem::path& path, ScriptCache* cache, FileAccess& files) {
    text_ = cache ? cache->Load(path) : Parse(path, ReadBytes(files, path, FileAccess::kWhole).bytes);
    next_ = 0;
}

bool ScriptFile::OpenBeginning(const std::filesystem::path& path, std::size_t maxBytes, FileAccess& files) {
    ReadResult read = ReadBytes(files, path, maxBytes);
    bool more = read.more;
    std::string bytes = std::move(read.bytes);
    // Whatever follows an end-of-file byte is no part of the script.
    if (bytes.find('\x1A') != std::string::npos) more = false;
    text_ = Parse(path, std::move(bytes));
    next_ = 0;
    return more;
}

void ScriptFile::OpenFromText(const std::string& content) {
    text_ = std::make_shared<const ScriptText>(content);
    next_ = 0;
}

int ScriptFile::Close() {
    const int error = text_ ? 0 : 103;
    text_.reset();
    next_ = 0;
    return error;
}

}  // namespace qelvo
