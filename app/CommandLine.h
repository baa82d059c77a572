#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace kyrno {

// kyrno's command line: --help, --version and --config FILE. It is read before the application
// object exists, so a line that does not run the program opens no window and needs no display.
// Qt's own options (-platform, -style ...) are not taken; Qt's environment variables are.
class CommandLine {
public:
    enum class Request { Run, Help, Version, Refused };

    CommandLine();

    // The arguments with the program's name first.
    Request read(const QStringList& arguments);
    // --config FILE as given; empty when the line names none.
    QString settingsFile() const { return parser_.value(config_); }
    // What is wrong with a refused line, as one sentence.
    const QString& errorText() const { return error_; }
    // Needs the application object, for the name the program was called by.
    QString helpText() const { return parser_.helpText(); }

private:
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QCommandLineOption config_;
    QString error_;
};

// Answers a line that does not run the program, on the application object given only for this:
// help or the version on standard output (status 0), the version read from the executable's
// version resource as the About box reads it (status 1 when it cannot be read), a refused line's
// error on standard error (status 2).
int answerWithoutWindow(const CommandLine& commandLine, CommandLine::Request request,
                        const QString& executablePath);

}  // namespace kyrno
