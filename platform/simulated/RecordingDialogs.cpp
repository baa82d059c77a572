#include "RecordingDialogs.h"

namespace kyrno {

void RecordingDialogs::showMessage(BoxKind kind, const std::string& text) {
    boxes_.push_back({runtime_.now(), kind, text});
    if (!abandoned_) runtime_.waitFor(closeAfter_);
}

std::optional<std::size_t> RecordingDialogs::choosePort(const PortQuestion& question) {
    portQuestions_.push_back(question);
    if (abandoned_) return std::nullopt;
    runtime_.waitFor(closeAfter_);
    while (!portAnswers_.empty()) {
        const std::optional<int> number = portAnswers_.front();
        portAnswers_.pop_front();
        std::size_t index = 0;
        while (index < question.choices.size() && (!number || question.choices[index].number != *number)) {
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

std::vector<std::string> RecordingDialogs::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes_) result.push_back(box.text);
    return result;
}

}  // namespace kyrno
