#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DetectorProtocol.h"
#include "FormPlatform.h"
#include "HeaterHealth.h"
#include "IniFile.h"
#include "LineTraffic.h"
#include "RemoteSnapshot.h"
#include "RunEvent.h"
#include "RunHistory.h"
#include "RunOutcome.h"
#include "RunRecord.h"
#include "RunStage.h"
#include "RunTrace.h"
#include "TemperatureChartWindow.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace kyrno {

class ColorPanel;
class LineMonitorWindow;
class RadioGroup;
class RemoteAccess;
class RemoteAccessWindow;
class TCal3300;
class TfrmInitialising;
enum class TErrors : int;
class SpinEdit;
class StatusLight;
class RunHistoryWindow;

// The states the menus go through in a link's and a run's life, with the component's own numbers.
enum class RunState : std::uint32_t {
    SetUpTimedOut = 0,  // the controller did not come ready in time
    SettingUp = 1,      // link open, controller being set up
    LinkClosed = 2,
    TrapRun = 4,
    Tuning = 5,
    RunOver = 6,  // a run or tuning run cooled down
    ControllerIdle = 7,
    WritingParameters = 31,
    ParametersWritten = 32,
};

// The front panel: the detector's signal, gain, mode, filter and gas status, the link LEDs and
// the trap accessory ("Tesq"): the heater controller's panel and its lamps. It owns the detector's
// serial port, the controller component and the program's run state. Handlers are grouped by
// subject: window (MivraForm.cpp), detector link (MivraFormDetectorLink.cpp,
// MivraFormSupervision.cpp), settings (MivraFormSettings.cpp), run control (the stage and its
// one transition in MivraFormRunStage.cpp, the menus' codes in MivraFormRunState.cpp, the
// handlers in MivraFormRunControl.cpp and MivraFormTuning.cpp), the views that follow the runs
// and the lines (MivraFormViews.cpp) and the run history (MivraFormHistory.cpp).
class TMivraForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 152;
    static constexpr int kHeightWithoutTesq = 405;
    static constexpr int kHeightWithTesq = 509;
    static constexpr int kCollapsedHeight = 72;

    // Builds the controls and runs FormCreate: settings, then the detector's start-up exchange.
    explicit TMivraForm(FormPlatform platform);
    ~TMivraForm() override;

    // Shut-down: settings saved, the detector told "!Z00", its port closed.
    void FormDestroy();
    // A termination request (a shutdown, a logout): the close query is not asked. A run or tune
    // in progress is first aborted, so the heater is left at set point 2, for at most 15 s; a
    // second request, or a controller out of reach, ends the program at once.
    void endProgram();

    // Controls, for the program's own wiring and for tests that look at the panel.
    ColorPanel* ActiveLed = nullptr;
    ColorPanel* ReplyLed = nullptr;
    ColorPanel* StreamLed = nullptr;
    QLabel* Signal = nullptr;
    RadioGroup* rgGain = nullptr;
    RadioGroup* rgMode = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    SpinEdit* speFilter = nullptr;
    QToolButton* btnSetFilter = nullptr;
    StatusLight* ApdsLightSTime = nullptr;
    StatusLight* ApdsLightSample = nullptr;
    StatusLight* pdsLighttHeat = nullptr;
    QAction* Keepontop1 = nullptr;
    QAction* UseCal33001 = nullptr;
    QAction* Reset1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* About1 = nullptr;
    QAction* TemperatureChart1 = nullptr;
    QAction* LineMonitor1 = nullptr;
    QAction* RunHistory1 = nullptr;
    QAction* RemoteAccess1 = nullptr;
    // In the status bar, shown while the heater heats slower than usual; its link opens the
    // run history's health page.
    QLabel* heaterWarning = nullptr;
    // In the status bar while the heater may still be at set point 1: its line went during a
    // run or tune, or set point 2 was refused past its tries, and no set point 2 was echoed since.
    QLabel* hotHeaterWarning = nullptr;
    TCal3300* Cal33001 = nullptr;
    // The controller panel's right-click menu: the run-control entries.
    QMenu* PopupMenu1 = nullptr;
    QAction* OpenCOM1 = nullptr;
    QAction* CloseComms1 = nullptr;
    QAction* ReadSetpoint1 = nullptr;
    QAction* ReadTemperature1 = nullptr;
    QAction* ResetParameters1 = nullptr;
    QAction* Tune1 = nullptr;
    QAction* SP11 = nullptr;
    QAction* SP21 = nullptr;
    QAction* Clean1 = nullptr;
    QAction* Idle1 = nullptr;
    QAction* Abort1 = nullptr;
    // The wait dialog while the controller is being set up; none otherwise.
    QPointer<TfrmInitialising> frmInitialising;

    // Read-only views of the run state.
    SerialPort& port() { return *Port; }
    const std::string& command() const { return Command; }
    int okCounter() const { return OkCounter; }
    RunStage stage() const { return stage_; }
    bool sampleIn() const { return SampleIn(); }
    bool ready() const { return Ready(); }
    bool aborted() const { return Aborted(); }
    bool endOfSeq() const { return EndOfSeq; }
    bool tuning() const { return tunning(); }
    int tuningType() const { return tuneType; }
    // The one answer to "is the instrument in use?": a trap run or a tune holds the heater from
    // its start to its end, unless its controller gave it up; a change of the controller's
    // settings holds its keypad while it runs.
    bool instrumentInUse() const;
    const RunRecord& runRecord() const { return runRecord_; }
    const RunTrace& runTrace() const { return runTrace_; }
    // The views, once first opened; none before.
    TemperatureChartWindow* temperatureChart() const;
    LineMonitorWindow* lineMonitor() const;
    RemoteAccessWindow* remoteAccessWindow() const;
    RunHistoryWindow* runHistoryWindow() const;
    const RunHistory& runHistory() const { return runHistory_; }
    const HeaterHealthRule& heaterHealthRule() const { return heaterRule_; }
    // The read-only remote access: its state, and the switches the "Remote Access..." dialog
    // turns. Made as the settings are read.
    RemoteAccess& remoteAccess();
    // What the remote access serves, as the panel shows it now.
    remote::RemoteSnapshot remoteSnapshot() const;
    int gainCode() const { return gain; }
    int modeCode() const { return mode; }
    bool stayOnTop() const;
    int clientHeight() const;

