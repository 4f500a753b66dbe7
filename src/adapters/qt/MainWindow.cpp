#include "adapters/qt/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/CommandLine.h"
#include "adapters/qt/TextCodec.h"

namespace qelvo::qt {

namespace {

QFont PixelFont(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

const char* const kDefaultPreview[16] = {
    "Hello-",
    "",
    "Select the desired Tonvik ",
    "Script",
    "by selecting the appropriate Drive, ",
    "Directory, ",
    "FileType and File Name.",
    "",
    "The Contents of that script will appear ",
    "here as a ",
    "preview.",
    "Once you have the desired script, click ",
    "on the ",
    "Start button to begin the test.",
    "",
    "-Pelorin",
};

// A text from the core may hold line breaks of its own; each becomes a line of the box.
QStringList SplitLines(const std::string& line) { return DecodeMultiline(line).split(QLatin1Char('\n')); }

}  // namespace

MainWindow::MainWindow() : QWidget(nullptr) {
    setWindowTitle(QStringLiteral("Qelvo Script by Pelorin 2001"));
    setFont(PixelFont("MS Sans Serif", 11));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The designed place and size are the outer rectangle, frame included.
    SetOuterGeometry(QRect(89, 206, 660, 400));

    // Created in the order of the design: later controls lie above earlier ones.
    lblPreview_ = new QLabel(QStringLiteral("Script Selection and Preview:"), this);
    lblPreview_->setGeometry(12, 4, 274, 24);
    lblPreview_->setFont(PixelFont("MS Sans Serif", 19, true));
    // Which build ran a session, told by the selection screen's caption; never over the stage.
    lblPreview_->setToolTip(QString::fromStdString(AboutText()));

    const int imageLefts[4] = {442, 482, 522, 562};
    for (int n = 1; n <= 4; ++n) {
        auto* box = new PictureBox(this);
        box->SetCache(&pictures_);
        box->setGeometry(imageLefts[n - 1], 8, 33, 25);
        box->hide();
        connect(box, &PictureBox::Clicked, this, [this, n] {
            if (events_) events_->ImageClick(n);
        });
        images_[static_cast<std::size_t>(n - 1)] = box;
    }

    drives_ = new QComboBox(this);
    drives_->setGeometry(12, 33, 151, 19);
    drives_->setToolTip(QStringLiteral("pull down this list to select a disk"));

    directories_ = new DirectoryList(this);
    directories_->setGeometry(12, 53, 151, 81);
    directories_->setToolTip(QStringLiteral("click or double click to hide or see more folders"));

    filters_ = new QComboBox(this);
    filters_->setGeometry(12, 138, 151, 21);
    filters_->setToolTip(QStringLiteral("pull down this list to show only certain file types"));
    for (const FileType& t : kFileTypes) filters_->addItem(QString::fromLatin1(t.label), QString::fromLatin1(t.mask));

    files_ = new FileList(this);
    files_->setGeometry(12, 158, 151, 82);
    files_->setToolTip(QStringLiteral("click on the file's name to select it for preview and running"));

    btnStart_ = new QPushButton(QStringLiteral("Start"), this);
    btnStart_->setGeometry(12, 256, 61, 20);
    btnStart_->setToolTip(QStringLiteral("Click here to begin the test"));

    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setGeometry(106, 256, 61, 20);
    btnCancel_->setToolTip(QStringLiteral("Click here to quit the program"));

    mmoPreview_ = new QPlainTextEdit(this);
    mmoPreview_->setGeometry(187, 33, 313, 243);
    mmoPreview_->setReadOnly(true);
    mmoPreview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoPreview_->setFont(PixelFont("Courier New", 12));
    mmoPreview_->setToolTip(QStringLiteral("This area will show you a preview of the Script"));
    for (const char* line : kDefaultPreview) AddLine(Control::mmoPreview, line);

    mmoTracking_ = new QPlainTextEdit(this);
    mmoTracking_->setGeometry(203, 187, 268, 81);
    mmoTracking_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoTracking_->setToolTip(QStringLiteral("This box is used for debugging the interpreter"));
    AddLine(Control::mmoTracking, "tracking window");
    mmoTracking_->hide();

    const int choiceGeometry[4][4] = {{506, 61, 65, 20}, {512, 68, 66, 20}, {519, 74, 65, 20}, {525, 81, 66, 20}};
    for (int n = 1; n <= 4; ++n) {
        auto* box = new ChoiceTextBox(this);
        const int* g = choiceGeometry[n - 1];
        box->setGeometry(g[0], g[1], g[2], g[3]);
        box->setFont(PixelFont("Comic Sans MS", 96, true));
        box->setCursor(Qt::PointingHandCursor);
        box->hide();
        connect(box, &ChoiceTextBox::Pressed, this, [this, n] {
            if (events_) events_->RichEditMouseDown(n);
        });
        choices_[static_cast<std::size_t>(n - 1)] = box;
        lines_[RichEditControl(n)].current = Alignment::Center;
    }

    richEdit0_ = new QTextEdit(this);
    richEdit0_->setGeometry(515, 119, 62, 58);
    richEdit0_->setReadOnly(true);
    richEdit0_->setUndoRedoEnabled(false);
    // Both bars, shown only while the text overflows, as a rich-text box has them by
    // default; always-on bars make the instructions look like a form field.
    richEdit0_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    richEdit0_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    richEdit0_->setFont(PixelFont("Courier New", 21, true));
    richEdit0_->document()->setDefaultFont(richEdit0_->font());
    // Keys typed while the subject reads the text must still reach the window.
    richEdit0_->setFocusPolicy(Qt::NoFocus);
    // A mouse button on the instructions does nothing: no selection, and no menu, which would
    // take the next click and key from a waiting READ. Its bars still scroll it.
    richEdit0_->setTextInteractionFlags(Qt::NoTextInteraction);
    richEdit0_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Lines break at blanks, and inside a word only where the word alone is wider than the box.
    richEdit0_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    richEdit0_->hide();

    QWidget* tabOrder[] = {drives_, directories_, filters_, files_, btnStart_, btnCancel_, mmoPreview_, mmoTracking_};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // The browsing controls start in the current folder.
    FillDrives();
    std::error_code ec;
    directories_->SetPath(std::filesystem::current_path(ec).string(), false);
    files_->SetDirectory(directories_->Path());
    files_->SetMask("*.lst");

    connect(drives_, &QComboBox::currentIndexChanged, this, [this] {
        if (events_ && !fillingDrives_) events_->DriveComboBox1Change();
    });
    connect(directories_, &DirectoryList::Changed, this, [this] {
        if (events_) events_->DirectoryListBox1Change();
    });
    connect(filters_, &QComboBox::currentIndexChanged, this, [this] {
        if (events_) events_->FilterComboBox1Change();
    });
    connect(files_, &FileList::FileClicked, this, [this] {
        if (events_) events_->FileListBox1Click();
    });
    // A run started from a list or a button is started from the event loop, not from inside
    // the widget's own mouse handling, so the widget is in a settled state while it runs.
    connect(files_, &FileList::FileDoubleClicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { if (events_) events_->FileListBox1DblClick(); }, Qt::QueuedConnection);
    });
    connect(btnStart_, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { if (events_) events_->btnStartClick(); }, Qt::QueuedConnection);
    });
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        if (events_) events_->btnCancelClick();
    });

    ApplyWindowFlags();
    drives_->setFocus();
}

