#pragma once
#include <string>
#include <string_view>

#include "engine/InterpreterState.h"

namespace qelvo {

// Quiet reads and writes of the user variable store (the state's tables) for the
// interpreter's hot paths. They show no troubleshooting messages, so callers use them only
// at levels where the full SetUserVariable / GetUserVariable (variables/UserVariables.cpp)
// would show none either, and fall back on those otherwise. Both look names up as those do.

// The name a variable is stored under: upper-cased, without its leading percent signs.
std::string StoredName(std::string_view name);
void StoredNameInto(std::string_view name, std::string& key);  // the same into a buffer of the caller's

// The slot of a variable, 0 when the name has none (or is empty).
int FindUserVariableSlot(InterpreterState& s, std::string_view name);

// The stored value of a variable, or nullptr when the name has no slot (or is empty).
const std::string* FindUserVariableValue(InterpreterState& s, std::string_view name);

// Replaces the value of a variable that already has a slot; false, and nothing changed,
// when it has none.
bool ReplaceUserVariableValue(InterpreterState& s, std::string_view name, std::string_view value);

// A name or value that SetUserVariable("set " + name + " " + value) would read back as
// exactly one item: not empty, and without blanks, tabs, commas or quotes.
bool IsSingleItem(std::string_view text);

}  // namespace qelvo
