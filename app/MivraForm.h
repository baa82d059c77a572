#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DetectorProtocol.h"
#include "FormPlatform.h"
#include "IniFile.h"

class QAction;
class QLabel;
class QToolButton;

namespace kyrno {

class ColorPanel;
class RadioGroup;
class SpinEdit;
class StatusLight;

// The front panel: the detector's signal, gain, mode, filter and gas status, the link LEDs and
// the trap accessory's lamps. It owns the detector's serial port and the program's run state.
// Handlers are grouped by subject: window (MivraForm.cpp), detector link
// (MivraFormDetectorLink.cpp, MivraFormSupervision.cpp) and settings (MivraFormSettings.cpp).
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

    // Read-only views of the run state.
    SerialPort& port() { return *Port; }
    const std::string& command() const { return Command; }
    int okCounter() const { return OkCounter; }
    int gainCode() const { return gain; }
    int modeCode() const { return mode; }
    bool stayOnTop() const;
    int clientHeight() const;

signals:
    // The window has agreed to close: the program's message loop may end.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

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
    // Runs a handler the way every entry from the platform runs: errors go to the error box.
    void dispatch(const std::function<void()>& handler);

    // Detector commands and replies (MivraFormDetectorLink.cpp).
    void SendCommand(const std::string& cmd);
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
    void stopStatusPoll();
    void ToggleActiveLed();
    void btnResetClick();
    void setLinkLeds(const QColor& active, const QColor& reply, const QColor& stream);

    // Settings (MivraFormSettings.cpp).
    void LoadSettings();
    void SaveSettings();
    void UseCal33001Click();
    void applyTesqHeight(bool inUse);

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

public:
    // The settings file while a load or a save runs.
    std::unique_ptr<IniFile> FIniFile;

private:
    // The size we collapsed to ourselves; its own resize notice is not a change of size.
    std::optional<QSize> collapsedSize_;
};

}  // namespace kyrno