signals:
    // The window has agreed to close: the program's message loop may end.
    void closed();
    // An event of the accessory as the run record has it, once its line is written (or could
    // not be): temperature is NaN but for readings.
    void runEvent(const QDateTime& at, int run, RunEvent event, float setPoint1, float setPoint2,
                  float temperature, const QString& detail);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A click on the folded window unfolds it.
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Window (MivraForm.cpp).
    void buildControls();
    void buildMenu();
    void FormCreate();
    void FormShow();
    void FormResize();
    void AppMinimize();
    void cbKeepOnTopClick();
    void Exit1Click();
    void About1Click();
    void setStayOnTop(bool on);
    void setClientSize(int width, int height);
    int statusHeight() const;
    // Runs a handler the way every entry from the platform runs: errors go to the error box.
    void dispatch(const std::function<void()>& handler);

    // Detector commands and replies (MivraFormDetectorLink.cpp).
    void SendCommand(const std::string& cmd);
    void SendRunCommand(const std::string& cmd);
    void Delay(std::uint16_t seconds, std::uint16_t milliseconds);
    void SendGainMode(bool send);
    void rgGainClick();
    void rgModeClick();
    void btnSetFilterClick();
    void PortTriggerAvail(int count);
    void handleReplyFrame(const detector::Frame& frame);
    void applyStatusBits(std::uint8_t bits);
    void showGas(QLabel* label, bool present);

    // Line supervision (MivraFormSupervision.cpp).
    void OpenDetectorPort();
    void writeResetAndCreateTriggers();
    void PortTriggerModemStatus();
    void PortTriggerTimer(TriggerHandle handle);
    void PollStatus();
    void startStatusPoll();
    void showDetectorReadingsLive(bool live);
    void stopStatusPoll();
    void ToggleActiveLed();
    void btnResetClick();
    void setLinkLeds(const QColor& active, const QColor& reply, const QColor& stream);

    // Settings (MivraFormSettings.cpp).
    void LoadSettings();
    // Puts a watching window where the operator last left it (config.ini's "Windows").
    void restorePlace(const char* key, QWidget& window);
    static constexpr const char* kChartPlace = "TemperatureChart";
    static constexpr const char* kMonitorPlace = "LineMonitor";
    static constexpr const char* kHistoryPlace = "RunHistory";
    void LoadCal3300Settings();
    // LoadCal3300Settings with a settings file object of its own.
    void ReadCal3300Settings();
    void SaveSettings();
    void saveCal3300Settings(IniFile& file);
    void applyTesqHeight(bool inUse);

    // Run states and the controller panel's menu (MivraFormRunState.cpp).
    void buildTesq(QWidget* group);
    void buildPopupMenu();
    void SetRunState(RunState state);

    // The run's stage (MivraFormRunStage.cpp): the one place it changes, with the menus, the
    // lamps and the run record's start and end lines that go with each change.
    void enterStage(RunStage next);
    // The run flags, read from the stage.
    bool SampleIn() const { return trap_ == RunTrap::In; }
    bool Aborted() const { return stage_ == RunStage::TrapCooling; }
    bool Ready() const { return stage_ == RunStage::Ready; }
    bool tunning() const { return isTune(stage_); }
    // A run or tune whose controller can no longer follow it (its line closed or gone, set
    // point 2 refused past its tries) ends there, as stopped for that reason, into the stage
    // given. The heater may be left at set point 1, and a trap run's trap in: both are said.
    void endRunWithoutController(std::string_view why, std::string_view outcome, RunStage next);
    // The detector reports no trap.
    void trapReportedOut();
    // A run that the program's end or a lost line cut short in an earlier session may have left
    // its trap in, and the heater at set point 1.
    void recallInterruptedRun();

    // Trap runs (MivraFormRunControl.cpp).
    void UseCal33001Click();
    // Both gas labels read "Present".
    bool gasesPresent() const;
    // "Please remove sample trap", with "Sample Trap may be hot" while set point 2 keeps it hot.
    void promptRemoveTrap();
    // A run the program's end cut short in an earlier session is said once, at start, and gets
    // its outcome line.
    void tellUnfinishedRun();
    // Says "Please wait. Instrument in use" and is true while the instrument is in use.
    bool refuseWhileRunning();
    void OpenCOM1Click();
    void Idle1Click();
    void showWaitDialog();
    void armInitialisationLimit(int ticks);
    void InitialiseController();
    void InitialisationTimedOut();
    void endSetUpWait();
    void CloseComms1Click();
    void ReadSetpoint1Click();
    void ReadTemperature1Click();
    void ResetParameters1Click();
    void StartTrapRun();
    void SignalRunStart();
    void SignalRunAbort();
    // Runs a step whose failure (a detector that cannot be told) must not keep the steps after
    // it from running; the failure is returned, to be raised once they ran.
    static std::exception_ptr failureOf(const std::function<void()>& step);
    // A trap run's heating stopped: the detector told, then the controller sent to set point 2.
    // The outcome goes into the run's end line.
    void abortTrapRun(std::string_view why, std::string_view outcome);
    // A tune stopped: the controller's end of soak follows, with set point 2.
    void abortTune(std::string_view why, std::string_view outcome);
    void Clean1Click();
    void Abort1Click();
    void Cal33001Ready();
    void Cal33001Idle();
    void Cal33001StartSoakTime();
    void Cal33001EndSoakTime();
    void Cal33001TemperatureDown();
    void Cal33001EndAnalysis();
    void Cal33001Error(TErrors error);
    // Whether the window may close now; says why not when it may not.
    bool FormCloseQuery();
    // The program's end once the heater stands by, or at once.
    void finishEnding();
    void watchEnding();
    // "!H28" while set point 2 keeps the trap hot at standby, "!H30" otherwise.
    std::string standbyCommand() const;
    // Shows a box with the program brought to the front and stay-on-top dropped meanwhile.
    void promptInFront(BoxKind kind, const std::string& text);

    // The run record: one line per event of the accessory, every temperature reading of a run.
    // A write failure is told once, as an event of its own, and the run goes on. Once the line
    // is written, the chart, the history and the heater's health follow the event.
    void recordEvent(RunEvent event, std::string_view detail = {},
                     std::optional<float> temperature = std::nullopt);
    // What ended the run, or what went wrong on the way, and what the detector followed of it:
    // its outcome.
    std::string runOutcome() const;
    // The detector did not follow the run going on, if one is, as said.
    void detectorMissedRun(DetectorFollowed how);
    // The heating is over: the soak's end, when the record has its start, or a tune's end.
    void recordHeatingEnd();
    void Cal33001Temperature(float degrees);

    // Tuning runs (MivraFormTuning.cpp).
    void SP11Click();
    void SP21Click();
    void startTuning(int type);

    // Views (MivraFormViews.cpp).
    void buildViewMenu();
    void TemperatureChart1Click();
    // The chart, made and put in its place when first needed.
    TemperatureChartWindow& chartWindow();
    void LineMonitor1Click();
    // The chart follows the run's events.
    void followRun(const QDateTime& at, RunEvent event, float setPoint1, float setPoint2,
                   float temperature, const QString& detail);
    // What a line's port writes and receives goes into the line traffic, for the line monitor.
    SerialPort::TrafficObserver tapOf(TrafficLine line);
    // The controller component's port, made by the platform, tapped like the detector's.
    std::unique_ptr<SerialPort> makeControllerPort();
    // The remote access's dialog, made when first opened: it shows the access's state as it
    // changes and passes the operator's choices to it.
    void RemoteAccess1Click();
    void showRemoteAccess();

    // The run history and the heater's health (MivraFormHistory.cpp).
    void buildHeaterWarning();
    void RunHistory1Click();
    // Reads the run records again where they changed and judges the heater anew: at start and
    // as the history opens.
    void readRunHistory();
    // The history takes each line the record writes; when a run started or ended, its window
    // and the heater's health follow.
    void followHistory(const RunRecord::Written& written);
    void showHeaterHealth(const HeaterHealth& health);
    // The status bar shows while either of its words has something to say.
    void showStatusWords();
    void warnHeaterMayBeHot(bool on);
    void compareRuns(const std::vector<TemperatureChartWindow::ComparedRun>& runs);

    // The remote access (MivraFormRemote.cpp): started from the settings, fed a snapshot of what
    // the panel shows.
    void startRemoteAccess();
    // A run ended with this outcome, in the run record's words: counted by kind and outcome.
    void countRunEnd(const QString& outcome);

    FormPlatform platform_;
    std::unique_ptr<SerialPort> Port;

    std::string Command;
    detector::FrameAssembler PortString;
    int gain = 0;
    int mode = 0;
    double LongValue = 0.0;
    bool myresize = true;
    bool showing = false;
    int Max_Height = kHeightWithoutTesq;
    int OkCounter = 0;
    TriggerHandle TrigMS = 0;
    TriggerHandle TrigDSR = 0;
    TriggerHandle TrigInit = 0;
    TriggerHandle TrigCheckGas = 0;
    bool FActive = false;
    // The status poll stopped (or never started) for want of replies; any reply restarts it.
    bool pollStopped_ = true;
    // The run's stage and its trap, written only by enterStage, and the published flag that
    // outlives a run's stages, written only there too: the last run completed its cool-down.
    RunStage stage_ = RunStage::Closed;
    RunTrap trap_ = RunTrap::Out;
    bool EndOfSeq = false;
    int tuneType = 0;
    // How far the program's end has come: asked for by a termination request (a second one ends
    // the program at once), done with its part so the window closes unasked, closed.
    enum class Ending : std::uint8_t { None, Requested, Now, Closed };
    Ending ending_ = Ending::None;
    // A close request is being answered: its box, and what runs inside its wait, are on the stack.
    bool queryingClose_ = false;
    // The end's time limit and its check for the heater's standby, while a run is stopped.
    TimerId endingLimit_ = 0;
    TimerId endingCheck_ = 0;
    RunRecord runRecord_{platform_.wallClock};
    // The last write of the record failed and was told; the next success ends the spell.
    bool recordFailing_ = false;
    // A run command found the detector's port closed and its failure was shown.
    bool runCommandsUntold_ = false;
    bool resetUnderWay_ = false;
    // Why the run going on stopped (the operator, the trap, the line, the program's end), and
    // the first controller error in it; both empty while neither happened. Set as it stops.
    std::string runEndCause_;
    std::string runError_;
    // What the detector followed of the run going on: its line lost (the window said so) or a
    // run command it could not be sent; or a run command it did not answer within its pace. A
    // silence between the run's commands costs the run nothing it told the detector: the poll
    // stops, as it may also do behind a long nested wait. Set back as a run starts.
    DetectorFollowed detectorFollowed_ = DetectorFollowed::Throughout;
    // Replies the detector gave to run commands, whichever command was awaited then: a run
    // command is heard when one comes during its pace.
    std::uint64_t runCommandAnswers_ = 0;
    // Runs started since the program did: a command is judged for the run it was sent in.
    std::uint64_t runsStarted_ = 0;
    // The run going on has a soak's start in the record and not yet its end.
    bool soakRecorded_ = false;
    // The run the temperature chart shows, kept whether or not the chart is open.
    RunTrace runTrace_;
    QPointer<TemperatureChartWindow> temperatureChart_;
    QPointer<LineMonitorWindow> lineMonitor_;
    RunHistory runHistory_;
    HeaterHealthRule heaterRule_;
    QPointer<RunHistoryWindow> runHistoryWindow_;
    QPointer<RemoteAccessWindow> remoteAccessWindow_;
    // What the status bar has to say: the heater heats slower than usual; it may be hot.
    bool heaterSlower_ = false;
    bool heaterMayBeHot_ = false;
    // Both lines' traffic while they are open, the monitor open or not: it opens on what went
    // before. Bounded (LineTraffic::kMaxEntries rows).
    LineTraffic lineTraffic_;
    // What the remote access reports beside the controls: a signal reading came, the last status
    // reply's bits, the controller's last reading, the heater's health and the latest trap run's
    // heating rate as the run history last judged them, the runs ended by kind and outcome.
    bool signalRead_ = false;
    std::optional<std::uint8_t> statusBits_;
    std::optional<float> lastTemperature_;
    HeaterHealth heaterHealth_;
    std::optional<double> lastHeatingRate_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> runsEnded_;
    // A child of the window.
    RemoteAccess* remoteAccess_ = nullptr;
    // Owned by the controller component, which lives as long as the window.
    // Untapped as the window goes.
    SerialPort* controllerPort_ = nullptr;

public:
    // The settings file while a load or a save runs.
    std::unique_ptr<IniFile> FIniFile;

private:
    // The size we collapsed to ourselves; its own resize notice is not a change of size.
    std::optional<QSize> collapsedSize_;
};

}  // namespace kyrno
