#pragma once

#include <QFrame>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Cal3300Phase.h"
#include "Cal3300Types.h"
#include "ModbusRtu.h"
#include "Runtime.h"
#include "SerialPort.h"

namespace kyrno {

class Gauge;
class IntervalTimer;
class LedDisplay;
class PortDirectory;
class SpeedButton;

// The CAL 3300 trap-heater controller on its own serial line, and a miniature of its front panel.
// It speaks Modbus RTU as the only master on the line and polls the temperature once per 18
// ticks; it changes the controller's settings under the keypad lock; it runs the heating, soak,
// cool-down and auto-tune sequences and raises an event at each phase; its panel shows the
// temperature, the steps of each command and the error codes on a four-column LED display with
// a progress gauge and three keys.
//
// A host sets the line and the set points, then OpenComPort, Initialse, waits for OnReady and
// runs StartSequence (or Tune) as often as it likes, each ending with OnEndAnalysis; finally
// CloseComPort. Every method returns only when its waits are over, and the waits keep the event
// loop turning, so the component's events may be raised while one of its methods still runs.
//
// The sources are split by subject: construction, properties and events (Cal3300.cpp), the
// Modbus link (Cal3300Link.cpp), registers and locked writes (Cal3300Parameters.cpp), the
// heating and tuning sequences (Cal3300Sequence.cpp), the panel's widgets and keys
// (Cal3300Panel.cpp), its menu items (Cal3300Menu.cpp) and the menu's time-out
// (Cal3300MenuTimeOut.cpp).
class TCal3300 : public QFrame {
    Q_OBJECT
public:
    using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;
    // The front panel's alternating display ticks on this period; a held key shortens it.
    static constexpr milliseconds kAlternateInterval{1000};

    // The runtime carries every wait and timer; the factory makes the component's own serial
    // port; the directory tells which port numbers exist.
    TCal3300(Runtime& runtime, const SerialPortFactory& makeSerialPort, PortDirectory& ports,
             QWidget* parent = nullptr);
    ~TCal3300() override;

    // Line settings. Each setter does nothing when the value is the current one; on an open port
    // the change takes effect at once.
    std::uint16_t ComNumber() const { return FComNumber; }
    void setComNumber(std::uint16_t number);
    TBaudRate BaudRate() const { return FBaudRate; }
    // A value that names no rate is held but leaves the port's rate as it is.
    void setBaudRate(TBaudRate baudRate);
    TAddrRange Address() const { return FAddress; }
    // 0 becomes 1 and anything above 247 becomes 247.
    void setAddress(int address);
    TDataBits DataBits() const { return FDataBits; }
    // A value that names no format is held but changes neither the port nor FDataBitsAsString.
    void setDataBits(TDataBits dataBits);
    bool RS485Mode() const { return FRS485Mode; }
    // The driver then drives RTS for the transmitter. A device without RS-485 direction control
    // raises an error naming the port: on an open port at once, and the mode stays off; on a
    // closed one when it opens.
    void setRS485Mode(bool on);

    // The text on the display; the UP and DOWN keys act only while it is not empty.
    const std::string& Caption() const { return FCaption; }
    void setCaption(const std::string& caption);

    // Heating settings. Nothing is sent to the controller when they change.
    TRampRate RampRate() const { return FRampRate; }
    // Above 9995 becomes 9995 (a 16-bit word: a negative value arrives as a large one).
    void setRampRate(std::uint16_t rate);
    bool RampOn() const { return FRampOn; }
    void setRampOn(bool on);
    TTime SoakTime() const { return FSoakTime; }
    void setSoakTime(std::uint16_t seconds);
    // Set point 1, degrees: below 0 becomes 0, above MaxSP1 becomes MaxSP1.
    float SetPoint() const { return FSetPoint; }
    void setSetPoint(float degrees);

