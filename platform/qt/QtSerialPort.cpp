#include "QtSerialPort.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "QtPortDirectory.h"
#include "SerialPlatform.h"

namespace kyrno {

namespace {

Q_LOGGING_CATEGORY(serialLog, "kyrno.serial", QtWarningMsg)

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Returns true, or raises the error naming the device when it has no RS-485 direction control.
bool switchRs485On(QSerialPort& serial, const std::string& path) {
    if (setSerialRs485(serial, true)) return true;
    const std::string reason = std::strerror(errno);
    throw SerialPortError(
        SerialPortError::Kind::OpenFailed,
        "The serial device " + path + " has no RS-485 direction control (" + reason + ")");
}

}  // namespace

SerialPortError serialOpenError(const QSerialPort& serial, const std::string& path) {
    switch (serial.error()) {
        case QSerialPort::DeviceNotFoundError:
            return SerialPortError(SerialPortError::Kind::OpenFailed,
                                   "The serial device " + path + " does not exist");
        case QSerialPort::PermissionError: {
            // Qt says "permission" both for a device another program holds (its lock file or
            // exclusive mode) and for one this user may not open; only the latter fails access().
            const std::string problem = serialAccessProblem(path);
            if (!problem.empty()) {
                return SerialPortError(SerialPortError::Kind::OpenFailed,
                                       "Cannot open " + path + ": " + problem);
            }
            return SerialPortError(SerialPortError::Kind::InUse,
                                   "The serial device " + path + " is in use by another program");
        }
        default:
            return SerialPortError(SerialPortError::Kind::OpenFailed,
                                   "Cannot open the serial device " + path + ": " +
                                       serial.errorString().toStdString());
    }
}

QtSerialPort::QtSerialPort(Runtime& runtime, QtPortDirectory& directory, Dialogs& dialogs)
    : SerialPort(runtime, directory, dialogs), directory_(directory) {
    // Arrived bytes are all taken at every notification, so this bound never drops any unless
    // the program stops turning its event loop.
    serial_.setReadBufferSize(static_cast<qint64>(kBufferSize));
    QObject::connect(&serial_, &QSerialPort::readyRead, &serial_,
                     [this] { this->runtime().dispatcher().run([this] { readArrivedBytes(); }); });
    QObject::connect(&serial_, &QSerialPort::errorOccurred, &serial_,
                     [this](QSerialPort::SerialPortError error) {
                         this->runtime().dispatcher().run([this, error] { handleError(error); });
                     });
}

QtSerialPort::~QtSerialPort() {
    releaseDevice();
}

void QtSerialPort::openDevice(int number) {
    const std::string path = directory_.devicePath(number);
    if (path.empty()) {
        throw SerialPortError(SerialPortError::Kind::OpenFailed,
                              "Port " + std::to_string(number) + " has no serial device");
    }
    serial_.setPortName(qt(path));
    if (!serial_.open(QIODevice::ReadWrite)) {
        const SerialPortError error = serialOpenError(serial_, path);
        serial_.clearError();
        throw error;
    }
    path_ = path;
    pseudoTerminal_ = isPseudoTerminal(serial_);
    try {
        configureLine();
        // Checked here, while the open can still fail: a port asked for RS-485 that cannot give
        // it must not open as a plain line.
        if (rs485()) rs485Active_ = switchRs485On(serial_, path_);
    } catch (...) {
        releaseDevice();
        throw;
    }
    serial_.clearError();
    serial_.pinoutSignals();
    reportsModemLines_ = serial_.error() == QSerialPort::NoError;
    serial_.clearError();
    if (reportsModemLines_) {
        armSampling();
    } else {
        qCDebug(serialLog) << "no modem lines on" << qt(path) << "- DSR and DCD read high";
    }
}

void QtSerialPort::closeDevice() {
    // What was written goes out before the line closes, as a driver drains its output on close;
    // the wait is bounded by the time the bytes need on the wire.
    if (serial_.isOpen() && serial_.bytesToWrite() > 0) {
        const LineSettings& line = lineSettings();
        const qint64 wireMs =
            serial_.bytesToWrite() * line.bitsPerCharacter() * 1000 / std::max(line.baud, 1);
        serial_.waitForBytesWritten(static_cast<int>(std::min<qint64>(wireMs + 100, 5000)));
    }
    releaseDevice();
}

void QtSerialPort::releaseDevice() {
    stopSampling();
    if (serial_.isOpen()) {
        // Leave the driver as it was found: RS-485 direction control outlives the open file.
        if (rs485Active_) setSerialRs485(serial_, false);
        serial_.close();
    }
    serial_.clearError();
    rs485Active_ = false;
    reportsModemLines_ = false;
    pseudoTerminal_ = false;
    path_.clear();
}

void QtSerialPort::configureLine() {
    const LineSettings& line = lineSettings();
    const bool valid = line.baud > 0 && line.dataBits >= 5 && line.dataBits <= 8 &&
                       (line.stopBits == 1 || line.stopBits == 2);
    if (!valid) {
        throw SerialPortError(SerialPortError::Kind::OpenFailed,
                              "Unsupported line settings for " + path_ + ": " +
                                  std::to_string(line.baud) + " baud, " +
                                  std::to_string(line.dataBits) + " data bits, " +
                                  std::to_string(line.stopBits) + " stop bits");
    }
    const QSerialPort::Parity parity = line.parity == Parity::Even  ? QSerialPort::EvenParity
                                       : line.parity == Parity::Odd ? QSerialPort::OddParity
                                                                    : QSerialPort::NoParity;
    // Each setting is applied on its own, so one a pseudo-terminal refuses leaves the others.
    const bool baudSet = serial_.setBaudRate(line.baud);
    const bool sizeSet = serial_.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits));
    const bool paritySet = serial_.setParity(parity);
    const bool stopSet =
        serial_.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    const bool flowSet = serial_.setFlowControl(QSerialPort::NoFlowControl);
    const std::string reason = serial_.errorString().toStdString();
    serial_.clearError();
    if (baudSet && sizeSet && paritySet && stopSet && flowSet) return;
    // A pseudo-terminal has no wire: the kernel may refuse character size and parity there,
    // and nothing on the far end depends on them.
    if (pseudoTerminal_ && baudSet && stopSet && flowSet) {
        qCDebug(serialLog) << "character size or parity not taken by" << qt(path_);
        return;
    }
    throw SerialPortError(SerialPortError::Kind::OpenFailed,
                          "Cannot set the line settings of " + path_ + ": " + reason);
}

