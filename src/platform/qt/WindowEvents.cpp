/*
 * Hands each window event straight on to the form method of the same name, unchanged and in the
 * order of arrival. It keeps no queue and filters nothing, so the form must exist whenever an
 * event comes in.
 */
#include "platform/qt/WindowEvents.h"

#include "engine/ScriptSelect.h"

namespace qelvo::qt {

void FormEvents::KeyPressed(unsigned char key) { form_->KeyPressed(key); }
void FormEvents::ImageClick(int box) { form_->ImageClick(box); }
void FormEvents::RichEditMouseDown(int box) { form_->RichEditMouseDown(box); }
void FormEvents::FormClose() { form_->FormClose(); }
void FormEvents::DriveComboBox1Change() { form_->DriveComboBox1Change(); }
void FormEvents::DirectoryListBox1Change() { form_->DirectoryListBox1Change(); }
void FormEvents::FilterComboBox1Change() { form_->FilterComboBox1Change(); }
void FormEvents::FileListBox1Click() { form_->FileListBox1Click(); }
void FormEvents::FileListBox1DblClick() { form_->FileListBox1DblClick(); }
void FormEvents::btnStartClick() { form_->btnStartClick(); }
void FormEvents::btnCancelClick() { form_->btnCancelClick(); }

}  // namespace qelvo::qt
