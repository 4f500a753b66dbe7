#include "engine/ScriptFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/TextTools.h"
#include "platform/ScriptError.h"

namespace qelvo {

void ScriptFile::Open(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("Cannot open script file " + path.string() + ": " + std::strerror(errno));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ScriptError("Cannot read script file " + path.string());
    Split(content);
}

void ScriptFile::OpenFromText(const std::string& content) { Split(content); }

int ScriptFile::Close() {
    const int error = open_ ? 0 : 103;
    open_ = false;
    lines_.clear();
    next_ = 0;
    indexed_ = false;
    byItem_.clear();
    byWord_.clear();
    return error;
}

namespace {

std::string FirstWordUpper(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    return UpperCase(line.substr(i, j - i));
}

std::string Key(const std::string& line, ScriptFile::LabelKey key) {
    return key == ScriptFile::LabelKey::FirstItem ? UpperCase(ItemN(1, line)) : FirstWordUpper(line);
}

}  // namespace

void ScriptFile::BuildLabelIndex() const {
    byItem_.clear();
    byWord_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string item = Key(lines_[i], LabelKey::FirstItem);
        if (!item.empty() && item[0] == ':') byItem_[std::move(item)].push_back(i);
        std::string word = Key(lines_[i], LabelKey::FirstWord);
        if (!word.empty() && word[0] == ':') byWord_[std::move(word)].push_back(i);
    }
    indexed_ = true;
}

std::size_t ScriptFile::FindLabel(const std::string& label, std::size_t from, LabelKey key) const {
    if (label.empty() || label[0] != ':') {
        // Never asked for by the jumps; kept correct by a plain walk.
        for (std::size_t i = from; i < lines_.size(); ++i)
            if (Key(lines_[i], key) == label) return i;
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

void ScriptFile::Split(const std::string& content) {
    lines_.clear();
    next_ = 0;
    open_ = true;
    indexed_ = false;
    byItem_.clear();
    byWord_.clear();
    std::size_t end = content.find('\x1A');
    if (end == std::string::npos) end = content.size();
    std::size_t start = 0;
    while (start < end) {
        std::size_t i = start;
        while (i < end && content[i] != '\r' && content[i] != '\n') ++i;
        lines_.emplace_back(content, start, i - start);
        if (i < end && content[i] == '\r' && i + 1 < end && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
}

}  // namespace qelvo
