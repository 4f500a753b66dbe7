#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::PicturePlacement(const std::string&, const std::string&, const std::string&) { }
void TformQelvoscript1::TextPict(const std::string&) { }
void TformQelvoscript1::MimicImageSizeToRichEditBox(Control, Control) { }
void TformQelvoscript1::RichEditText(Control, const std::string&) { }

}  // namespace qelvo
