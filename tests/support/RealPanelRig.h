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
// its config.ini; message boxes are closed after 200 ms. The boxes are recorded ones unless the
// rig is given others (a benchmark takes the real ones, which wait as the program's do).
template <typename DialogsType>
class BasicRealPanelRig {
public:
    BasicRealPanelRig(const QString& simProgram, int soakSeconds,
                      KyrnoSimProcess::Log simLog = KyrnoSimProcess::Log::Received) {
        const QString detector = folder_.filePath("detector");
        const QString controller = folder_.filePath("controller");
        settings_.write("Ports", "COM1", detector.toStdString());
        settings_.write("Ports", "COM2", controller.toStdString());
        settings_.write("Kyrno", "ComPort", "1");
        settings_.write("Kyrno", "UseCal3300", "1");
        settings_.write("CAL3300", "ComPort", "2");
        settings_.write("CAL3300", "Time", std::to_string(soakSeconds));
        dialogs.setCloseAfter(milliseconds(200));
        sim = std::make_unique<KyrnoSimProcess>(simProgram, detector, controller, simLog);
    }

    // Makes the window once kyrno-sim is up; none when it did not come up.
    std::unique_ptr<TMivraForm> start() {
        if (!sim->started(runtime)) return nullptr;
        auto form = std::make_unique<TMivraForm>(realFormPlatform(platform_));
        form->show();
        return form;
    }

    // Makes the window and waits for the detector's start-up exchange to end in "Present" (about
    // 4 s); none when kyrno-sim did not come up.
    std::unique_ptr<TMivraForm> startPresent() {
        std::unique_ptr<TMivraForm> form = start();
        if (form) waitFor([&] { return form->Label1->text() == "Present"; }, seconds(6));
        return form;
    }

    // Looks every step: each look wakes the loop, which the program alone would not do.
    void waitFor(const std::function<bool()>& done, Duration limit,
                 Duration step = milliseconds(50)) {
        const TimePoint end = runtime.now() + limit;
        while (!done() && runtime.now() < end) runtime.waitFor(step);
    }

    // In the order they are made.
    QTemporaryDir folder_;
    RealPlatform<DialogsType> platform_{folder_.filePath("config.ini").toStdString()};
    IniFile settings_{platform_.settingsPath()};
    QtRuntime& runtime = platform_.runtime;
    DialogsType& dialogs = platform_.dialogs;
    std::unique_ptr<KyrnoSimProcess> sim;
};

using RealPanelRig = BasicRealPanelRig<RecordingDialogs>;

}  // namespace kyrno
