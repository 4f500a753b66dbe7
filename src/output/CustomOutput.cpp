#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::SaveCustomOutput(const std::string&) { }

}  // namespace qelvo
