/*
 * Runs a table of argument lists through CommandLine and checks the kind of request, the settings
 * file and the error text for each. Accepted lines must leave the error text empty, and refused
 * ones must name the offending word in it. An unknown option is refused even when it follows a
 * help request.
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace kyrno {
namespace {

using Request = CommandLine::Request;

struct CommandLineCase {
    QStringList arguments;
    Request request;
    QString settingsFile;
    // A word the refusal must name; empty when the line is not refused.
    QString refusalNames;
};

TEST(CommandLine, OwnOptionsRunOrAnswerAndEverythingElseIsRefused) {
    const CommandLineCase cases[] = {
        {{}, Request::Run, "", ""},
        {{"--config", "lab.ini"}, Request::Run, "lab.ini", ""},
        {{"--config=/data/lab.ini"}, Request::Run, "/data/lab.ini", ""},
        {{"--help"}, Request::Help, "", ""},
        {{"-h"}, Request::Help, "", ""},
        {{"--version"}, Request::Version, "", ""},
        {{"--config", "lab.ini", "--version"}, Request::Version, "lab.ini", ""},
        {{"--frobnicate"}, Request::Refused, "", "frobnicate"},
        {{"--help", "--frobnicate"}, Request::Refused, "", "frobnicate"},
        {{"--config"}, Request::Refused, "", "config"},
        {{"--config", ""}, Request::Refused, "", "config"},
        {{"lab.ini"}, Request::Refused, "", "lab.ini"},
        // Qt's own options are not taken.
        {{"-platform", "offscreen"}, Request::Refused, "", "platform"},
    };
    for (const CommandLineCase& c : cases) {
        // A fresh object for each row, so no settings file or error text carries over from the one
        // before.
        CommandLine commandLine;
        const QString line = c.arguments.join(' ');
        EXPECT_EQ(commandLine.read(QStringList{"kyrno"} + c.arguments), c.request)
            << line.toStdString();
        // What a refused line leaves as its settings file is not checked.
        if (c.request != Request::Refused) {
            EXPECT_EQ(commandLine.settingsFile(), c.settingsFile) << line.toStdString();
        }
        EXPECT_EQ(commandLine.errorText().isEmpty(), c.refusalNames.isEmpty())
            << line.toStdString();
        // Every string contains the empty one, so this says something only for refused rows; the
        // check above covers the rest.
        EXPECT_TRUE(commandLine.errorText().contains(c.refusalNames)) << line.toStdString();
    }
}

}  // namespace
}  // namespace kyrno