MainWindow::~MainWindow() { events_ = nullptr; }

void MainWindow::FillDrives() {
    fillingDrives_ = true;
    drives_->clear();
    const std::vector<std::string> volumes = MountedVolumes();
    for (const std::string& v : volumes) drives_->addItem(DecodeText(v), QByteArray::fromStdString(v));
    std::error_code ec;
    const std::string current = VolumeOf(volumes, std::filesystem::current_path(ec).string());
    drives_->setCurrentIndex(std::max(0, drives_->findData(QByteArray::fromStdString(current))));
    driveIndex_ = drives_->currentIndex();
    fillingDrives_ = false;
}

QWidget* MainWindow::ControlWidget(Control c) const {
    switch (c) {
        case Control::Form: return const_cast<MainWindow*>(this);
        case Control::lblPreview: return lblPreview_;
        case Control::Image1: return images_[0];
        case Control::Image2: return images_[1];
        case Control::Image3: return images_[2];
        case Control::Image4: return images_[3];
        case Control::DriveComboBox1: return drives_;
        case Control::DirectoryListBox1: return directories_;
        case Control::FilterComboBox1: return filters_;
        case Control::FileListBox1: return files_;
        case Control::btnStart: return btnStart_;
        case Control::btnCancel: return btnCancel_;
        case Control::mmoPreview: return mmoPreview_;
        case Control::mmoTracking: return mmoTracking_;
        case Control::RichEdit0: return richEdit0_;
        case Control::RichEdit1: return choices_[0];
        case Control::RichEdit2: return choices_[1];
        case Control::RichEdit3: return choices_[2];
        case Control::RichEdit4: return choices_[3];
    }
    return nullptr;
}

