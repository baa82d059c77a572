// The real front panel, on the real event loop and serial ports, with a test operator at it: the
// operator opens the controller's communications once the detector has answered (and with
// --tune-sp1 then starts a tune at set point 1), closes every message box after 200 ms, and says
// on stdout what happened ("ready", "tuning", "box: <text>"). Lines on stdin ask for the run's
// state ("state") or close the window ("close"). A termination signal ends it as it ends the
// program. Tests run it as a process of its own, to end it as a shutdown, a crash or a power cut
// would.
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "MivraForm.h"
#include "RealFormPlatform.h"
#include "RealPlatform.h"
#include "RecordingDialogs.h"
#include "StatusLight.h"
#include "TerminationSignals.h"

namespace {

class AnnouncingDialogs : public kyrno::RecordingDialogs {
public:
    using RecordingDialogs::RecordingDialogs;
    using RecordingDialogs::showMessage;
    void showMessage(kyrno::BoxKind kind, const std::string& text,
                     const std::string& informativeText) override {
        std::printf("box: %s\n", text.c_str());
        std::fflush(stdout);
        RecordingDialogs::showMessage(kind, text, informativeText);
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const bool tune = argc == 3 && std::string(argv[2]) == "--tune-sp1";
    if (argc != 2 && !tune) {
        std::fprintf(stderr, "usage: kyrno_panel_with_operator CONFIG_INI [--tune-sp1]\n");
        return 2;
    }
    using namespace kyrno;
    const std::string configPath = argv[1];
    RealPlatform<AnnouncingDialogs> platform(configPath);
    QtRuntime& runtime = platform.runtime;
    AnnouncingDialogs& dialogs = platform.dialogs;
    dialogs.setCloseAfter(milliseconds(200));
    TMivraForm form(realFormPlatform(platform));
    const TerminationSignals termination(runtime, [&] {
        dialogs.abandon();
        form.endProgram();
    });
    QObject::connect(&form, &TMivraForm::closed, [&runtime] {
        runtime.abandonWaits();
        QApplication::quit();
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        if (std::string(line).rfind("state", 0) == 0) {
            std::printf("state: sample in %d, tuning %d, hot %d, abort %d\n", form.sampleIn(),
                        form.tuning(), form.pdsLighttHeat->lit(), form.Abort1->isEnabled());
        } else if (std::string(line).rfind("close", 0) == 0 && !form.close()) {
            std::printf("refused\n");
        }
        std::fflush(stdout);
    });
    try {
        form.show();
        const TimePoint limit = runtime.now() + seconds(10);
        while (form.Label1->text() != "Present" && runtime.now() < limit) {
            runtime.waitFor(milliseconds(50));
        }
        form.OpenCOM1->trigger();
        if (!form.ready()) {
            std::fprintf(stderr,
                         "kyrno_panel_with_operator: the controller did not become ready\n");
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        if (tune) {
            form.SP11->trigger();
            std::printf("tuning\n");
            std::fflush(stdout);
        }
        QApplication::exec();
    } catch (const WaitsAbandoned&) {
        // Ended while the operator was still setting up.
    }
    runtime.dispatcher().run([&form] { form.FormDestroy(); });
    return 0;
}
