#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Runtime.h"

namespace kyrno {

// Dialogs for tests: every box is recorded in order with the time it opened, and stays "up" for
// a chosen time while events keep being dispatched, as under a real modal box. Port choices are
// answered from a script of the test operator's answers (none left: the operator declines); a
// choice that cannot be opened is recorded with its problem and the next answer is taken, as the
// real dialog stays open for another choice. Save-file dialogs are answered from a script too.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        TimePoint opened;
        BoxKind kind;
        std::string text;
        std::string informativeText;
    };

    explicit RecordingDialogs(Runtime& runtime) : runtime_(runtime) {}

    using Dialogs::showMessage;
    void showMessage(BoxKind kind, const std::string& text,
                     const std::string& informativeText) override;
    std::optional<std::size_t> choosePort(const PortQuestion& question) override;
    // Answered from the test operator's script of paths (none left: the operator declines).
    std::optional<std::string> chooseSaveFile(const SaveFileQuestion& question) override;
    // Shows the dialog and keeps dispatching events until it closes. The test operator rejects
    // it (as Escape would) once the closing time has passed; a dialog that refuses that stays
    // until the program closes it.
    void runModal(QDialog& dialog) override;
    // Open boxes close now; later ones are recorded but close at once; port dialogs are
    // declined.
    void abandon() override { abandoned_ = true; }

    // How long the operator takes to close a message box.
    void setCloseAfter(Duration delay) { closeAfter_ = delay; }
    // Asked for each box and dialog as it opens: how long the operator takes with this one.
    void setCloseAfterChooser(std::function<Duration()> chooser) {
        chooseCloseAfter_ = std::move(chooser);
    }
    // Boxes and dialogs up now, nested ones each counted: the operator cannot reach the window
    // behind them.
    int openNow() const { return openNow_; }
    // The next port dialog chooses the port with this number (none: decline).
    void answerPortDialog(std::optional<int> number) { portAnswers_.push_back(number); }
    // The next save-file dialog chooses this path (none: decline).
    void answerSaveDialog(std::optional<std::string> path) {
        saveAnswers_.push_back(std::move(path));
    }

    const std::vector<Box>& boxes() const { return boxes_; }
    // The dialogs run modally, by the window title they showed, and when each opened and was
    // hidden.
    struct Modal {
        TimePoint opened;
        TimePoint closed;
        std::string title;
    };
    const std::vector<Modal>& modals() const { return modals_; }
    std::vector<std::string> texts() const;
    int portDialogsShown() const { return static_cast<int>(portQuestions_.size()); }
    // What each port dialog showed: why it asked, and the choices with their notes.
    const std::vector<PortQuestion>& portQuestions() const { return portQuestions_; }
    // The problems the port dialogs explained for choices that could not be opened.
    const std::vector<std::string>& portProblems() const { return portProblems_; }
    // What each save-file dialog asked.
    const std::vector<SaveFileQuestion>& saveQuestions() const { return saveQuestions_; }
    void clear() { boxes_.clear(); }

private:
    // Counts a box or dialog as up for as long as it lives.
    class UpWhile {
    public:
        explicit UpWhile(int& count) : count_(count) { ++count_; }
        ~UpWhile() { --count_; }
        UpWhile(const UpWhile&) = delete;
        UpWhile& operator=(const UpWhile&) = delete;

    private:
        int& count_;
    };
    void waitForOperator();
    Duration nextCloseAfter() const {
        return chooseCloseAfter_ ? chooseCloseAfter_() : closeAfter_;
    }

    Runtime& runtime_;
    Duration closeAfter_ = milliseconds(500);
    std::function<Duration()> chooseCloseAfter_;
    int openNow_ = 0;
    bool abandoned_ = false;
    std::vector<Box> boxes_;
    std::vector<Modal> modals_;
    std::deque<std::optional<int>> portAnswers_;
    std::vector<PortQuestion> portQuestions_;
    std::vector<std::string> portProblems_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::vector<SaveFileQuestion> saveQuestions_;
};

}  // namespace kyrno
