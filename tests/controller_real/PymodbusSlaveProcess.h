#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "Runtime.h"

namespace kyrno {

// pymodbus_slave.py in a process of its own: a third party's Modbus RTU slave on a
// pseudo-terminal it makes, logging each request it serves. Closing its standard input ends it.
class PymodbusSlaveProcess {
public:
    // Each override is "R=V": holding register R starts at V.
    explicit PymodbusSlaveProcess(const QStringList& registerOverrides) {
        QStringList arguments{KYRNO_PYMODBUS_SLAVE};
        for (const QString& override : registerOverrides) arguments << "--register" << override;
        process_.start(KYRNO_DEBIAN_PYTHON3, arguments);
    }
    ~PymodbusSlaveProcess() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    PymodbusSlaveProcess(const PymodbusSlaveProcess&) = delete;
    PymodbusSlaveProcess& operator=(const PymodbusSlaveProcess&) = delete;

    // The slave is serving once it has named its line; it takes a fraction of a second to load
    // pymodbus.
    bool started(Runtime& runtime) {
        for (int wait = 0; wait < 100 && lines().empty(); ++wait) {
            if (process_.state() == QProcess::NotRunning) break;
            runtime.waitFor(milliseconds(50));
        }
        return !lines().empty();
    }
    // The line's far end, for the master to open.
    std::string path() { return lines().front(); }
    // What the slave served since it started, a line each ("read 28", "write 127 4500").
    std::vector<std::string> served() {
        std::vector<std::string> all = lines();
        if (!all.empty()) all.erase(all.begin());
        return all;
    }
    // What pymodbus logged, or why the slave did not start.
    std::string errors() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        if (process_.error() == QProcess::FailedToStart)
            return process_.errorString().toStdString();
        return errors_.toStdString();
    }

private:
    // Whole lines only: a line still being written waits for its end.
    const std::vector<std::string>& lines() {
        pending_ += QString::fromUtf8(process_.readAllStandardOutput());
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            lines_.push_back(pending_.left(end).toStdString());
            pending_.remove(0, end + 1);
        }
        return lines_;
    }

    QProcess process_;
    QString pending_;
    QString errors_;
    std::vector<std::string> lines_;
};

}  // namespace kyrno
