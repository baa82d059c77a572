// The program: the front panel on the real platform.
#include <QApplication>
#include <QDesktopServices>
#include <memory>

#include "IniFile.h"
#include "MivraForm.h"
#include "QtDialogs.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"
#include "Resources.h"
#include "StyleSheet.h"
#include "TerminationSignals.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kyrno");
    // The main window ends the program when it agrees to close, not when the last box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    kyrno::initResources();

    kyrno::QtRuntime runtime;
    kyrno::QtDialogs dialogs;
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

    runtime.dispatcher().setErrorReport(
        [&dialogs](const std::string& message) { dialogs.showDefaultError(message); });
    if (const auto problem =
            kyrno::applyStyleSheet(application, "Cyan Dusk", ":/styles/cyan-dusk.qss")) {
        dialogs.showMessage(kyrno::BoxKind::Warning, problem->toStdString());
    }

    const std::string configPath =
        (QCoreApplication::applicationDirPath() + "/config.ini").toStdString();
    kyrno::IniFile portSettings(configPath);
    kyrno::QtPortDirectory ports(portSettings);

    kyrno::TMivraForm form(kyrno::FormPlatform{
        runtime, dialogs,
        [&] { return std::make_unique<kyrno::QtSerialPort>(runtime, ports, dialogs); }, ports,
        configPath, QCoreApplication::applicationFilePath(),
        [] { return QDateTime::currentDateTime(); },
        [](const QUrl& address) { return QDesktopServices::openUrl(address); }});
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
