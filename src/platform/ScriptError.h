#pragma once
#include <stdexcept>
#include <string>

namespace qelvo {

// An error that ends the current run: caught once where the run begins and shown in an error box.
class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qelvo