// The frame the window system puts around the client area: none for a borderless window.
// Asked of the platform window each time, since the cached frame lags behind flag changes.
QMargins MainWindow::FrameMargins() const {
    if (borderStyle_ == BorderStyle::None || !windowHandle()) return {};
    return windowHandle()->frameMargins();
}

// Window systems tell the frame late (a window manager after it has framed the window): the
// outer rectangle asked for is kept and the client area refitted once the frame is known.
void MainWindow::RefitToFrame() {
    if (!requestedOuter_.isValid()) return;
    const QMargins m = FrameMargins();
    if (m == requestedMargins_) return;
    if (geometry() != requestedOuter_.marginsRemoved(requestedMargins_)) {
        requestedOuter_ = QRect();  // moved or resized since by someone else
        return;
    }
    requestedMargins_ = m;
    setGeometry(requestedOuter_.marginsRemoved(m));
}

void MainWindow::SetOuterGeometry(const QRect& outer) {
    const QMargins m = FrameMargins();
    requestedOuter_ = outer;
    requestedMargins_ = m;
    setGeometry(outer.marginsRemoved(m));
}

// On X the window manager frames the window after it is shown and tells the frame's size
// in a property, with no event of the toolkit's own: the refit waits for the window
// manager's reparenting, its configure and property notes (and runs after the toolkit
// has taken them in).
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "xcb_generic_event_t" && message && requestedOuter_.isValid()) {
        constexpr unsigned char kReparentNotify = 21, kConfigureNotify = 22, kPropertyNotify = 28;
        const unsigned char type = static_cast<const unsigned char*>(message)[0] & 0x7f;
        if (type == kReparentNotify || type == kConfigureNotify || type == kPropertyNotify)
            QMetaObject::invokeMethod(this, [this] { RefitToFrame(); }, Qt::QueuedConnection);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RefitToFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (surface_) surface_->setGeometry(rect());
    StageChanged();
    RefitToFrame();
}

int MainWindow::GetGeometry(Control control, Geometry what) {
    if (control == Control::Form) RefitToFrame();
    const QRect r = control == Control::Form ? geometry().marginsAdded(FrameMargins()) : ControlWidget(control)->geometry();
    switch (what) {
        case Geometry::Left: return r.x();
        case Geometry::Top: return r.y();
        case Geometry::Width: return r.width();
        case Geometry::Height: return r.height();
    }
    return 0;
}

