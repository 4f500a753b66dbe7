#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::SetUserVariable(const std::string&) { }
std::string TformQelvoscript1::GetUserVariable(const std::string&) { return {}; }
int TformQelvoscript1::GetUserVariableN(const std::string&) { return 0; }
void TformQelvoscript1::PointerCommand() { }

}  // namespace qelvo
