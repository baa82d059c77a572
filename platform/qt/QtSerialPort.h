#pragma once

#include <QSerialPort>
#include <string>

#include "SerialPort.h"

namespace kyrno {

class QtPortDirectory;

// The error of a failed open of `path`, in words for the operator: gone, in use, not allowed.
SerialPortError serialOpenError(const QSerialPort& serial, const std::string& path);

// A serial port on a real device (or a pseudo-terminal) through QSerialPort. Modem lines are
// sampled once per 55 ms tick; a device that cannot report them (a pseudo-terminal, a three-wire
// adapter) reads DSR and DCD high and is not sampled. A device that disappears while open (an
// adapter pulled out, the far end of a pseudo-terminal closed) makes the port lost: closed, its
// lines low, writes refused; opening it again reconnects when the device is back at its path. On a
// pseudo-terminal, character size and parity that the kernel refuses are skipped: there is no wire
// for them to matter on.
class QtSerialPort : public SerialPort {
public:
    QtSerialPort(Runtime& runtime, QtPortDirectory& directory, Dialogs& dialogs);
    ~QtSerialPort() override;

    // The device opened for the current port number; empty while closed.
    const std::string& devicePath() const { return path_; }

protected:
    void openDevice(int number) override;
    void closeDevice() override;
    void writeDevice(std::string_view bytes) override;
    std::size_t pendingOutput() const override;
    void applyLineSettings() override;
    void applyModemControl() override;
    ModemLines readModemLines() override;

private:
    void configureLine();
    void readArrivedBytes();
    void handleError(QSerialPort::SerialPortError error);
    void releaseDevice();
    void armSampling();
    void stopSampling();

    QtPortDirectory& directory_;
    QSerialPort serial_;
    std::string path_;
    bool pseudoTerminal_ = false;
    bool reportsModemLines_ = false;
    bool rs485Active_ = false;
    TimerId sampling_ = 0;
};

}  // namespace kyrno
