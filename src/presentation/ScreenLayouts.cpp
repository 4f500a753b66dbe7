#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::FormatScreenLayout(const std::string&) { }
void TformQelvoscript1::HideTheBoxes() { }

}  // namespace qelvo