    // Events; each may be left unset.
    void setOnUpdate(TUpdateEvent handler) { FOnUpdate = std::move(handler); }
    void setOnStartSoakTime(TNotifyEvent handler) { FOnStartSoakTime = std::move(handler); }
    void setOnEndAnalysis(TNotifyEvent handler) { FOnEndAnalysis = std::move(handler); }
    void setOnEndSoakTime(TNotifyEvent handler) { FOnEndSoakTime = std::move(handler); }
    void setOnError(TErrorEvent handler) { FOnError = std::move(handler); }
    void setOnReady(TNotifyEvent handler) { FOnReady = std::move(handler); }
    void setOnIdle(TNotifyEvent handler) { FOnIdle = std::move(handler); }
    void setOnTemperatureDown(TNotifyEvent handler) { FOnTemperatureDown = std::move(handler); }
    // Every temperature reading, before the sequence acts on it: for records and charts.
    void setOnTemperature(TTemperatureEvent handler) { FOnTemperature = std::move(handler); }

    std::string DisplayAsHex(const std::string& Mess) const;
    // Set point 1 := SetVal tenths (limited as SetPoint is), then the limited value is written
    // under the keypad lock.
    void WriteSetPoint(std::uint16_t SetVal);
    void ReadSetPoint();
    void ReadTemperature();
    // Writes the fixed configuration blocks LEV1 to LEV3 and releases the park lock.
    void SetParameters();
    bool LockKeypad();
    bool UnlockKeypad();
    // A tune at set point 1 (1) or set point 2 (2).
    void Tune(int Value);
    bool ReleaseLock();
    void CloseComPort();
    // Raises "Please select a valid Com port" without a port number, "Com port in use" when
    // another program holds the port.
    bool OpenComPort();
    void Abort();
    void AbortTune();
    void StartSequence();
    // Brings the controller to set point 2 with its PID set; OnReady follows when it is there.
    void Initialse();

    // The device behind the line went away; "Open Comms" (OpenComPort) reconnects it.
    bool LineLost() const { return FComPort->isLost(); }
    // The line is open and its device still there: a write can reach the controller.
    bool LineOpen() const { return FComPort->isOpen() && !FComPort->isLost(); }
    // The phase of the controller's work: what it has been told and what follows.
    Cal3300Phase phase() const { return phase_; }
    // A change of the controller's settings holds its keypad now (its waits may hold this very
    // call).
    bool LockedOperationInProgress() const { return lockedOperations_ > 0; }
    // The controller echoed set point 2 (with its PID set) since the last write of another set
    // point, and no tune is in force or being ended: the heater stands by.
    bool HeaterAtStandby() const;
    // A write of set point 2 failed and is owed: it is tried again once the controller answers.
    bool StandbyOwed() const { return owedStandby_ && owedStandby_->retriesLeft > 0; }
    // Set point 2 was not taken after its tries: "ERR1", the poll paused, the heater perhaps
    // still at set point 1 until the operator sets the controller up again.
    bool StandbyGivenUp() const { return owedStandby_ && owedStandby_->retriesLeft == 0; }
    // Sends set point 2 with its PID set under the keypad lock (a tune in force is stopped
    // first), raising no event: for a program that ends while the heater is not known to stand
    // by and no run's abort is under way.
    void ReturnToStandby();

    // Set by Initialse, cleared by CloseComPort.
    bool Active = false;
    // Set point 2, degrees: standby and the end of each cool-down.
    float setPoint2 = 40.0f;
    std::string FDataBitsAsString = "N81";
    TTuneRec Sp1TuneVals{250, 3, 1, 20};
    TTuneRec Sp2TuneVals{140, 9, 3, 20};
    // At the end of a soak go to set point 2; when false the soak ends and may start again.
    bool EndOfSequence = true;
    // End a cool-down at its first temperature reading, whatever the temperature.
    bool IgnoreEndTemp = false;
    int MaxSP1 = 475;
    int MinSP1 = 300;
    int MaxSP2 = 100;
    int MinSP2 = 40;

protected:
    // Each raises its event when one is set, then does its own work.
    virtual void DoUpdate(const std::string& _message);
    virtual void DoStartSoakTime();
    virtual void DoEndAnalysis();  // then the idle timer starts
    virtual void DoEndSoakTime();
    virtual void DoError(TErrors Error);
    virtual void DoReady();  // then the idle timer starts and the display lights lime
    virtual void DoIdle();   // then the display lights olive
    virtual void DoTemperatureDown();
    virtual void DoTemperature(float degrees);

