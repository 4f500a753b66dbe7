#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::IfParser() { }

}  // namespace qelvo