void QtSerialPort::applyLineSettings() {
    if (serial_.isOpen()) configureLine();
}

// A device without RS-485 direction control would put a half-duplex line in a state where the
// transmitter is never switched: the request fails with the port named, after DTR and RTS are
// applied, and the port stays open as a plain line.
void QtSerialPort::applyModemControl() {
    if (!serial_.isOpen()) return;
    // Devices without modem control lines (pseudo-terminals) refuse these; the link works
    // without them, so a refusal is not an error.
    serial_.setDataTerminalReady(dtr());
    if (!rs485() && rs485Active_) {
        setSerialRs485(serial_, false);
        rs485Active_ = false;
    }
    // With RS-485 direction control the driver owns RTS.
    if (!rs485Active_) serial_.setRequestToSend(rts());
    serial_.clearError();
    if (rs485() && !rs485Active_) rs485Active_ = switchRs485On(serial_, path_);
}

ModemLines QtSerialPort::readModemLines() {
    ModemLines lines;
    if (!serial_.isOpen()) return lines;  // lost: every line low
    if (!reportsModemLines_) {
        lines.dsr = lines.dcd = true;
        return lines;
    }
    const QSerialPort::PinoutSignals pins = serial_.pinoutSignals();
    lines.dsr = pins.testFlag(QSerialPort::DataSetReadySignal);
    lines.dcd = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
    lines.cts = pins.testFlag(QSerialPort::ClearToSendSignal);
    lines.ring = pins.testFlag(QSerialPort::RingIndicatorSignal);
    return lines;
}

void QtSerialPort::writeDevice(std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (serial_.write(bytes.data(), size) != size) {
        const std::string reason = serial_.errorString().toStdString();
        serial_.clearError();
        throw SerialPortError(SerialPortError::Kind::WriteFailed,
                              "Cannot write to " + path_ + ": " + reason);
    }
}

std::size_t QtSerialPort::pendingOutput() const {
    return serial_.isOpen() ? static_cast<std::size_t>(serial_.bytesToWrite()) : 0;
}

void QtSerialPort::readArrivedBytes() {
    const QByteArray bytes = serial_.readAll();
    if (!bytes.isEmpty()) deliverBytes(std::string_view(bytes.constData(), bytes.size()));
}

void QtSerialPort::handleError(QSerialPort::SerialPortError error) {
    const bool gone = error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
    if (!gone || !serial_.isOpen()) return;
    // The device went away under an open port. Closing it at once stops Qt from retrying the
    // dead descriptor in a busy loop; the port then counts as closed with its lines low.
    qCInfo(serialLog) << "serial device" << qt(path_) << "lost:" << serial_.errorString();
    const std::string reason = "The serial device " + path_ + " is no longer available";
    releaseDevice();  // nothing left to drain
    deviceLost(reason);
}

void QtSerialPort::armSampling() {
    sampling_ = runtime().startTimer(kTick, [this] {
        sampling_ = 0;
        if (!serial_.isOpen()) return;
        sampleModemLines();
        armSampling();
    });
}

void QtSerialPort::stopSampling() {
    if (sampling_ != 0) runtime().cancelTimer(sampling_);
    sampling_ = 0;
}

}  // namespace kyrno
