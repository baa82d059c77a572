// kyrno-sim: serves the simulated detector and the simulated CAL 3300 on two pseudo-terminals, so
// the front panel (or any program) can talk to them as to the real instruments. A person changes
// what they report by typing commands; see SimConsole and ControllerConsole.

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Cal3300RequestText.h"
#include "Cal3300Sim.h"
#include "ConsoleInput.h"
#include "ControllerConsole.h"
#include "DetectorSim.h"
#include "MonotonicClock.h"
#include "QtRuntime.h"
#include "ServedLine.h"
#include "SimConsole.h"
#include "TerminationSignals.h"

namespace {

struct Options {
    std::string detectorLink;
    std::string controllerLink;
    bool log = false;
    bool readStdin = true;
    // Console commands to carry out at start, in order.
    std::vector<std::string> commands;
};

constexpr const char* kUsage =
    "usage: kyrno-sim [--detector-link PATH] [--controller-link PATH] [--log] [--no-stdin]\n"
    "                 [--command TEXT]...\n"
    "  --detector-link PATH    make PATH a symbolic link to the detector's pseudo-terminal\n"
    "  --controller-link PATH  make PATH a symbolic link to the controller's pseudo-terminal\n"
    "  --log                   print every detector command line and controller request\n"
    "                          received, with its CLOCK_MONOTONIC time\n"
    "  --no-stdin              take no commands from standard input (to run in the background)\n"
    "  --command TEXT          carry out a console command at start (\"controller heat 40\");\n"
    "                          may be given more than once\n";

void printLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

// "<seconds> <instrument> <- <what it received>"
void printLogLine(double seconds, std::string_view instrument, std::string_view received) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
    printLine(stdout,
              std::string(stamp) + " " + std::string(instrument) + " <- " + std::string(received));
}

// Returns false, after saying why, when the arguments make no sense.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (argument == "--log") {
            options.log = true;
        } else if (argument == "--no-stdin") {
            options.readStdin = false;
        } else if (argument == "--detector-link" && i + 1 < argc) {
            options.detectorLink = argv[++i];
        } else if (argument == "--command" && i + 1 < argc) {
            options.commands.emplace_back(argv[++i]);
        } else if (argument == "--controller-link" && i + 1 < argc) {
            options.controllerLink = argv[++i];
        } else {
            std::fprintf(stderr, "kyrno-sim: unknown or incomplete argument \"%s\"\n%s", argv[i],
                         kUsage);
            return false;
        }
    }
    return true;
}

int serve(QCoreApplication& application, const Options& options) {
    kyrno::QtRuntime runtime;
    runtime.dispatcher().setErrorReport(
        [](const std::string& message) { printLine(stderr, "kyrno-sim: " + message); });
    // Before anything is shown, so a client that signals as soon as it sees the path is heard.
    kyrno::TerminationSignals termination(runtime, [&] { application.quit(); });

    kyrno::DetectorSim detector;
    kyrno::PtyDeviceServer::LineObserver detectorLog;
    if (options.log) {
        detectorLog = [](std::string_view line, double seconds) {
            printLogLine(seconds, "detector", line);
        };
    }
    kyrno::ServedLine detectorLine(runtime, detector, "detector", options.detectorLink,
                                   detectorLog);

    kyrno::Cal3300Sim controller(runtime);
    if (options.log) {
        controller.setRequestObserver([](const kyrno::Cal3300Sim::Request& request) {
            printLogLine(kyrno::monotonicSeconds(), "controller", kyrno::describeRequest(request));
        });
    }
    kyrno::ServedLine controllerLine(runtime, controller, "controller", options.controllerLink);

    // The detector's line first: clients read the first line for its path.
    printLine(stdout, detectorLine.plug());
    printLine(stdout, controllerLine.plug());

    kyrno::ControllerConsole controllerConsole(
        controller, [&](bool plugged) { return controllerLine.setPlugged(plugged); });
    kyrno::SimConsole console(
        detector, controllerConsole,
        [&](bool plugged) { return detectorLine.setPlugged(plugged); },
        [&](bool split) { return detectorLine.setSplitReplies(split); });
    for (const std::string& command : options.commands) {
        const kyrno::SimConsole::Reply reply = console.execute(command);
        if (reply.error) {
            printLine(stderr, "kyrno-sim: --command \"" + command + "\": " + reply.text);
            return 2;
        }
        if (!reply.text.empty()) printLine(stdout, reply.text);
    }
    std::unique_ptr<kyrno::ConsoleInput> input;
    if (options.readStdin) {
        printLine(stdout, "type help for the commands");
        input = std::make_unique<kyrno::ConsoleInput>(
            STDIN_FILENO,
            [&](const std::string& line) {
                const kyrno::SimConsole::Reply reply = console.execute(line);
                if (!reply.text.empty()) printLine(reply.error ? stderr : stdout, reply.text);
                if (reply.quit) application.quit();
            },
            [&] { application.quit(); });
    }
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) return 2;
    QCoreApplication application(argc, argv);
    try {
        return serve(application, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kyrno-sim: %s\n", error.what());
        return 1;
    }
}
