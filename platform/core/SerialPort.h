#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime.h"
#include "SerialPortError.h"

namespace kyrno {

class Dialogs;
class PortDirectory;

enum class Parity { None, Even, Odd };

// Which way bytes went on a line, as a traffic observer is told.
enum class TrafficDirection { Sent, Received };

struct LineSettings {
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;

    // Bits a character takes on the wire: start bit, data, parity, stop bits.
    int bitsPerCharacter() const {
        return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits;
    }
};

using TriggerHandle = std::uint16_t;

// Modem-status bits as a trigger mask names them.
inline constexpr std::uint8_t kModemCts = 0x10;
inline constexpr std::uint8_t kModemDsr = 0x20;
inline constexpr std::uint8_t kModemRing = 0x40;
inline constexpr std::uint8_t kModemDcd = 0x80;

struct ModemLines {
    bool dsr = false;
    bool dcd = false;
    bool cts = false;
    bool ring = false;

    std::uint8_t bits() const;
};

// A serial port as the program uses it: line settings, a port number (0 asks the operator when
// opening), bounded input and output buffers, a data event, and triggers: timer triggers counted
// in 55 ms ticks and one kind of modem-status trigger. The triggers and buffers live here, on the
// runtime; a real and a simulated device implement the protected device hooks.
class SerialPort {
public:
    static constexpr std::size_t kBufferSize = 4096;

    using DataHandler = std::function<void(int count)>;
    using TimerHandler = std::function<void(TriggerHandle handle)>;
    using ModemStatusHandler = std::function<void()>;
    using LostHandler = std::function<void()>;
    using TrafficObserver = std::function<void(TrafficDirection direction, std::string_view bytes)>;

    SerialPort(Runtime& runtime, PortDirectory& directory, Dialogs& dialogs);
    virtual ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Line settings take effect at once on an open port.
    void setLineSettings(const LineSettings& settings);
    const LineSettings& lineSettings() const { return settings_; }
    void setDtr(bool raised);
    void setRts(bool raised);
    void setRs485(bool on);
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    bool rs485() const { return rs485_; }

    int portNumber() const { return number_; }
    // On an open port this closes it and opens it again with the new number.
    void setPortNumber(int number);
    // The last number other than 0 that was set or opened: what to keep when the operator
    // declined to choose a port.
    int lastPortNumber() const { return lastNumber_; }
    // When on, opening with number 0 asks the operator; declining raises NoPortChosen.
    void setPromptForPort(bool on) { prompt_ = on; }
    // Why the next port dialog asks, for the operator. A failed open sets it by itself.
    void explainNextPrompt(std::string reason) { promptReason_ = std::move(reason); }
    // The operator has the port dialog open now, or declined the last one and the port has not
    // been opened since: opening it would only ask again.
    bool waitsOnOperator() const { return choosing_ || choiceDeclined_; }

    void open();
    void close();
    bool isOpen() const { return open_; }
    // The device went away while the port was open (unplugged, hung up): the port is closed,
    // its lines read low and writes fail with the reason, until it is opened or closed again.
    bool isLost() const { return !lostReason_.empty(); }
    // Why the port was lost, as writes give it; empty while it is not lost.
    const std::string& lostReason() const { return lostReason_; }

    // Writes all bytes or none: PutBlockFail when the output buffer has no room for them now,
    // OutputBufferTooSmall when they would never fit.
    void write(std::string_view bytes);
    // One byte from the input buffer; NoData when it is empty.
    std::uint8_t readByte();
    int bytesAvailable() const { return static_cast<int>(input_.size()); }
    void flushInput() { input_.clear(); }
    // Bytes lost because the input buffer was full.
    std::size_t overrunBytes() const { return overrun_; }

    // Levels read low while the port is closed. A change flag says whether the line moved since
    // the flag was last read, and reading it clears it.
    bool dsr();
    bool dcd();
    bool dsrChanged();
    bool dcdChanged();

