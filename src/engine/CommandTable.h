#pragma once
#include <string>
#include <vector>

namespace qelvo {

class TformQelvoscript1;

// One row of the dispatcher's table: the command words (a keyword list such as
// " ASK PROMPT ", or one word for an exact match) and the handler.
struct CommandRow {
    const char* words;
    enum Match { List, Exact, ExactYes, ExactNo } match;
    void (*handler)(TformQelvoscript1& form);
};

// The command table, in the order of testing. Nothing else lists the commands.
const std::vector<CommandRow>& CommandTable();

// The row an upper-cased command word selects, taking IFYES and IFNO as matched whatever
// the last answer was; nullptr when the word is in no row.
const CommandRow* CommandRowFor(const std::string& word);

// The level TROUBLE sets for its upper-cased argument; false when it leaves the level as it is.
bool TroubleLevel(const std::string& word, int& level);

}  // namespace qelvo
