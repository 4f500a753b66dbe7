#pragma once
#include <QApplication>

namespace qelvo::qt {

// The application object: its title, and faces for the fonts the scripts' window was designed with.
class QtApplication : public QApplication {
    Q_OBJECT
public:
    QtApplication(int& argc, char** argv);
};

// Maps Courier New, MS Sans Serif and Comic Sans MS to installed metric-compatible faces.
void RegisterFontSubstitutes();

}  // namespace qelvo::qt
