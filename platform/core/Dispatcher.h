#pragma once

#include <functional>
#include <string>

namespace kyrno {

// Raised by a wait once the program has ended (Runtime::abandonWaits): a handler caught inside a
// wait unwinds at once and sends nothing more. It is not an std::exception, so handlers that
// catch errors to show them let it pass; the dispatcher ends it without a report.
struct WaitsAbandoned {};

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
