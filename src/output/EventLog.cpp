#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::EventLog(const std::string&) { }
void TformQelvoscript1::DumpEventLog() { }

}  // namespace qelvo
