#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::SumParser(const std::string&) { }
void TformQelvoscript1::MultiplicationParser(const std::string&) { }
void TformQelvoscript1::DivParser(const std::string&) { }
void TformQelvoscript1::IncParser(const std::string&) { }
void TformQelvoscript1::RandParser(const std::string&) { }
void TformQelvoscript1::ConcatCommand(const std::string&) { }
std::uint32_t TformQelvoscript1::RandomDraw(std::uint32_t) { return 0; }

}  // namespace qelvo
