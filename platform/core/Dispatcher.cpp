#include "Dispatcher.h"

#include <cstdio>
#include <exception>

namespace kyrno {

void Dispatcher::run(const std::function<void()>& handler) const {
    std::string message;
    try {
        handler();
        return;
    } catch (const WaitsAbandoned&) {
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    if (!report_) {
        std::fprintf(stderr, "kyrno: %s\n", message.c_str());
        return;
    }
    // The report may itself fail (a box that cannot be shown); that must not escape either.
    try {
        report_(message);
    } catch (...) {
        std::fprintf(stderr, "kyrno: %s\n", message.c_str());
    }
}

}  // namespace kyrno