void MainWindow::SetGeometry(Control control, Geometry what, int value) {
    StageChanged();
    if (control == Control::Form) {
        // The form's values are its outer rectangle; the client area lies inside the frame.
        RefitToFrame();
        const QMargins m = FrameMargins();
        QRect outer = geometry().marginsAdded(m);
        switch (what) {
            case Geometry::Left: outer.moveLeft(value); break;
            case Geometry::Top: outer.moveTop(value); break;
            case Geometry::Width: outer.setWidth(std::max(m.left() + m.right(), value)); break;
            case Geometry::Height: outer.setHeight(std::max(m.top() + m.bottom(), value)); break;
        }
        SetOuterGeometry(outer);
        return;
    }
    QWidget* w = ControlWidget(control);
    QRect r = w->geometry();
    switch (what) {
        case Geometry::Left: r.moveLeft(value); break;
        case Geometry::Top: r.moveTop(value); break;
        case Geometry::Width: r.setWidth(std::max(0, value)); break;
        case Geometry::Height: r.setHeight(std::max(0, value)); break;
    }
    w->setGeometry(r);
}

bool MainWindow::IsVisible(Control control) {
    if (control == Control::Form) return isVisible();
    return !ControlWidget(control)->isHidden();
}

void MainWindow::SetVisible(Control control, bool visible) {
    StageChanged();
    if (control == Control::Form) {
        if (!visible) {
            hide();
            return;
        }
        show();
        activateWindow();
        return;
    }
    ControlWidget(control)->setVisible(visible);
    if (!visible) FocusStageIfNeeded();
    UpdateSurface();
}

// With the selection controls hidden, keys must still come to the window.
void MainWindow::FocusStageIfNeeded() {
    QWidget* f = focusWidget();
    if (!f || f == this || !f->isVisibleTo(this)) setFocus(Qt::OtherFocusReason);
}

bool MainWindow::focusNextPrevChild(bool next) {
    // On the stage no control takes the focus, and Tab is a key like any other.
    for (QWidget* w : {static_cast<QWidget*>(drives_), static_cast<QWidget*>(directories_), static_cast<QWidget*>(filters_),
                       static_cast<QWidget*>(files_), static_cast<QWidget*>(btnStart_), static_cast<QWidget*>(btnCancel_),
                       static_cast<QWidget*>(mmoPreview_), static_cast<QWidget*>(mmoTracking_)})
        if (!w->isHidden() && w->isEnabled()) return QWidget::focusNextPrevChild(next);
    return false;
}

void MainWindow::SetEnabled(Control control, bool enabled) {
    StageChanged();
    // The text boxes over the pictures are disabled in the design, yet a press on them is a
    // response: they keep their flag here and never take the focus either way.
    const int c = static_cast<int>(control), r0 = static_cast<int>(Control::RichEdit0);
    if (c >= r0 && c <= r0 + 4) {
        richEditEnabled_[static_cast<std::size_t>(c - r0)] = enabled;
        if (control == Control::RichEdit0) richEdit0_->setEnabled(enabled);
        return;
    }
    ControlWidget(control)->setEnabled(enabled);
    if (!enabled) FocusStageIfNeeded();
}

bool MainWindow::IsEnabledInPort(Control control) const {
    const int c = static_cast<int>(control), r0 = static_cast<int>(Control::RichEdit0);
    if (c >= r0 && c <= r0 + 4) return richEditEnabled_[static_cast<std::size_t>(c - r0)];
    return ControlWidget(control)->isEnabled();
}

void MainWindow::ApplyWindowFlags() {
    Qt::WindowFlags flags = Qt::Window;
    if (borderStyle_ == BorderStyle::None) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderIcons_.minimize) flags |= Qt::WindowMinimizeButtonHint;
        if (borderIcons_.maximize) flags |= Qt::WindowMaximizeButtonHint;
        if (borderIcons_.help) flags |= Qt::WindowContextHelpButtonHint;
    }
    if (flags == windowFlags()) return;
    // A framed window is no full-screen stage.
    if (borderStyle_ != BorderStyle::None && (windowState() & Qt::WindowFullScreen))
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (QWindow* handle = windowHandle(); handle && isVisible()) {
        // A shown window gets its new frame as it stands. Hiding it for the change (as the
        // widget's own flag setter does) blanks the screen for a moment, and a window manager
        // may map it again with the full-screen state it saw on the withdrawn window.
        overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    const QRect g = geometry();
    setWindowFlags(flags);
    setGeometry(g);
}