    std::uint8_t ModbusFunction = 0;
    // The register of the last request: it decides what the next good reply means.
    std::uint16_t ModbusParam = 28;
    modbus::RequestFrame mess{};
    // Bytes received that do not yet make a whole reply: fewer than the longest reply once a
    // data event has been handled, and never more than one event's bytes besides.
    std::string reply;
    float setPoint1 = 450.0f;
    float temperature = 0.0f;
    bool SecurityAck = false;
    bool InitSetpoint = false;
    bool StillActive = false;
    // The cool-down came within ten degrees of set point 2 and said so; written by the phase.
    bool Alerted = false;
    TriggerHandle TrigCheck = 0;
    TriggerHandle TrigCoolDown = 0;
    TriggerHandle TrigIdle = 0;
    TriggerHandle TrigNoHeat = 0;
    int retryCounter = 0;
    int relpyErrCounter = 0;
    int AlternateCounter = 0;
    std::uint8_t tempByte = 0;
    std::string FRampAsString = " OFF";
    TButtonPressed ButtonPressed = TButtonPressed::bpSelect;
    TRampRate tempRampRate = 0;
    bool tempRampOn = false;
    // The tune's command (393 := 3) went out with its target; written by the phase.
    bool TuneSet = false;
    int tuneCounter = 0;
    int tuneType = 0;
    // The run's flags the component still asks for, read from the phase.
    bool SequenceStarted() const;
    bool tunning() const {
        return phase_ == Cal3300Phase::TunePreparing || phase_ == Cal3300Phase::Tuning;
    }
    bool tuneEnd() const {
        return phase_ == Cal3300Phase::TuneReadBack || phase_ == Cal3300Phase::TuneEnding;
    }
    // Numbers of the ports found at creation, as decimal text in text order ("1", "10", "2").
    std::vector<std::string> ComList;

private:
    // The poll period: the controller answers each request within it.
    static constexpr int kPollTicks = 18;
    // The SELECT key's tag while the front-panel menu is closed.
    static constexpr int kNoItemSelected = -1;

    // Link (Cal3300Link.cpp).
    void SendModbusRequest(std::uint16_t Register, std::uint16_t Data);
    void ReadParameter(std::uint16_t Register, std::uint16_t Count);
    void WriteParameter(std::uint16_t Register, std::uint16_t Value, int Progress,
                        std::uint16_t DelayMs, std::uint16_t DelaySec);
    void WriteCoil(std::uint16_t Coil, std::uint16_t Value);
    bool TransmitFrame(std::string_view Frame);
    [[noreturn]] void LinkLost();
    // The line's device went away, whether or not the link was using it: told once.
    void ComPortLost();
    void tellLoss();
    void forgetRequests() { outstanding_.clear(); }
    void makeTriggers();
    void removeTriggers();
    // Arming or disarming a trigger the link does not hold (before the port first opened, after
    // it closed) does nothing.
    void armTrigger(TriggerHandle handle, int ticks);
    void disarmTrigger(TriggerHandle handle);
    void ComPortTriggerAvail(int Count);
    void countFailedReceipt();
    void ComPortTriggerTimer(TriggerHandle Handle);
    void Poll();
    void Delay(std::uint16_t Seconds, std::uint16_t Milliseconds);
    bool ComPortPresent(int n);
    void findPorts();

    // Registers and locked writes (Cal3300Parameters.cpp).
    // Raised by the next write or wait of a keypad-locked operation that a newer order of the
    // controller's phase has superseded (an abort, the line closed or lost); the operation then
    // ends quietly, the newer one having taken over the keypad, the display and the poll.
    struct LockedOperationSuperseded {};
    // Marks a keypad-locked operation as in progress for as long as it runs, under the phase
    // order it started in.
    class LockedOperation {
    public:
        explicit LockedOperation(TCal3300& owner)
            : owner_(owner), outer_(std::exchange(owner.lockedOrder_, owner.phaseOrder_)) {
            ++owner_.lockedOperations_;
        }
        ~LockedOperation() {
            owner_.lockedOrder_ = outer_;
            --owner_.lockedOperations_;
        }
        LockedOperation(const LockedOperation&) = delete;
        LockedOperation& operator=(const LockedOperation&) = delete;

