// The real front panel, on the real event loop and serial ports, with a test operator at it: the
// operator opens the controller's communications once the detector has answered, closes every
// message box after 200 ms, and says on stdout what happened ("ready", "box: <text>"). Tests run
// it as a process of its own, to end it as a crash or a power cut would.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "IniFile.h"
#include "MivraForm.h"
#include "QtPortDirectory.h"
#include "QtRuntime.h"
#include "QtSerialPort.h"
#include "RecordingDialogs.h"

namespace {

class AnnouncingDialogs : public kyrno::RecordingDialogs {
public:
    using RecordingDialogs::RecordingDialogs;
    void showMessage(kyrno::BoxKind kind, const std::string& text) override {
        std::printf("box: %s\n", text.c_str());
        std::fflush(stdout);
        RecordingDialogs::showMessage(kind, text);
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kyrno_panel_with_operator CONFIG_INI\n");
        return 2;
    }
    using namespace kyrno;
    const std::string configPath = argv[1];
    IniFile settings(configPath);
    QtRuntime runtime;
    AnnouncingDialogs dialogs(runtime);
    dialogs.setCloseAfter(milliseconds(200));
    runtime.dispatcher().setErrorReport(
        [&](const std::string& message) { dialogs.showDefaultError(message); });
    QtPortDirectory ports(settings);
    TMivraForm form(FormPlatform{
        runtime, dialogs, [&] { return std::make_unique<QtSerialPort>(runtime, ports, dialogs); },
        ports, configPath, QString(), [] { return QDateTime::currentDateTime(); },
        [](const QUrl&) { return false; }});
    form.show();
    const TimePoint limit = runtime.now() + seconds(10);
    while (form.Label1->text() != "Present" && runtime.now() < limit) {
        runtime.waitFor(milliseconds(50));
    }
    form.OpenCOM1->trigger();
    if (!form.ready()) {
        std::fprintf(stderr, "kyrno_panel_with_operator: the controller did not become ready\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
