#pragma once
#include <string>
#include <vector>

#include "engine/TextTools.h"

namespace qelvo {

class TformQelvoscript1;

// The items of one command, numbered as ItemN numbers them: item 1 is the command word.
// The handlers, the pre-run check and the media read-ahead all read a command's items
// here. A run's items are all as written, expansion being done; the tools that look at a
// script before it runs see each word that begins with '%' unexpanded, standing for one
// item that is built from variables.
class CommandItems {
public:
    CommandItems() = default;
    // `built[k]`: item k + 1 holds a word built from variables; missing entries: none does.
    explicit CommandItems(std::vector<std::string> items, std::vector<bool> built = {});
    // The items of a command as the run has it, expanded.
    static CommandItems Of(const std::string& command);

    int Count() const { return static_cast<int>(items_.size()); }
    // The text of item n ("" when the command has fewer items).
    const std::string& Item(int n) const;
    // Item n holds a word built from variables: its text is what the script wrote.
    bool Built(int n) const;
    // Neither item n nor any item before it is built: it is the item the run will see
    // wherever the variables' values hold blanks or commas.
    bool AsWritten(int n) const { return n <= firstBuilt_ - 1 || firstBuilt_ == 0; }
    // The command that begins at item n (the one a condition guards).
    CommandItems From(int n) const;

private:
    std::vector<std::string> items_;
    std::vector<bool> built_;
    int firstBuilt_ = 0;  // the first built item; 0: none is
};

// What kind of file the items of a command name.
enum class FileKind { None, Script, Picture, Sound, SlotList, Result };

// How the name of the file is made from its items.
enum class FileJoin {
    Alone,          // the name item as it is
    PictureFolder,  // the folder item, one separator, the name (see PictureFileName)
    Prefix,         // the prefix item written before the name, as the player takes it
};

struct FileItems {
    FileKind kind = FileKind::None;
    int name = 0;  // the item that names the file (the first of a slot list)
    int with = 0;  // the item joined to it; 0: none
    FileJoin join = FileJoin::Alone;
};

// What an item must be for the command to take it as the script means it.
enum class ValueKind {
    Number,       // a number, as IsNumber reads one
    WholeNumber,  // a whole number from -32768 to 32767, in digits
    Attenuation,  // an attenuator level: a whole number from 0 to 50 (none: 0)
    Time,      // a number of seconds
    Level,     // a trouble-shooting level: a whole number or a word such as ON
    Layout,    // a screen layout's name
    Operator,  // a comparison of IF
};

struct ValueItem {
    int item = 0;
    ValueKind kind = ValueKind::Time;
    const char* what = "";     // how a finding names the item ("time", "operand")
    const char* ignored = "";  // what the run does when the item is no such value
    bool andAfter = false;     // every item after it is one too (the operands of SUM)
};

// What the items of a command are, beside its handler: the one description of them that
// the handlers, the check and the read-ahead read.
struct CommandSpec {
    FileItems file;
    int label = 0;    // the item that names a label to jump to; 0: none
    int guarded = 0;  // the item where the command this one guards begins (a THEN may stand
                      // there first); 0: it guards none
    std::vector<ValueItem> values;
    bool draws = false;  // it draws from RAND's generator
};

// One row of the dispatcher's table: the command words (a keyword list such as
// " ASK PROMPT ", or one word for an exact match), the handler and what its items are.
struct CommandRow {
    const char* words;
    enum Match { List, Exact, ExactYes, ExactNo } match;
    void (*handler)(TformQelvoscript1& form, const CommandRow& row);
    CommandSpec spec = {};
};

// The command table, in the order of testing. Nothing else lists the commands.
const std::vector<CommandRow>& CommandTable();

// The row an upper-cased command word selects, taking IFYES and IFNO as matched whatever
// the last answer was; nullptr when the word is in no row.
const CommandRow* CommandRowFor(const std::string& word);

// The command a guarding command `items` (of `row`) guards, from its own word, after an
// optional THEN; empty (Count() == 0) when it guards none.
CommandItems GuardedCommand(const CommandRow& row, const CommandItems& items);

// The level TROUBLE sets for its upper-cased argument; false when it leaves the level as it is.
bool TroubleLevel(const std::string& word, int& level);

// A subcommand of DXSOUND: its word (upper case), what it does to the current slot, and
// whether it takes the item after it as its value.
struct SlotSubcommand {
    const char* word;
    void (*handler)(TformQelvoscript1& form, const std::string& value);
    bool takesValue;
};

const std::vector<SlotSubcommand>& SlotSubcommands();

// The subcommand an upper-cased item names; nullptr when it names a slot or a file.
const SlotSubcommand* SlotSubcommandFor(const std::string& upperItem);

// Hands each item of a DXSOUND command (from `first`, an item number) to `name` when it
// names a slot or a file and to `sub` when it is a subcommand, with its value; the value of
// a subcommand that takes one is never a name, whatever it holds.
template <class Name, class Sub>
void ForEachSlotItem(const CommandItems& items, int first, Name&& name, Sub&& sub) {
    for (int k = first; k <= items.Count(); ++k) {
        const SlotSubcommand* s = SlotSubcommandFor(UpperCase(items.Item(k)));
        if (!s) {
            name(k);
            continue;
        }
        int value = 0;
        if (s->takesValue && ++k <= items.Count()) value = k;
        sub(*s, value);
    }
}

// The file a command's items name, joined as the command joins it; "" when the row names none.
std::string NamedFile(const FileItems& file, const CommandItems& items);

// The items of `file` that go into its name: true when `holds` holds for each of them.
template <class Holds>
bool FileItemsAll(const FileItems& file, Holds&& holds) {
    return holds(file.name) && (file.with == 0 || holds(file.with));
}

}  // namespace qelvo
