#pragma once
#include <string>

namespace qelvo {

// True when the upper-cased text is one of the comparison operators of IF.
bool IsIfOperator(const std::string& op);

}  // namespace qelvo
