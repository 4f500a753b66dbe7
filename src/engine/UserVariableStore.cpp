/*
 * Finds script variables by name in the interpreter state's tables and reads or replaces their
 * values in place. A name becomes a key, the index turns the key into a slot, and the slot picks
 * the value. Nothing here adds a slot, but each lookup overwrites the state's shared key buffer.
 */
#include "engine/UserVariableStore.h"

#include "engine/TextTools.h"

namespace qelvo {

void StoredNameInto(std::string_view name, std::string& key) {
    // The name must not be a view of key itself, which is emptied before the name is read.
    key.clear();
    // Inner percent signs stay: "%%ab%c" gives "AB%C", while "%%" leaves the key empty.
    const std::size_t first = name.find_first_not_of('%');
    if (first == std::string_view::npos) return;
    key.assign(name.substr(first));
    UpperCaseInPlace(key);
}

std::string StoredName(std::string_view name) {
    std::string key;
    StoredNameInto(name, key);
    return key;
}

namespace {

// The slot of a name, 0 when it has none; the key is built in the state's own buffer.
int QuietSlot(InterpreterState& s, std::string_view name) {
    StoredNameInto(name, s.sVariableKey);
    if (s.sVariableKey.empty()) return 0;
    const auto it = s.UserVariableIndex.find(s.sVariableKey);
    return it == s.UserVariableIndex.end() ? 0 : it->second;
}

}  // namespace

int FindUserVariableSlot(InterpreterState& s, std::string_view name) { return QuietSlot(s, name); }

const std::string* FindUserVariableValue(InterpreterState& s, std::string_view name) {
    const int i = QuietSlot(s, name);
    // Points into the table, so replacing this variable later changes the text the caller sees.
    return i > 0 ? &s.UserVariableValues[static_cast<std::size_t>(i)] : nullptr;
}

bool ReplaceUserVariableValue(InterpreterState& s, std::string_view name, std::string_view value) {
    const int i = QuietSlot(s, name);
    if (i <= 0) return false;
    s.UserVariableValues[static_cast<std::size_t>(i)].assign(value);
    return true;
}

bool IsSingleItem(std::string_view text) { return !text.empty() && text.find_first_of(" \t,\"") == std::string_view::npos; }

}  // namespace qelvo