    void onDataAvailable(DataHandler handler) { dataHandler_ = std::move(handler); }
    void onTimerTrigger(TimerHandler handler) { timerHandler_ = std::move(handler); }
    void onModemStatus(ModemStatusHandler handler) { modemHandler_ = std::move(handler); }
    // Told, as an event of its own, when the device of the open port goes away: a link that is
    // not using its line just then still learns of it.
    void onLost(LostHandler handler) { lostHandler_ = std::move(handler); }
    // Told of every write that went out and every delivery that arrived, as it happens: a line
    // monitor's tap. It must not use the port. Unset (the default) it costs a test per write and
    // per delivery.
    void setTrafficObserver(TrafficObserver observer) { trafficObserver_ = std::move(observer); }

    // Timer triggers fire once, ticks x 55 ms after arming; arming again restarts the count,
    // arming inactive cancels. They keep their handles across close and open. A port holds at
    // most kMaxTriggers triggers; a removed trigger's handle is given to the next one added.
    static constexpr std::size_t kMaxTriggers = 64;
    TriggerHandle addTimerTrigger();
    void setTimerTrigger(TriggerHandle handle, int ticks, bool activate);
    // A modem-status trigger fires once when a line in its mask differs from its level at arming.
    TriggerHandle addModemStatusTrigger();
    void setModemStatusTrigger(TriggerHandle handle, std::uint8_t mask);
    // Cancels and forgets a timer or modem-status trigger.
    void removeTrigger(TriggerHandle handle);

protected:
    // Device hooks. openDevice throws SerialPortError (OpenFailed or InUse).
    virtual void openDevice(int number) = 0;
    virtual void closeDevice() = 0;
    virtual void writeDevice(std::string_view bytes) = 0;
    virtual std::size_t pendingOutput() const = 0;
    virtual void applyLineSettings() = 0;
    virtual void applyModemControl() = 0;
    virtual ModemLines readModemLines() = 0;

    // For the device side: bytes that have arrived, and a hint that modem lines may have moved.
    void deliverBytes(std::string_view bytes);
    void sampleModemLines();
    // For the device side: the device is gone. Every line drops (modem-status triggers fire)
    // and the port closes; `reason` is the error later writes raise.
    void deviceLost(const std::string& reason);

    Runtime& runtime() { return runtime_; }

private:
    struct TimerTrigger {
        TriggerHandle handle;
        TimerId timer;
    };
    struct ModemTrigger {
        TriggerHandle handle;
        std::uint8_t mask;
        std::uint8_t armedLevels;
        bool armed;
    };

    void openWithNumber();
    int askForPort();
    TriggerHandle freeHandle() const;
    TimerTrigger* findTimer(TriggerHandle handle);
    void postDataEvent();
    void checkModemTriggers();

    Runtime& runtime_;
    PortDirectory& directory_;
    Dialogs& dialogs_;
    LineSettings settings_;
    bool dtr_ = true;
    bool rts_ = true;
    bool rs485_ = false;
    int number_ = 0;
    int lastNumber_ = 0;
    bool prompt_ = false;
    std::string promptReason_;
    bool choosing_ = false;
    bool choiceDeclined_ = false;
    bool open_ = false;
    std::string lostReason_;

    std::deque<std::uint8_t> input_;
    std::size_t overrun_ = 0;
    bool dataEventPending_ = false;
    TimerId dataEvent_ = 0;

    ModemLines lines_;
    bool dsrDelta_ = false;
    bool dcdDelta_ = false;

    std::vector<TimerTrigger> timers_;
    std::vector<ModemTrigger> modemTriggers_;

    // Events posted for this port check it still exists before they run.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    DataHandler dataHandler_;
    TimerHandler timerHandler_;
    ModemStatusHandler modemHandler_;
    LostHandler lostHandler_;
    TrafficObserver trafficObserver_;
};

}  // namespace kyrno
