#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::StartScript() { }
void TformQelvoscript1::OpenScript(const std::string&) { }
void TformQelvoscript1::ReadScriptFile() { }
void TformQelvoscript1::ParseScriptLine() { }

}  // namespace qelvo
