#pragma once

#include <QApplication>
#include <QMessageBox>
#include <optional>
#include <string>
#include <vector>

#include "QtDialogs.h"
#include "Runtime.h"

namespace kyrno {

// The real dialogs, run modally as in the program, with an operator at the panel who closes each
// message box a while after it opens and declines every port or file question. A recording
// stand-in would step its own waits while a box is up and so cost what the program does not.
class AttendedDialogs : public QtDialogs {
public:
    explicit AttendedDialogs(Runtime& runtime) : runtime_(runtime) {}

    void setCloseAfter(Duration delay) { closeAfter_ = delay; }

    using QtDialogs::showMessage;
    void showMessage(BoxKind kind, const std::string& text,
                     const std::string& informativeText) override {
        texts_.push_back(text);
        // Whichever box is on top when the time is up: of two nested boxes the upper goes first.
        const TimerId closing = runtime_.startTimer(closeAfter_, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->accept();
            }
        });
        QtDialogs::showMessage(kind, text, informativeText);
        runtime_.cancelTimer(closing);
    }
    std::optional<std::size_t> choosePort(const PortQuestion&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const SaveFileQuestion&) override {
        return std::nullopt;
    }

    // The message boxes shown, in order.
    const std::vector<std::string>& texts() const { return texts_; }

private:
    Runtime& runtime_;
    Duration closeAfter_ = milliseconds(500);
    std::vector<std::string> texts_;
};

}  // namespace kyrno
