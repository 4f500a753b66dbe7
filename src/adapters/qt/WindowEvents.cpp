#include "adapters/qt/WindowEvents.h"

#include <exception>

#include "engine/ScriptSelect.h"

namespace qelvo::qt {

namespace {

// An error must not unwind through the toolkit's event loop, which would end the
// program in the middle of a session: it is shown, and the window goes on.
template <class Handler>
void Guarded(TformQelvoscript1& form, Handler handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        form.ShowRunError(e.what());
    }
}

}  // namespace

void FormEvents::KeyPressed(unsigned char key) { Guarded(*form_, [&] { form_->KeyPressed(key); }); }
void FormEvents::ImageClick(int box) { Guarded(*form_, [&] { form_->ImageClick(box); }); }
void FormEvents::RichEditMouseDown(int box) { Guarded(*form_, [&] { form_->RichEditMouseDown(box); }); }
void FormEvents::FormClose() { Guarded(*form_, [&] { form_->FormClose(); }); }
void FormEvents::DriveComboBox1Change() { Guarded(*form_, [&] { form_->DriveComboBox1Change(); }); }
void FormEvents::DirectoryListBox1Change() { Guarded(*form_, [&] { form_->DirectoryListBox1Change(); }); }
void FormEvents::FilterComboBox1Change() { Guarded(*form_, [&] { form_->FilterComboBox1Change(); }); }
void FormEvents::FileListBox1Click() { Guarded(*form_, [&] { form_->FileListBox1Click(); }); }
void FormEvents::FileListBox1DblClick() { Guarded(*form_, [&] { form_->FileListBox1DblClick(); }); }
void FormEvents::btnStartClick() { Guarded(*form_, [&] { form_->btnStartClick(); }); }
void FormEvents::btnCancelClick() { Guarded(*form_, [&] { form_->btnCancelClick(); }); }

}  // namespace qelvo::qt
