#pragma once
#include <string>

#include "engine/CommandTable.h"

namespace qelvo {

// How the commands that name files make the name they open: one rule for the commands
// themselves and for the tools that look at a script before it runs (the pre-run check and
// the read-ahead of media).

// The file a PICTURE opens: the folder item, when there is one, joined to the name with one
// separator (none is added after a folder that ends in "\" or "/").
std::string PictureFileName(const std::string& name, std::string folder);

// The name the items `name` and `with` make, joined as `join` says.
std::string JoinedFileName(FileJoin join, const std::string& name, const std::string& with);

}  // namespace qelvo
