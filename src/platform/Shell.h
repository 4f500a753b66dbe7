#pragma once
#include <string>

namespace qelvo {

// Opens a document with its associated program, or starts a program, without waiting.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void Execute(const std::string& file, const std::string& parameters, const std::string& directory) = 0;
};

}  // namespace qelvo
