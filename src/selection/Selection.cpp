#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::DriveComboBox1Change() { }
void TformQelvoscript1::DirectoryListBox1Change() { }
void TformQelvoscript1::FilterComboBox1Change() { }
void TformQelvoscript1::FileListBox1Click() { }
void TformQelvoscript1::TextPreview(const std::string&) { }
void TformQelvoscript1::FileListBox1DblClick() { }
void TformQelvoscript1::btnStartClick() { }
void TformQelvoscript1::btnCancelClick() { }

}  // namespace qelvo
