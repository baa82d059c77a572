#include "RecordingDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <algorithm>

namespace kyrno {

namespace {

// Notes the moment a dialog is hidden: a program that closes it may go on waiting in the same
// handler before the modal loop sees it gone.
class HideWatch : public QObject {
public:
    HideWatch(Runtime& runtime, TimePoint& hiddenAt) : runtime_(runtime), hiddenAt_(hiddenAt) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) hiddenAt_ = runtime_.now();
        return QObject::eventFilter(watched, event);
    }

private:
    Runtime& runtime_;
    TimePoint& hiddenAt_;
};

}  // namespace

void RecordingDialogs::showMessage(BoxKind kind, const std::string& text,
                                   const std::string& informativeText) {
    boxes_.push_back({runtime_.now(), kind, text, informativeText});
    const UpWhile up(openNow_);
    if (!abandoned_) waitForOperator();
}

// As a real box, an open one closes when the dialogs are abandoned.
void RecordingDialogs::waitForOperator() {
    constexpr Duration kStep = milliseconds(50);
    const TimePoint closes = runtime_.now() + nextCloseAfter();
    while (!abandoned_ && runtime_.now() < closes) {
        runtime_.waitUntil(std::min(closes, runtime_.now() + kStep));
    }
}

std::optional<std::size_t> RecordingDialogs::choosePort(const PortQuestion& question) {
    portQuestions_.push_back(question);
    if (abandoned_) return std::nullopt;
    const UpWhile up(openNow_);
    waitForOperator();
    if (abandoned_) return std::nullopt;
    while (!portAnswers_.empty()) {
        const std::optional<int> number = portAnswers_.front();
        portAnswers_.pop_front();
        std::size_t index = 0;
        while (index < question.choices.size() &&
               (!number || question.choices[index].number != *number)) {
            ++index;
        }
        if (index == question.choices.size()) return std::nullopt;
        const std::string problem =
            question.problemWith ? question.problemWith(question.choices[index]) : std::string();
        if (problem.empty()) return index;
        portProblems_.push_back(problem);
    }
    return std::nullopt;
}

std::optional<std::string> RecordingDialogs::chooseSaveFile(const SaveFileQuestion& question) {
    saveQuestions_.push_back(question);
    if (abandoned_) return std::nullopt;
    const UpWhile up(openNow_);
    waitForOperator();
    if (abandoned_ || saveAnswers_.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    return answer;
}

void RecordingDialogs::runModal(QDialog& dialog) {
    // Events are dispatched in small steps of virtual time so the dialog's closing is noticed
    // soon after it happens; a day is more than any dialog of the program stays up.
    constexpr Duration kStep = milliseconds(10);
    constexpr Duration kLongest = std::chrono::hours(24);
    const std::size_t index = modals_.size();
    modals_.push_back({runtime_.now(), runtime_.now(), dialog.windowTitle().toStdString()});
    if (abandoned_) return;
    const UpWhile up(openNow_);
    const TimePoint operatorCloses = runtime_.now() + nextCloseAfter();
    const TimePoint limit = runtime_.now() + kLongest;
    bool operatorTried = false;
    TimePoint hiddenAt = limit;
    HideWatch watch(runtime_, hiddenAt);
    dialog.installEventFilter(&watch);
    dialog.show();
    // The window system activates a new modal window at once; here that happens in step.
    QApplication::setActiveWindow(&dialog);
    while (dialog.isVisible() && !abandoned_ && runtime_.now() < limit) {
        if (!operatorTried && runtime_.now() >= operatorCloses) {
            operatorTried = true;
            dialog.reject();
            continue;
        }
        runtime_.waitFor(kStep);
    }
    dialog.hide();
    dialog.removeEventFilter(&watch);
    modals_[index].closed = std::min(hiddenAt, runtime_.now());
    // The caption as the operator saw it: a dialog may set it when it is shown.
    modals_[index].title = dialog.windowTitle().toStdString();
}

std::vector<std::string> RecordingDialogs::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes_) result.push_back(box.text);
    return result;
}

}  // namespace kyrno
