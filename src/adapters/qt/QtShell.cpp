#include "adapters/qt/QtShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace qelvo::qt {

namespace {

// Names and parameters are bytes; they go back to the system as the same bytes.
QString FromBytes(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// The executable bit alone is not enough: some file systems set it on every file.
bool IsProgram(const QFileInfo& info) {
    if (!info.isFile() || !info.isExecutable()) return false;
    QFile f(info.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    return head.startsWith("#!") || head == QByteArray("\x7f" "ELF", 4);
}

}  // namespace

void QtShell::Execute(const std::string& file, const std::string& parameters, const std::string& directory) {
    if (file.empty()) return;
    const QString name = FromBytes(file);
    const QStringList arguments = QProcess::splitCommand(FromBytes(parameters));
    const QString folder = FromBytes(directory);

    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    if (url.match(name).hasMatch()) {
        QDesktopServices::openUrl(QUrl(name));
        return;
    }
    const QFileInfo info(name);
    if (info.exists()) {
        if (IsProgram(info))
            QProcess::startDetached(info.absoluteFilePath(), arguments, folder);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }
    if (!name.contains(QLatin1Char('/'))) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty()) QProcess::startDetached(program, arguments, folder);
    }
}

}  // namespace qelvo::qt
