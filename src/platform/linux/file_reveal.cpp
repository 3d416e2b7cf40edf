#include "platform/linux/file_reveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "platform/log.h"

namespace platform::linux_backend {
namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString noFileManager = QStringLiteral("No file manager was found.");
// xdg-open's status when no tool it knows could open the folder.
constexpr int xdgOpenFoundNoTool = 3;

bool fileManagerOnBus(QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    auto* names = bus.interface();
    if (!names) return false;
    if (names->isServiceRegistered(fileManagerService).value()) return true;
    // A file manager the bus starts on demand counts too.
    return names->activatableServiceNames().value().contains(fileManagerService);
}

}  // namespace

void revealInFileManager(const QString& path, std::function<void(const QString& failure)> done) {
    const QFileInfo file(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (fileManagerOnBus(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        // The answer is not awaited: the file manager may take its time to start.
        if (bus.send(call)) return done(QString());
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return done(noFileManager);
    // xdg-open finds out only as it runs that nothing can open a folder (it
    // then ends with an error), and may run as long as the file manager it
    // started: it is watched, not awaited, and what it said is logged.
    auto* process = new QProcess();
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        const bool ok = status == QProcess::NormalExit && code == 0;
        const QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        if (!ok)
            platform::log(
                QStringLiteral("[Quorvel] xdg-open could not show the folder (exit %1): %2").arg(code).arg(said));
        process->deleteLater();
        // What it said may run to many lines, each a tool it tried; its
        // status tells when none was there, else its last line says why.
        QString reason = said.mid(said.lastIndexOf(u'\n') + 1).trimmed();
        if (code == xdgOpenFoundNoTool) reason = noFileManager;
        else if (reason.isEmpty()) reason = QStringLiteral("xdg-open ended with status %1.").arg(code);
        done(ok ? QString() : reason);
    });
    process->start(opener, {QUrl::fromLocalFile(file.absolutePath()).toString()});
    if (!process->waitForStarted(2000)) {
        delete process;
        done(noFileManager);
    }
}

}  // namespace platform::linux_backend