    private:
        TCal3300& owner_;
        std::optional<std::uint64_t> outer_;
    };
    bool lockedOperationSuperseded() const { return lockedOrder_ && *lockedOrder_ != phaseOrder_; }
    // What goes out with a set point under the same keypad lock, by the phase that orders it.
    enum class Companions {
        None,             // the set point alone
        StandbyPid,       // set point 2's PID set and the ramp off
        HeatingPid,       // set point 1's PID set and the ramp as set
        TunePreparation,  // the tune's band and cycle time; its command once at the target
        TuneStop,         // the tune stopped and set point 2's PID set
    };
    // A request sent and not yet answered; a reply is its answer when it is the oldest such
    // request of its kind (a write's echo names its register and value).
    struct Request {
        std::uint8_t function;
        std::uint16_t reg;
        std::uint16_t value;
        TimePoint sent;
    };
    // The request a good reply answers: the last one sent for a read's reply that fits none
    // outstanding, none for such an echo.
    std::optional<Request> answeredRequest(const modbus::Receipt& receipt);
    void HandleReply(const Request& request, std::uint16_t value);
    // Into the PID set of the tune that ended; false when no tune is being read back.
    bool storeTuneValue(const Request& request, std::int32_t TTuneRec::*field, std::uint16_t value);
    void ReadTuneStatus();
    // How a locked write of the set point ended.
    enum class WriteOutcome {
        Taken,     // unlocked again, and the controller echoed the set point
        Unechoed,  // unlocked again, but no echo of the set point came
        Failed,    // the lock or the unlock failed: "ERR1"
        CutShort,  // a newer order took over
    };
    void WriteLockedParameter(std::uint16_t Register, std::uint16_t Value);
    // The set point with its companions under one keypad lock; "ERR1" is left to the caller.
    WriteOutcome writeSetPointUnderLock(std::uint16_t tenths, Companions companions);
    // Locks, writes, unlocks and reads back; true once unlocked again, false when the lock or
    // the unlock failed; LockedOperationSuperseded when cut short.
    bool lockedWrite(std::uint16_t Register, std::uint16_t Value, Companions companions);
    void writeCompanions(Companions companions);
    // "ERR1": the poll stays paused until another operation starts it.
    void lockedWriteFailed();
    void writeTuneValues(const TTuneRec& values, int progress);
    bool WriteLevelParameters(int Level);

    // The keypad lock (Cal3300KeypadLock.cpp).
    bool Handshake(std::uint16_t command, std::uint16_t confirmRegister);
    // What a locked operation does once the keypad is locked, before each attempt to unlock it,
    // and once it is unlocked.
    struct KeypadLockSteps {
        std::function<void()> writes;
        std::function<void()> beforeUnlock = nullptr;
        std::function<void()> afterUnlock;
    };
    // True once the keypad is unlocked again after the writes.
    bool underKeypadLock(const KeypadLockSteps& steps);
    void runLockedOperation(const std::function<void()>& operation);

    static constexpr int kStandbyRetries = 3;
    // Sequences (Cal3300Sequence.cpp).
    // The one place the phase changes, with what each phase arms, disarms and resets. A phase
    // that orders a set point supersedes the locked operations in progress.
    void enterPhase(Cal3300Phase next);
    // What the poll does in the phase: repeat the last read (and, tuning, look at the tune), and
    // whether it goes on asking through a silence, as a run or tune follows the heater to its end.
    bool pollsThroughSilence() const;
    // Set point 2 in the phase, with its companions; false when a newer order cut it short. A
    // retry goes on with the streak of the set point 2 owed.
    bool orderStandby(Cal3300Phase next, Companions companions, bool retry = false);
    void CheckTemperature();
    void EndOfSoak();
    // A run's heating over: the host hears of it, then set point 2 with its PID set goes out.
    void stopHeating();
    void EndOfAnalysis();
    void TuneStatusStep();
    void EndOfTune();
    // A write of set point 2 that failed or went unechoed is owed: tried again at a poll that
    // finds the controller answered a read since the last try, a few times at most.
    void oweStandby(WriteOutcome outcome, Companions companions);
    bool retryOwedStandby();