void MainWindow::SetBorderStyle(BorderStyle style) {
    StageChanged();
    borderStyle_ = style;
    ApplyWindowFlags();
    if (windowState_ == WindowState::Maximized && style == BorderStyle::None) FillScreen();
}

void MainWindow::SetBorderIcons(BorderIcons icons) {
    borderIcons_ = icons;
    ApplyWindowFlags();
}

// Without a window manager nothing maximizes a window: it takes the screen's geometry itself.
// The borderless stage also asks a window manager for full screen, so that no desktop panel
// stays above the stimulus.
void MainWindow::FillScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    requestedOuter_ = QRect();
    setGeometry(borderStyle_ == BorderStyle::None ? s->geometry() : s->availableGeometry());
    if (borderStyle_ == BorderStyle::None && !(windowState() & Qt::WindowFullScreen))
        setWindowState(windowState() | Qt::WindowFullScreen);
    if (isVisible()) {
        activateWindow();
    }
}

void MainWindow::SetWindowState(WindowState state) {
    StageChanged();
    if (state == WindowState::Maximized) {
        if (windowState_ == WindowState::Normal) normalGeometry_ = geometry();
        windowState_ = state;
        FillScreen();
        return;
    }
    const bool wasMaximized = windowState_ == WindowState::Maximized;
    windowState_ = state;
    if (windowState() & Qt::WindowFullScreen) setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (wasMaximized && normalGeometry_.isValid()) setGeometry(normalGeometry_);
}

