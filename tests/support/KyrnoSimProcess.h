#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

#include "Runtime.h"

namespace kyrno {

// kyrno-sim in a process of its own, serving both instruments on pseudo-terminals behind links,
// logging what each receives unless told not to; its console takes the operator's commands. Its
// heater is quick.
class KyrnoSimProcess {
public:
    enum class Log { Received, None };

    KyrnoSimProcess(const QString& program, const QString& detectorLink,
                    const QString& controllerLink, Log log = Log::Received) {
        QStringList arguments{"--detector-link", detectorLink,         "--controller-link",
                              controllerLink,    "--command",          "controller heat 200",
                              "--command",       "controller cool 200"};
        // A log line a request comes down the pipe and wakes the reader as often as the lines.
        if (log == Log::Received) arguments.prepend("--log");
        process_.start(program, arguments);
    }
    ~KyrnoSimProcess() {
        process_.write("quit\n");
        if (!process_.waitForFinished(3000)) process_.kill();
    }

    // Both links are there once the banner names the controller's line.
    bool started(Runtime& runtime) {
        for (int wait = 0; wait < 100 && !log_.contains("controller:"); ++wait) {
            runtime.waitFor(milliseconds(50));
            collect();
        }
        return log_.contains("controller:");
    }
    void type(const QByteArray& command) { process_.write(command + "\n"); }

    // What an instrument received, in order, as the log names it (none without the log).
    std::vector<std::string> received(const QString& instrument) {
        std::vector<std::string> lines;
        for (const Received& each : receivedAt(instrument)) lines.push_back(each.line);
        return lines;
    }

    // The same with the seconds the simulator logged each at.
    struct Received {
        double seconds;
        std::string line;
    };
    std::vector<Received> receivedAt(const QString& instrument) {
        collect();
        std::vector<Received> lines;
        const QRegularExpression line("^(\\d+\\.\\d+) " + instrument + " <- (.*)$",
                                      QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(log_); match.hasNext();) {
            const QRegularExpressionMatch next = match.next();
            lines.push_back({next.captured(1).toDouble(), next.captured(2).toStdString()});
        }
        return lines;
    }

private:
    void collect() { log_ += QString::fromUtf8(process_.readAllStandardOutput()); }

    QProcess process_;
    QString log_;
};

}  // namespace kyrno
