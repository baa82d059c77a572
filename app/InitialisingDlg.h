#pragma once

#include <QDialog>
#include <functional>

namespace kyrno {

class Runtime;

// "Setting up Instrument ...": the borderless wait dialog shown over the main window while the
// controller is brought to its standby set point. The operator cannot close it; the program
// closes it when the controller is ready or the set-up time is up. It starts the set-up once,
// when it first comes up: a later activation (after a message box, or when the window manager
// hands the focus back) must not start a second set-up inside the first one's waits.
class TfrmInitialising : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 228;
    static constexpr int kClientHeight = 60;
    static constexpr int kBorderWidth = 2;

    TfrmInitialising(Runtime& runtime, std::function<void()> initialise, QWidget* owner);

    // Only the program closes the dialog: Escape and the like do nothing.
    void reject() override {}
    // Hides and closes the dialog from outside.
    void finish();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();

    Runtime& runtime_;
    std::function<void()> initialise_;
    bool activated_ = false;
};

}  // namespace kyrno
