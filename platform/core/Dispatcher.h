#pragma once

#include <functional>
#include <string>

namespace kyrno {

// The one way from the platform into the program's own code. A handler that throws leaves
// through here: its message goes to the default error report and the program goes on, so no
// exception ever crosses the event loop.
class Dispatcher {
public:
    using ErrorReport = std::function<void(const std::string& message)>;

    void setErrorReport(ErrorReport report) { report_ = std::move(report); }

    void run(const std::function<void()>& handler) const;

private:
    ErrorReport report_;
};

}  // namespace kyrno
