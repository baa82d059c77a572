// kyrno-sim: serves the simulated detector and the simulated CAL 3300 on two pseudo-terminals, so
// the front panel (or any program) can talk to them as to the real instruments. A person changes
// what they report by typing commands; see SimConsole and ControllerConsole.

#include <unistd.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cal3300RequestText.h"
#include "Cal3300Sim.h"
#include "ConsoleInput.h"
#include "ControllerConsole.h"
#include "DetectorSim.h"
#include "KyrnoVersion.h"
#include "MonotonicClock.h"
#include "QtRuntime.h"
#include "ServedLine.h"
#include "SimConsole.h"
#include "TerminationSignals.h"

namespace {

// What the command line asked for: readOptions fills it in and serve only reads it. An empty link
// means that no symbolic link is made.
struct Options {
    std::string detectorLink;
    std::string controllerLink;
    bool log = false;
    bool readStdin = true;
    // Console commands to carry out at start, in order.
    std::vector<std::string> commands;
};

void printLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
    // When stdout is a pipe or a file it is buffered in blocks, and a program waiting for the
    // device paths or the log would not see a line until much later.
    std::fflush(stream);
}

// "<seconds> <instrument> <- <what it received>"
void printLogLine(double seconds, std::string_view instrument, std::string_view received) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
    printLine(stdout,
              std::string(stamp) + " " + std::string(instrument) + " <- " + std::string(received));
}

// Reads the command line into the options. Help, the version and a line that makes no sense end
// the program here: the status to end with is returned.
std::optional<int> readOptions(const QStringList& arguments, Options& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Serves the simulated detector and the simulated CAL 3300 on two pseudo-terminals, and\n"
        "takes console commands on standard input (type help for the list).");
    const QCommandLineOption help({"h", "help"}, "Show these options and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption detectorLink(
        "detector-link", "Make PATH a symbolic link to the detector's pseudo-terminal.", "PATH");
    const QCommandLineOption controllerLink(
        "controller-link", "Make PATH a symbolic link to the controller's pseudo-terminal.",
        "PATH");
    const QCommandLineOption log("log",
                                 "Print every detector command line and controller request "
                                 "received, with its CLOCK_MONOTONIC time.");
    const QCommandLineOption noStdin(
        "no-stdin", "Take no commands from standard input (to run in the background).");
    const QCommandLineOption command(
        "command",
        "Carry out a console command at start (\"controller heat 40\"); may be given more "
        "than once.",
        "TEXT");
    // Makes -log mean the same as --log; by default Qt would read it as the short options l, o and
    // g.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, version, detectorLink, controllerLink, log, noStdin, command});

    QString refusal;
    // parse only reports a failure, where process would print and exit by itself; this way the
    // message and the exit status are chosen here.
    if (!parser.parse(arguments)) {
        refusal = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        refusal = "Unexpected argument '" + parser.positionalArguments().constFirst() + "'.";
    }
    // Checked before help and version, so an unknown option next to --help is still refused with
    // status 2.
    if (!refusal.isEmpty()) {
        printLine(stderr, "kyrno-sim: " + refusal.toStdString() +
                              "\nTry 'kyrno-sim --help' for the options.");
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        printLine(stdout, "kyrno-sim version " +
                              QString::fromUtf16(kyrno::build::kVersionText).toStdString());
        return 0;
    }
    // An option that was not given has an empty value, which ServedLine takes as no link.
    options.detectorLink = parser.value(detectorLink).toStdString();
    options.controllerLink = parser.value(controllerLink).toStdString();
    options.log = parser.isSet(log);
    options.readStdin = !parser.isSet(noStdin);
    // values gives the texts in the order of the command line, and serve carries them out in that
    // order.
    for (const QString& text : parser.values(command)) {
        options.commands.push_back(text.toStdString());
    }
    return std::nullopt;
}

// Sets up the instruments, their lines and the consoles as local objects, then runs the event loop
// until something quits it. The order of the locals matters: later ones hold references to earlier
// ones, and destruction in reverse takes each line away before the device it serves, and the
// runtime after both.
int serve(QCoreApplication& application, const Options& options) {
    kyrno::QtRuntime runtime;
    runtime.dispatcher().setErrorReport(
        [](const std::string& message) { printLine(stderr, "kyrno-sim: " + message); });
    // Before anything is shown, so a client that signals as soon as it sees the path is heard.
    kyrno::TerminationSignals termination(runtime, [&] { application.quit(); });

    kyrno::DetectorSim detector;
    // Stays empty without --log, and the server then skips putting lines together.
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
            // This observer is handed a request without a time, so the clock is read here: the
            // stamp is the moment of the report. The detector's stamp is taken by the server right
            // after its read.
            printLogLine(kyrno::monotonicSeconds(), "controller", kyrno::describeRequest(request));
        });
    }
    // No line observer is given, since the controller's requests are logged through the simulator
    // above.
    kyrno::ServedLine controllerLine(runtime, controller, "controller", options.controllerLink);

    // The detector's line first: clients read the first line for its path.
    printLine(stdout, detectorLine.plug());
    // An exception from either of these first plugs leaves serve and ends the program with status
    // 1. Later plugs go through the consoles, and SimConsole turns a runtime error into a reply.
    printLine(stdout, controllerLine.plug());

    kyrno::ControllerConsole controllerConsole(
        controller, [&](bool plugged) { return controllerLine.setPlugged(plugged); });
    kyrno::SimConsole console(
        detector, controllerConsole, [&](bool plugged) { return detectorLine.setPlugged(plugged); },
        [&](bool split) { return detectorLine.setSplitReplies(split); });
    // These run before the event loop starts, so client input is not read until all of them are
    // done: with --command "silent on", even the first request finds the detector silent.
    for (const std::string& command : options.commands) {
        const kyrno::SimConsole::Reply reply = console.execute(command);
        // The first failure ends the program with the status of a bad command line, and the
        // remaining commands are not run. A failure typed later is only printed.
        if (reply.error) {
            printLine(stderr, "kyrno-sim: --command \"" + command + "\": " + reply.text);
            return 2;
        }
        if (!reply.text.empty()) printLine(stdout, reply.text);
    }
    // Declared outside the block so that the reader lives as long as the event loop that feeds it.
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
    QCoreApplication application(argc, argv);
    Options options;
    // A value means the program is finished already: 0 after help or version, 2 after a refused
    // line. The arguments come from QCoreApplication, so the application object has to exist
    // first.
    if (const std::optional<int> status = readOptions(QCoreApplication::arguments(), options)) {
        return *status;
    }
    try {
        return serve(application, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kyrno-sim: %s\n", error.what());
        return 1;
    }
}
