#include "walk/LiteralMedia.h"

#include <set>
#include <unordered_set>

#include "engine/CommandTable.h"
#include "engine/ScriptFile.h"
#include "platform/SoundPlayer.h"
#include "platform/Window.h"
#include "walk/ScriptWalk.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Guards against a web of scripts that would make the walk itself the slow part of a start.
constexpr std::size_t kMostScripts = 1000;
// A script larger than this is not walked: that would slow the start for little.
constexpr std::uintmax_t kLargestScript = std::uintmax_t{256} << 20;

// The visitor that collects media. It takes an item only where no variable comes before
// it: a value with blanks or commas would move it, and what is read ahead must be what the
// run opens.
class MediaCollector : public ScriptVisitor {
public:
    LiteralMedia media;

    bool Takes(const CommandItems& items, int n) const override { return items.AsWritten(n); }
    bool Wants(const CommandRow* row) const override {
        if (!row) return false;
        const FileKind kind = row->spec.file.kind;
        return kind == FileKind::Picture || kind == FileKind::Sound || kind == FileKind::SlotList;
    }

    void ScriptBegins(const WalkedScript& script) override { media.scripts.push_back(script.path); }

    void Command(const WalkedCommand& c) override {
        const FileItems& file = c.row->spec.file;
        if (file.kind == FileKind::SlotList) {
            ForEachSlotItem(
                c.items, file.name,
                [&](int k) {
                    if (Takes(c.items, k)) Add(c, media.sounds, c.items.Item(k));
                },
                [](const SlotSubcommand&, int) {});
            return;
        }
        if (!FileItemsAll(file, [&](int n) { return Takes(c.items, n); })) return;
        Add(c, file.kind == FileKind::Picture ? media.pictures : media.sounds, NamedFile(file, c.items));
    }

private:
    void Add(const WalkedCommand& c, std::vector<fs::path>& list, const std::string& name) {
        // A long script names the same few files over and over: each name is resolved once.
        if (name.empty() || !namesMet_.insert((&list == &media.pictures ? "p" : "s") + name).second ||
            !c.walk.IsFile(name))
            return;
        fs::path path = c.walk.Resolve(name);
        // A file met under two spellings (case, backslashes, links) is one file.
        if (seen_.insert((&list == &media.pictures ? "p" : "s") + ScriptWalk::FileKey(path)).second)
            list.push_back(std::move(path));
    }

    std::set<std::string> seen_;
    std::unordered_set<std::string> namesMet_;
};

}  // namespace

LiteralMedia FindLiteralMedia(const std::string& scriptName, ScriptCache* cache) {
    WalkOptions options;
    options.mostScripts = kMostScripts;
    options.largestScript = kLargestScript;
    ScriptWalk walk(options, cache);
    MediaCollector collector;
    walk.Walk(scriptName, collector);
    return std::move(collector.media);
}

void MediaReadAhead::Starting(const std::string& scriptName, ScriptCache& scripts) {
    const LiteralMedia media = FindLiteralMedia(scriptName, &scripts);
    window_.PreloadPictures(media.pictures);
    for (const fs::path& sound : media.sounds) player_.Preload(sound);
}

}  // namespace qelvo
