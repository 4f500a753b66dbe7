#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"

namespace qelvo {

namespace {

// Upper-cased, without its leading percent signs.
std::string StoredName(const std::string& name) {
    std::string up = UpperCase(name);
    const std::size_t first = up.find_first_not_of('%');
    return first == std::string::npos ? std::string() : up.substr(first);
}

}  // namespace

int TformQelvoscript1::GetUserVariableN(const std::string& name) {
    if (name.empty()) return -1;
    const std::string key = StoredName(name);
    if (key.empty()) return -1;
    InterpreterState& s = state;
    // The index gives the same slot as a scan in creation order would: names are unique.
    const auto it = s.UserVariableIndex.find(key);
    if (it != s.UserVariableIndex.end()) {
        if (s.nTroubleshooting >= 3)
            MessageOK("nTroubleshooting GetUserVariableN:\rfound user variable: " + key + "\r" + "at # " +
                      FloatToText(it->second, 3, 0));
        return it->second;
    }
    if (s.nTroubleshooting >= 2) MessageOK("nTroubleshooting GetUserVariableN:\rcan not find user variable: " + key);
    return 0;
}

std::string TformQelvoscript1::GetUserVariable(const std::string& name) {
    if (name.empty()) return {};
    const int i = GetUserVariableN(name);
    return i > 0 ? state.UserVariableValues[static_cast<std::size_t>(i)] : std::string();
}

void TformQelvoscript1::SetUserVariable(const std::string& text) {
    InterpreterState& s = state;
    const std::vector<std::string> items = Items(text);
    const std::string name = items.size() >= 2 ? UpperCase(items[1]) : std::string();
    int i = GetUserVariableN(name);
    if (i == -1) {
        if (s.nTroubleshooting >= 2) MessageOK("nTroubleshooting SetUserVariable:\rerror setting variable:" + name);
        return;
    }
    if (i == 0) {
        const int slot = s.nUserVariableCount + 1;
        if (s.nTroubleshooting >= 2)
            MessageOK("nTroubleshooting SetUserVariable:\rnamed: " + name + "\r" + "new at # " + FloatToText(slot, 3, 0));
        if (slot > s.nUserVariableCapacity) {
            MessageAbortIgnore("nTroubleshooting SetUserVariable:\rToo many user variables!");
            return;
        }
        s.nUserVariableCount = slot;
        i = slot;
        const std::string key = StoredName(name);
        s.UserVariableNames[static_cast<std::size_t>(i)] = key;
        s.UserVariableIndex.emplace(key, i);
    }
    std::string value;
    for (std::size_t k = 2; k < items.size(); ++k) {
        if (k > 2) value += ' ';
        value += items[k];
    }
    std::string& stored = s.UserVariableValues[static_cast<std::size_t>(i)];
    stored = std::move(value);
    if (s.nTroubleshooting >= 3)
        MessageOK("nTroubleshooting SetUserVariable:\rsetting variable:\r" +
                  s.UserVariableNames[static_cast<std::size_t>(i)] + "\r" + stored);
}

void TformQelvoscript1::PointerCommand() {
    const std::string destination = state.sWord2;
    const std::string value = GetUserVariable(state.sWord3);
    SetUserVariable("set " + destination + " " + value);
}

}  // namespace qelvo
