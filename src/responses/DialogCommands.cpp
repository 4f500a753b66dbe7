#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::MessageOK(const std::string&) { }
void TformQelvoscript1::YesNoMessageBox(const std::string&) { }
void TformQelvoscript1::Ask(const std::string&, const std::string&, const std::string&) { }
void TformQelvoscript1::MessageAbortIgnore(const std::string&) { }
bool TformQelvoscript1::WarningOKCancel(const std::string&) { return false; }
void TformQelvoscript1::ShowRunError(const std::string&) { }

}  // namespace qelvo
