#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "engine/UserVariableStore.h"

namespace qelvo {

int TformQelvoscript1::GetUserVariableN(const std::string& name) {
    if (name.empty()) return -1;
    const std::string key = StoredName(name);
    if (key.empty()) return -1;
    InterpreterState& s = state;
    // The index gives the same slot as a scan in creation order would: names are unique.
    const auto it = s.UserVariableIndex.find(key);
    if (it != s.UserVariableIndex.end()) {
        Trace(3, [&] {
            return "nTroubleshooting GetUserVariableN:\rfound user variable: " + key + "\r" + "at # " +
                   FloatToText(it->second, 3, 0);
        });
        return it->second;
    }
    Trace(2, [&] { return "nTroubleshooting GetUserVariableN:\rcan not find user variable: " + key; });
    return 0;
}

std::string TformQelvoscript1::GetUserVariable(const std::string& name) {
    if (name.empty()) return {};
    const int i = GetUserVariableN(name);
    return i > 0 ? state.UserVariableValues[static_cast<std::size_t>(i)] : std::string();
}

void TformQelvoscript1::SetUserVariable(const std::string& text) {
    InterpreterState& s = state;
    // Item 2 names the variable; items 3 on, joined by single blanks, are its value.
    ItemCursor cursor(text);
    std::string name;
    cursor.Skip();
    if (cursor.Next(name)) UpperCaseInPlace(name);
    // Items 3 on, joined by single blanks, appended to out straight from the text.
    auto appendValue = [cursor](std::string& out) mutable {
        std::string_view item;
        for (bool first = true; cursor.Next(item); first = false) {
            if (!first) out += ' ';
            out += item;
        }
    };
    // A long value is copied once, into its slot, once the slot is known. Where boxes are
    // shown first (their wait handles events), the value is taken before them.
    std::string early;
    const bool boxes = Tracing(2);
    if (boxes) appendValue(early);
    int i = GetUserVariableN(name);
    if (i == -1) {
        Trace(2, [&] { return "nTroubleshooting SetUserVariable:\rerror setting variable:" + name; });
        return;
    }
    if (i == 0) {
        const int slot = s.nUserVariableCount + 1;
        Trace(2, [&] {
            return "nTroubleshooting SetUserVariable:\rnamed: " + name + "\r" + "new at # " + FloatToText(slot, 3, 0);
        });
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
    std::string& stored = s.UserVariableValues[static_cast<std::size_t>(i)];
    // The text may be the slot's own value (a caller that passes it straight in).
    const bool aliased = text.data() >= stored.data() && text.data() <= stored.data() + stored.size();
    if (boxes) {
        stored.assign(early);  // keeps the slot's buffer
    } else if (aliased) {
        appendValue(early);
        stored.assign(early);
    } else {
        stored.clear();  // keeps the slot's buffer
        appendValue(stored);
    }
    ExpectPictureNamed(stored);
    Trace(3, [&] {
        return "nTroubleshooting SetUserVariable:\rsetting variable:\r" +
               s.UserVariableNames[static_cast<std::size_t>(i)] + "\r" + stored;
    });
}

void TformQelvoscript1::PointerCommand() {
    const std::string destination = state.sWord2;
    const std::string value = GetUserVariable(state.sWord3);
    SetUserVariable("set " + destination + " " + value);
}

}  // namespace qelvo
