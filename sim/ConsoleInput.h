#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstddef>
#include <functional>
#include <string>

namespace kyrno {

// Reads lines a person types (or another program writes) on a descriptor, on the event loop.
class ConsoleInput : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using EndHandler = std::function<void()>;

    ConsoleInput(int descriptor, LineHandler onLine, EndHandler onEnd);

private:
    void readAvailable();

    // A longer line is no command; it is cut there and reported as typed.
    static constexpr std::size_t kMaxLine = 512;

    int descriptor_;
    QSocketNotifier notifier_;
    LineHandler onLine_;
    EndHandler onEnd_;
    std::string line_;
};

}  // namespace kyrno
