#include "platform/qt/QtApplication.h"

#include <QFont>

namespace qelvo::qt {

void RegisterFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name, not the display name: a display name would be appended to every window caption.
    setApplicationName(QStringLiteral("Qelvo Scripting"));
    RegisterFontSubstitutes();
}

}  // namespace qelvo::qt
