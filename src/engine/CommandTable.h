#pragma once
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

}  // namespace qelvo