    // Panel (Cal3300Panel.cpp).
    void buildPanel();
    void connectKeys();
    void showText(const std::string& text);
    void setGauge(int percent);
    // Disabling also closes an open menu: a command holds the panel while it runs.
    void enableSelect(bool enabled);
    // Closes the menu without its time-out: what was changed waits for the next time-out.
    void endMenu();
    // The keys act only while the display carries a caption and no command holds the panel.
    bool keysAct() const;
    // A key held long enough repeats at the fast pace, with coarse steps.
    bool fastRepeat() const;
    void UpClick();
    void DownClick();
    void UpMouseDown();
    void UpMouseUp();
    void DownMouseDown();
    void DownMouseUp();
    void holdKey(TButtonPressed key);
    void releaseKey();
    void AlternateTimerTimer();
    void repeatHeldKey();
    void alternateDisplay();

    // Menu items (Cal3300Menu.cpp).
    void SelectClick();
    void StepUp();
    void StepDown();
    // The selected item's value as the display shows it; empty with no item selected.
    std::string menuValueText() const;
    float setPointStep(float degrees) const;
    std::uint16_t rampRateStep() const;
    void stepUpPort();
    void stepDownPort();

    // Time-out of the menu (Cal3300MenuTimeOut.cpp).
    void MenuTimeOut();
    void WriteRampRate();

    Runtime& runtime_;
    PortDirectory& ports_;
    modbus::ReplyAssembler assembler_{1};

    TBaudRate FBaudRate = TBaudRate::br9600;
    TAddrRange FAddress = 1;
    TDataBits FDataBits = TDataBits::N81;
    std::unique_ptr<SerialPort> FComPort;
    bool FRS485Mode = false;
    std::uint16_t FComNumber = 0;
    TUpdateEvent FOnUpdate;
    Gauge* FGauge = nullptr;
    LedDisplay* FDisplay = nullptr;
    std::string FCaption;
    SpeedButton* btnSelect = nullptr;
    SpeedButton* btnUp = nullptr;
    SpeedButton* btnDown = nullptr;
    std::unique_ptr<IntervalTimer> AlternateTimer;
    // Repeats of the key held now.
    int heldRepeats = 0;
    float FSetPoint = 450.0f;
    TRampRate FRampRate = 0;
    bool FRampOn = false;
    TTime FSoakTime = 45;
    TNotifyEvent FOnStartSoakTime;
    TNotifyEvent FOnEndAnalysis;
    TNotifyEvent FOnEndSoakTime;
    TErrorEvent FOnError;
    TNotifyEvent FOnReady;
    TNotifyEvent FOnIdle;
    TNotifyEvent FOnTemperatureDown;
    TTemperatureEvent FOnTemperature;
    Cal3300Phase phase_ = Cal3300Phase::Closed;
    // Counts the phase's orders: each set point ordered, the line closed or lost. A locked
    // operation started under an older order is cut short.
    std::uint64_t phaseOrder_ = 0;
    // The order the innermost locked operation in progress started under; none outside them.
    std::optional<std::uint64_t> lockedOrder_;
    // Locked operations in progress, nested ones included.
    int lockedOperations_ = 0;
    // A write of set point 2 the controller did not take, from the first failure of the streak
    // until set point 2 goes through, another set point goes out or the tries are used up.
    struct OwedStandby {
        int retriesLeft;
        Companions companions;
        // The controller answered a read since the last try: it may take the next.
        bool answered = false;
        // "ERR1" was raised for it.
        bool told = false;
    };
    std::optional<OwedStandby> owedStandby_;
    // The last completed write of the set point was set point 2, and the controller echoed it.
    bool standbyTaken_ = false;
    // The set point 2 last sent: a cool-down ends at or below it, whatever the front panel does
    // to set point 2 meanwhile (the heater holds what it was sent, and the trap follows that).
    float standbyDegrees_ = 40.0f;
    // The controller echoed the set point written last.
    bool setPointEchoed_ = false;
    // Requests sent within the last poll period and not yet answered, oldest first.
    std::deque<Request> outstanding_;
    // The loss of the line's device has been told since the port last opened.
    bool lossTold_ = false;
    // The silence going on was told ("ErrC"): a run's poll keeps asking through it.
    bool silenceTold_ = false;
    // What the line has brought since the last request: a request answered only by bytes that
    // make no good reply counts as one failed receipt when the next request goes out.
    enum class Answer { None, Bytes, Failed, Good };
    Answer answer_ = Answer::None;
};

}  // namespace kyrno
