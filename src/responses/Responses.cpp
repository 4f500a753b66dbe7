#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::ReadUserResponse(const std::string&) { }
void TformQelvoscript1::Wait(const std::string&) { }
void TformQelvoscript1::ResponseParser(const std::string&) { }
void TformQelvoscript1::KeyPressed(unsigned char) { }
void TformQelvoscript1::ImageClick(int) { }
void TformQelvoscript1::RichEditMouseDown(int) { }

}  // namespace qelvo
