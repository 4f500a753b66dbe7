#pragma once
#include <string>

namespace qelvo {

// True when FORMAT knows the upper-cased name as a layout.
bool IsLayoutName(const std::string& name);

}  // namespace qelvo
