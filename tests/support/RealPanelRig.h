#pragma once

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "IniFile.h"
#include "KyrnoSimProcess.h"
#include "MivraForm.h"
#include "RealFormPlatform.h"
#include "RealPlatform.h"
#include "RecordingDialogs.h"

namespace kyrno {

// The real window on the real event loop and serial ports, with the accessory in use, against
// kyrno-sim: both lines are pseudo-terminals behind links in a folder of the rig's own, mapped in
// its config.ini; message boxes are recorded and closed after 200 ms.
class RealPanelRig {
public:
    RealPanelRig(const QString& simProgram, int soakSeconds) {
        const QString detector = folder_.filePath("detector");
        const QString controller = folder_.filePath("controller");
        settings_.write("Ports", "COM1", detector.toStdString());
        settings_.write("Ports", "COM2", controller.toStdString());
        settings_.write("Kyrno", "ComPort", "1");
        settings_.write("Kyrno", "UseCal3300", "1");
        settings_.write("CAL3300", "ComPort", "2");
        settings_.write("CAL3300", "Time", std::to_string(soakSeconds));
        dialogs.setCloseAfter(milliseconds(200));
        sim = std::make_unique<KyrnoSimProcess>(simProgram, detector, controller);
    }

    // Makes the window once kyrno-sim is up; none when it did not come up.
    std::unique_ptr<TMivraForm> start() {
        if (!sim->started(runtime)) return nullptr;
        auto form = std::make_unique<TMivraForm>(realFormPlatform(platform_));
        form->show();
        return form;
    }

    void waitFor(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = runtime.now() + limit;
        while (!done() && runtime.now() < end) runtime.waitFor(milliseconds(50));
    }

    // In the order they are made.
    QTemporaryDir folder_;
    RealPlatform<RecordingDialogs> platform_{folder_.filePath("config.ini").toStdString()};
    IniFile settings_{platform_.settingsPath()};
    QtRuntime& runtime = platform_.runtime;
    RecordingDialogs& dialogs = platform_.dialogs;
    std::unique_ptr<KyrnoSimProcess> sim;
};

}  // namespace kyrno
