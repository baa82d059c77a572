// kyrno-sim: serves the simulated detector on a pseudo-terminal, so the front panel (or any
// program) can talk to it as to the real instrument. A person changes what the detector reports
// by typing commands; see SimConsole.

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "ConsoleInput.h"
#include "DetectorSim.h"
#include "PseudoTerminal.h"
#include "PtyDeviceServer.h"
#include "QtRuntime.h"
#include "SimConsole.h"
#include "TerminationSignals.h"

namespace {

struct Options {
    std::string detectorLink;
    bool log = false;
    bool readStdin = true;
};

constexpr const char* kUsage =
    "usage: kyrno-sim [--detector-link PATH] [--log] [--no-stdin]\n"
    "  --detector-link PATH  make PATH a symbolic link to the detector's pseudo-terminal\n"
    "  --log                 print every command line received, with its CLOCK_MONOTONIC time\n"
    "  --no-stdin            take no commands from standard input (to run in the background)\n";

void printLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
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
    // The detector's line: a pseudo-terminal behind the link, served until it is unplugged.
    std::unique_ptr<kyrno::PtyDeviceServer> detectorServer;
    const auto plugDetector = [&] {
        auto terminal = std::make_unique<kyrno::PseudoTerminal>();
        if (!options.detectorLink.empty()) terminal->linkAs(options.detectorLink);
        detectorServer =
            std::make_unique<kyrno::PtyDeviceServer>(runtime, detector, std::move(terminal));
        if (options.log) {
            detectorServer->setLineObserver([](std::string_view line, double seconds) {
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
                printLine(stdout, std::string(stamp) + " detector <- " + std::string(line));
            });
        }
        std::string where = "detector: " + detectorServer->terminal().slavePath();
        if (!options.detectorLink.empty()) where += " (link " + options.detectorLink + ")";
        return where;
    };
    printLine(stdout, plugDetector());

    kyrno::SimConsole console(detector, [&](bool plugged) -> std::string {
        if (plugged == (detectorServer != nullptr)) {
            return plugged ? "the detector is plugged in already" : "the detector is unplugged already";
        }
        if (plugged) return plugDetector();
        const std::string path = detectorServer->terminal().slavePath();
        detectorServer.reset();
        return "detector unplugged: " + path + " is gone";
    });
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
