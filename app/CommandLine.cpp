/*
 * Turns the program's arguments into a request and answers the requests that open no window.
 * read() fills the parser that settingsFile() later queries, so it has to run first; a refusal
 * also leaves the sentence errorText() returns. answerWithoutWindow() takes the same object with
 * the request and turns the two into output and an exit status.
 */
#include "CommandLine.h"

#include <cstdio>
#include <exception>

#include "VerInfo.h"
#include "VersionLine.h"

namespace kyrno {

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

CommandLine::CommandLine()
    : help_({"h", "help"}, "Show these options and exit."),
      version_({"v", "version"}, "Show the program's version and exit."),
      config_("config",
              "Keep the settings in FILE instead of config.ini beside the program or in "
              "$XDG_CONFIG_HOME/kyrno/ (~/.config/kyrno/); the run records go in its folder.",
              "FILE") {
    parser_.setApplicationDescription(
        "Kyrno: front panel of the detector and of its CAL 3300 trap-heater controller.");
    // "-platform" is then named as a whole when refused, not as the letter p.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addOption(help_);
    parser_.addOption(version_);
    parser_.addOption(config_);
}

CommandLine::Request CommandLine::read(const QStringList& arguments) {
    // parse() reports a bad line by returning false, where process() would print and exit by
    // itself, so the caller keeps control of the output and the status.
    if (!parser_.parse(arguments)) {
        error_ = parser_.errorText();
        return Request::Refused;
    }
    // Help wins over version, and both win over a stray argument: "kyrno --help extra" shows the
    // help.
    if (parser_.isSet(help_)) return Request::Help;
    if (parser_.isSet(version_)) return Request::Version;
    if (!parser_.positionalArguments().isEmpty()) {
        error_ = "Unexpected argument '" + parser_.positionalArguments().constFirst() + "'.";
        return Request::Refused;
    }
    // "--config=" sets the option with an empty value, which settingsFile() alone could not tell
    // from a line without --config.
    if (parser_.isSet(config_) && settingsFile().isEmpty()) {
        error_ = "The settings file named by --config is empty.";
        return Request::Refused;
    }
    return Request::Run;
}

int answerWithoutWindow(const CommandLine& commandLine, CommandLine::Request request,
                        const QString& executablePath) {
    switch (request) {
        case CommandLine::Request::Help:
            print(stdout, commandLine.helpText());
            return 0;
        case CommandLine::Request::Version:
            try {
                print(stdout, versionLine(TVerInfoRes(executablePath)) + "\n");
                return 0;
            } catch (const std::exception& error) {
                print(stderr,
                      "kyrno: cannot read the version: " + QString::fromUtf8(error.what()) + "\n");
                return 1;
            }
        case CommandLine::Request::Refused:
            print(stderr,
                  "kyrno: " + commandLine.errorText() + "\nTry 'kyrno --help' for the options.\n");
            return 2;
        case CommandLine::Request::Run:
            break;
    }
    return 0;
}

}  // namespace kyrno
