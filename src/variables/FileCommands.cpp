#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::DeleteParser(const std::string&) { }
void TformQelvoscript1::RenameFileParser(const std::string&, const std::string&) { }
void TformQelvoscript1::StartExecutable(const std::string&, const std::string&, const std::string&) { }

}  // namespace qelvo
