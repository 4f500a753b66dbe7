#pragma once
#include <string>

#include "platform/Shell.h"

namespace qelvo::qt {

// START's way out: a program is started directly with its parameters split as a
// command line (never through a shell, so a parameter cannot carry a second
// command); anything else is opened with the application the desktop associates
// with it.
//
// What counts as a program: an existing regular file with the executable bit that
// begins as a program does (an ELF header or "#!"), or a bare name found on the
// search path. Every other existing file or folder is a document (also one that a
// file system marks executable). A name of the form scheme://... is opened as a
// URL. A name that is none of these does nothing, as a failed shell call does.
class QtShell : public Shell {
public:
    void Execute(const std::string& file, const std::string& parameters, const std::string& directory) override;
};

}  // namespace qelvo::qt
