/*
 * Acts as dialogs without a screen: each call is recorded, lets closeAfter_ pass on the runtime as
 * if the box were open, and port questions are answered from a queue.
 */
#include "RecordingDialogs.h"

namespace kyrno {

void RecordingDialogs::showMessage(BoxKind kind, const std::string& text) {
    boxes_.push_back({runtime_.now(), kind, text});
    runtime_.waitFor(closeAfter_);
}

std::optional<std::size_t> RecordingDialogs::choosePort(const std::vector<PortChoice>& choices) {
    ++portDialogs_;
    runtime_.waitFor(closeAfter_);
    if (portAnswers_.empty()) return std::nullopt;
    // One answer is used up per question; an empty one means declined, as does a number that
    // matches no choice.
    const std::optional<int> number = portAnswers_.front();
    portAnswers_.pop_front();
    if (!number) return std::nullopt;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].number == *number) return i;
    }
    return std::nullopt;
}

std::vector<std::string> RecordingDialogs::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes_) result.push_back(box.text);
    return result;
}

}  // namespace kyrno