void MainWindow::Close() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (events_) events_->FormClose();
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Keys count only when the window itself holds the focus, not a selection control.
    QWidget* f = QApplication::focusWidget();
    // X gives the Delete key the character 127; where the scripts come from it types
    // nothing, like the arrow keys, so it is no response.
    // Alt or the logo key with a letter is a command to the system, which types nothing
    // where the scripts come from, though X hands it the letter. AltGr sets neither on X;
    // where it arrives as Ctrl+Alt, the printable character it typed is one.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const QString& text = event->text();
    const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier) && printable;
    const bool systemKey = ((mods & Qt::AltModifier) && !altGr) || (mods & Qt::MetaModifier);
    const bool typesCharacter = !event->text().isEmpty() && event->key() != Qt::Key_Delete && !systemKey;
    if (events_ && (!f || f == this) && typesCharacter) {
        event->accept();
        for (char32_t c : event->text().toUcs4()) events_->KeyPressed(Windows1252Byte(c));
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::LoadPicture(Control image, const std::filesystem::path& file) {
    const int n = static_cast<int>(image) - static_cast<int>(Control::Image1) + 1;
    if (n < 1 || n > 4) return;
    images_[static_cast<std::size_t>(n - 1)]->SetPicture(pictures_.Get(file));
    StageChanged();
}

void MainWindow::PreloadPictures(const std::vector<std::filesystem::path>& files) { pictures_.Preload(files); }

void MainWindow::ExpectPicture(const std::filesystem::path& file) { pictures_.Expect(file); }

bool MainWindow::IsTextBox(Control c) const {
    const int i = static_cast<int>(c);
    return c == Control::mmoPreview || c == Control::mmoTracking ||
           (i >= static_cast<int>(Control::RichEdit0) && i <= static_cast<int>(Control::RichEdit4));
}

const LineList& MainWindow::Lines(Control box) const {
    static const LineList none;
    const auto it = lines_.find(box);
    return it == lines_.end() ? none : it->second;
}

void MainWindow::ClearLines(Control box) {
    if (!IsTextBox(box)) return;
    StageChanged();
    LineList& l = lines_[box];
    l.lines.clear();
    l.alignments.clear();
    Render(box);
}

void MainWindow::AddLine(Control box, const std::string& line) {
    if (!IsTextBox(box)) return;
    StageChanged();
    LineList& l = lines_[box];
    const std::size_t first = l.lines.size();
    for (const QString& part : SplitLines(line)) {
        l.lines.push_back(part);
        l.alignments.push_back(l.current);
    }
    RenderAppended(box, first);
}

void MainWindow::InsertLine(Control box, int index, const std::string& line) {
    if (!IsTextBox(box)) return;
    StageChanged();
    LineList& l = lines_[box];
    if (index < 0 || index > static_cast<int>(l.lines.size())) return;
    if (index == static_cast<int>(l.lines.size())) {
        AddLine(box, line);
        return;
    }
    const QStringList parts = SplitLines(line);
    l.lines.insert(l.lines.begin() + index, parts.begin(), parts.end());
    l.alignments.insert(l.alignments.begin() + index, static_cast<std::size_t>(parts.size()), l.current);
    if (box == Control::RichEdit0) {
        RenderInserted(index, parts.size());
        return;
    }
    Render(box);
}

// Only the new paragraphs are added: drawing the whole box anew made a run of
// insertions into a long text take minutes.
void MainWindow::RenderInserted(int index, qsizetype count) {
    const LineList& l = lines_[Control::RichEdit0];
    QTextDocument* doc = richEdit0_->document();
    for (qsizetype k = 0; k < count; ++k) {
        const int n = index + static_cast<int>(k);
        // The old paragraph n moves down: the new text goes in front of it and is split off.
        QTextCursor cursor(doc->findBlockByNumber(n));
        const QTextBlockFormat old = cursor.blockFormat();
        cursor.insertText(l.lines[static_cast<std::size_t>(n)]);
        cursor.insertBlock(old);
        QTextCursor added(doc->findBlockByNumber(n));
        QTextBlockFormat format = old;
        format.setAlignment(ToQt(l.alignments[static_cast<std::size_t>(n)]));
        added.setBlockFormat(format);
    }
}

int MainWindow::LineCount(Control box) { return static_cast<int>(Lines(box).lines.size()); }

void MainWindow::SetParagraphAlignment(Control box, Alignment alignment) {
    if (!IsTextBox(box)) return;
    lines_[box].current = alignment;
}

void MainWindow::Render(Control box) {
    const LineList& l = lines_[box];
    if (box == Control::mmoPreview || box == Control::mmoTracking) {
        auto* edit = box == Control::mmoPreview ? mmoPreview_ : mmoTracking_;
        edit->setPlainText(QStringList(l.lines.begin(), l.lines.end()).join(QLatin1Char('\n')));
        return;
    }
    if (box == Control::RichEdit0) {
        richEdit0_->document()->clear();
        RenderAppended(box, 0);
        return;
    }
    choices_[static_cast<std::size_t>(static_cast<int>(box) - static_cast<int>(Control::RichEdit1))]->SetLines(l);
}

void MainWindow::RenderAppended(Control box, std::size_t firstNew) {
    const LineList& l = lines_[box];
    if (box == Control::mmoPreview || box == Control::mmoTracking) {
        auto* edit = box == Control::mmoPreview ? mmoPreview_ : mmoTracking_;
        for (std::size_t i = firstNew; i < l.lines.size(); ++i) edit->appendPlainText(l.lines[i]);
        edit->verticalScrollBar()->setValue(0);
        return;
    }
    if (box == Control::RichEdit0) {
        QTextCursor cursor(richEdit0_->document());
        cursor.movePosition(QTextCursor::End);
        for (std::size_t i = firstNew; i < l.lines.size(); ++i) {
            if (i > 0) cursor.insertBlock();
            QTextBlockFormat format = cursor.blockFormat();
            format.setAlignment(ToQt(l.alignments[i]));
            cursor.setBlockFormat(format);
            cursor.insertText(l.lines[i]);
        }
        return;
    }
    Render(box);
}

bool MainWindow::PresentStage(std::string& whyNot) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        whyNot = "the display is no X display";
        return false;
    }
    auto* surface = new StageSurface(this);
    surface->hide();
    surface->setGeometry(rect());
    presenter_ = StagePresenter::Open(static_cast<std::uint32_t>(surface->winId()), whyNot);
    if (!presenter_) {
        delete surface;
        return false;
    }
    surface_ = surface;
    // Input must pass through the surface to the boxes the toolkit lays out beneath it.
    if (QWindow* handle = surface_->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, true);
    connect(surface_, &StageSurface::Exposed, this, [this] {
        if (presenter_) presenter_->Repair();
    });
    UpdateSurface();
    return true;
}

