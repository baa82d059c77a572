// The program: the front panel on the real platform.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <memory>

#include "CommandLine.h"
#include "MivraForm.h"
#include "RealPlatform.h"
#include "Resources.h"
#include "RuntimeFolder.h"
#include "SettingsLocation.h"
#include "StyleSheet.h"
#include "TerminationSignals.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The settings file for this process: see settingsFilePath.
QString settingsFile(const QString& commandLineFile) {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    return kyrno::settingsFilePath({
        .commandLineFile = commandLineFile,
        .workingFolder = QDir::currentPath(),
        .executableFolder = executableFolder,
        .configBesideExecutable = QFileInfo::exists(executableFolder + "/config.ini"),
        .xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME"),
        .homeFolder = QDir::homePath(),
    });
}

// Makes the missing folders down to this one, readable by their owner only, as the
// base-directory rules ask of ~/.config. One that cannot be made shows later, as the settings
// file that cannot be written.
void makeFolders(const QString& folder) {
    if (QFileInfo::exists(folder)) return;
    makeFolders(QFileInfo(folder).path());
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

int main(int argc, char** argv) {
    kyrno::providePrivateRuntimeFolder();
    kyrno::CommandLine commandLine;
    const kyrno::CommandLine::Request request = commandLine.read(argumentsOf(argc, argv));
    if (request != kyrno::CommandLine::Request::Run) {
        const QCoreApplication application(argc, argv);
        return kyrno::answerWithoutWindow(commandLine, request,
                                          QCoreApplication::applicationFilePath());
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Kyrno");
    // Desktops find the menu entry, and so the icon, by this name.
    QGuiApplication::setDesktopFileName("kyrno");
    // The main window ends the program when it agrees to close, not when the last box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    kyrno::initResources();

    const QString settingsPath = settingsFile(commandLine.settingsFile());
    makeFolders(QFileInfo(settingsPath).path());
    kyrno::RealPlatform<> platform(settingsPath.toStdString());
    kyrno::QtRuntime& runtime = platform.runtime;
    kyrno::QtDialogs& dialogs = platform.dialogs;
    // A termination request closes whatever dialog is open (nobody is there to answer it) and
    // is a close request of the window; one that comes while the window is still being made
    // ends the program as soon as it is made. Either way the settings are saved and the
    // detector told to reset.
    kyrno::TMivraForm* window = nullptr;
    bool endRequested = false;
    const kyrno::TerminationSignals termination(runtime, [&] {
        endRequested = true;
        dialogs.abandon();
        if (window) window->endProgram();
    });

    if (const auto problem =
            kyrno::applyStyleSheet(application, "Cyan Dusk", ":/styles/cyan-dusk.qss")) {
        dialogs.showMessage(kyrno::BoxKind::Warning, problem->toStdString());
    }

    kyrno::TMivraForm form(kyrno::FormPlatform{
        .runtime = runtime,
        .dialogs = dialogs,
        .makeSerialPort = platform.serialPorts(),
        .ports = platform.ports(),
        .configPath = platform.settingsPath(),
        .executablePath = QCoreApplication::applicationFilePath(),
        .wallClock = [] { return QDateTime::currentDateTime(); },
        .openUrl = [](const QUrl& address) { return QDesktopServices::openUrl(address); },
    });
    window = &form;
    // The program ends when the window agrees to close: handlers still caught in waits unwind
    // then, sending nothing more.
    QObject::connect(&form, &kyrno::TMivraForm::closed, &application, [&runtime] {
        runtime.abandonWaits();
        QApplication::quit();
    });
    dialogs.setParent(&form);

    if (!endRequested) {
        form.show();
        QApplication::exec();
    }
    runtime.dispatcher().run([&form] { form.FormDestroy(); });
    return 0;
}
