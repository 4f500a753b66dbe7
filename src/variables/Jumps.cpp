#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::GotoParser() { }
void TformQelvoscript1::CallParser() { }
void TformQelvoscript1::ExitToParentScript() { }
void TformQelvoscript1::GotoScriptLabel(const std::string&) { }
void TformQelvoscript1::GotoScriptLine(int) { }

}  // namespace qelvo
