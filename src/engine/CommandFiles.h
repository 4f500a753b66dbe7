#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qelvo {

// Which items of a command name files, as the commands take them: one rule for the commands
// themselves and for the tools that look at a script before it runs (the pre-run check and the
// read-ahead of media).

// The file a PICTURE opens: the folder item, when there is one, joined to the name with one
// separator (none is added after a folder that ends in "\" or "/").
std::string PictureFileName(const std::string& name, std::string folder);

// True for the subcommands of DXSOUND (upper case); "/DB" takes a value besides.
bool IsSlotSubcommand(const std::string& upperItem);

// The positions in `items` of the DXSOUND items after the command word at `word` that name a
// slot or a sound file: every item but the subcommands and the value after "/DB".
std::vector<std::size_t> SlotNameItems(const std::vector<std::string>& items, std::size_t word = 0);

}  // namespace qelvo