// The stage is the window as a run shows it: no control of the selection window is shown.
bool MainWindow::IsStage() const {
    for (const QWidget* w : {static_cast<const QWidget*>(drives_), static_cast<const QWidget*>(directories_),
                             static_cast<const QWidget*>(filters_), static_cast<const QWidget*>(files_),
                             static_cast<const QWidget*>(btnStart_), static_cast<const QWidget*>(btnCancel_),
                             static_cast<const QWidget*>(mmoPreview_)})
        if (!w->isHidden()) return false;
    return true;
}

// The surface covers the stage and is gone while the selection window is used, which the
// toolkit paints and the person at it works with.
void MainWindow::UpdateSurface() {
    if (!surface_) return;
    const bool stage = IsStage() && presenter_->Working();
    if (stage && surface_->isHidden()) {
        surface_->setGeometry(rect());
        surface_->raise();
        surface_->show();
        StageChanged();
    } else if (!stage && !surface_->isHidden()) {
        surface_->hide();
    }
}

// The boxes as the toolkit would paint them, in their stacking order, without the surface.
void MainWindow::ComposeStage(QImage& canvas) {
    QPainter painter(&canvas);
    painter.fillRect(canvas.rect(), palette().brush(backgroundRole()));
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == surface_ || w->isWindow() || w->isHidden()) continue;
        w->render(&painter, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
}

void MainWindow::ShowFirstFrame() {
    UpdateSurface();
    if (!surface_ || surface_->isHidden()) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!(surface_->windowHandle() && surface_->windowHandle()->isExposed()) && std::chrono::steady_clock::now() < until)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StageChanged();
    ShowChanges();
}

std::optional<std::int64_t> MainWindow::ShowChanges() {
    UpdateSurface();
    if (!surface_ || surface_->isHidden() || !stageDirty_ || !isVisible()) return std::nullopt;
    // What the toolkit still has to lay out (a text box's lines, a new size) is done first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage* canvas = presenter_->Canvas(width(), height());
    if (!canvas) return std::nullopt;
    stageDirty_ = false;
    ComposeStage(*canvas);
    const FrameReport frame = presenter_->PresentCanvas();
    if (monitor_) monitor_->FrameShown(frame);
    if (!frame.completed()) return std::nullopt;
    return frame.onset;
}

std::string MainWindow::SelectedDrive() { return drives_->currentData().toByteArray().toStdString(); }

bool MainWindow::SetDirectoryListDrive(const std::string& drive) {
    if (directories_->SetPath(drive, false)) {
        driveIndex_ = drives_->currentIndex();
        return true;
    }
    // The folder list stays where it was, and the drive list goes back to the drive it is on.
    fillingDrives_ = true;
    if (driveIndex_ >= 0 && driveIndex_ < drives_->count()) drives_->setCurrentIndex(driveIndex_);
    fillingDrives_ = false;
    return false;
}

std::string MainWindow::DirectoryListPath() { return directories_->Path(); }

void MainWindow::SetFileListDirectory(const std::string& folder) { files_->SetDirectory(folder); }

std::string MainWindow::SelectedFilterMask() { return filters_->currentData().toString().toStdString(); }

void MainWindow::SetFileListMask(const std::string& mask) { files_->SetMask(mask); }

std::string MainWindow::FileListSelectedFullName() { return files_->SelectedFullName(); }

}  // namespace qelvo::qt
