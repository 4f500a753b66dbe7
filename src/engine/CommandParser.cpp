#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::CommandParser() { }
std::string TformQelvoscript1::ExpandedCommand(const std::string&) { return {}; }
void TformQelvoscript1::ProcessCommandRemainder(int) { }
void TformQelvoscript1::TroubleCommand() { }
void TformQelvoscript1::HaltCommand() { }

}  // namespace qelvo
