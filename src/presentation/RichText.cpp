#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::ShowRichText(const std::string&) { }

}  // namespace qelvo
