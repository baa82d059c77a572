/*
 * Sends the dispatcher's errors to the simulated error box and writes a starting config, which a
 * test may replace before it calls start(). The bytes written to a port are then turned back into
 * timed commands.
 */
#include "PanelHarness.h"

namespace kyrno::testing {

PanelHarness::PanelHarness() {
    runtime.dispatcher().setErrorReport(
        [this](const std::string& message) { dialogs.showDefaultError(message); });
    writeConfig("[Kyrno]\r\nComPort=1\r\n");
}

double PanelHarness::seconds() const {
    return std::chrono::duration<double>(runtime.elapsed()).count();
}

std::vector<PanelHarness::SeenCommand> PanelHarness::commandsAt(int port,
                                                                double fromSeconds) const {
    std::vector<SeenCommand> commands;
    // Kept across writes, so a command split over several writes is joined. Bytes after the last
    // carriage return are left out.
    std::string line;
    for (const SimPortHub::WireEvent& write : hub.writesTo(port)) {
        for (const char c : write.bytes) {
            if (c != '\r') {
                line.push_back(c);
                continue;
            }
            const double at =
                std::chrono::duration<double>(write.sentAt.time_since_epoch()).count();
            // Filtered only here, so a command begun before fromSeconds is still read whole; its
            // time is that of the write holding its carriage return.
            if (at >= fromSeconds) commands.push_back({at, line});
            line.clear();
        }
    }
    return commands;
}

std::vector<std::string> PanelHarness::commandTexts(int port, double fromSeconds) const {
    std::vector<std::string> texts;
    for (const SeenCommand& command : commandsAt(port, fromSeconds)) texts.push_back(command.text);
    return texts;
}

void PanelHarness::exitProgram() {
    form->Exit1->trigger();
    runtime.dispatcher().run([this] { form->FormDestroy(); });
}

}  // namespace kyrno::testing
