#pragma once

#include <string>

class QSerialPort;

namespace kyrno {

// What differs between operating systems about serial devices, gathered here so that nothing
// else in the program needs to know: the device behind a plain port number, the stable name of
// a plug-in adapter, whether this user may open a device, and the RS-485 direction switch.

// The device a port number stands for when config.ini does not map it; empty for numbers < 1.
std::string defaultSerialDevicePath(int number);
// The port number a device has without any mapping (its default number), or 0.
int defaultSerialPortNumber(const std::string& devicePath);
// A name of the device that survives re-plugging (a /dev/serial/by-id link), or empty.
std::string stableSerialDeviceName(const std::string& devicePath);
// Why this user may not open an existing device, in words for the operator; empty when allowed.
std::string serialAccessProblem(const std::string& devicePath);

// Whether the open device is the slave side of a pseudo-terminal: no wire, so character size and
// parity mean nothing there (recent Linux kernels refuse to set them).
bool isPseudoTerminal(QSerialPort& port);

// Switches the driver's RS-485 direction control (transmitter enabled while sending). Returns
// false where the driver has none, as on a pseudo-terminal.
bool setSerialRs485(QSerialPort& port, bool on);

}  // namespace kyrno
