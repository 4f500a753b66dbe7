#pragma once

namespace qelvo {
class TformQelvoscript1;
}

namespace qelvo::qt {

// What the window reports: its key presses, clicks, close and the selection controls' events.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void KeyPressed(unsigned char key) = 0;
    virtual void ImageClick(int box) = 0;
    virtual void RichEditMouseDown(int box) = 0;
    virtual void FormClose() = 0;
    virtual void DriveComboBox1Change() = 0;
    virtual void DirectoryListBox1Change() = 0;
    virtual void FilterComboBox1Change() = 0;
    virtual void FileListBox1Click() = 0;
    virtual void FileListBox1DblClick() = 0;
    virtual void btnStartClick() = 0;
    virtual void btnCancelClick() = 0;
};

// Hands every window event to the form's handler of the same name, and does nothing else.
class FormEvents final : public WindowEvents {
public:
    explicit FormEvents(TformQelvoscript1& form) : form_(&form) {}
    void KeyPressed(unsigned char key) override;
    void ImageClick(int box) override;
    void RichEditMouseDown(int box) override;
    void FormClose() override;
    void DriveComboBox1Change() override;
    void DirectoryListBox1Change() override;
    void FilterComboBox1Change() override;
    void FileListBox1Click() override;
    void FileListBox1DblClick() override;
    void btnStartClick() override;
    void btnCancelClick() override;

private:
    TformQelvoscript1* form_;
};

}  // namespace qelvo::qt
