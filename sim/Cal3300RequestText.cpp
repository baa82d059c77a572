/*
 * Puts one request into a short log text by its function code, with numbers in decimal and an
 * unlisted function shown raw.
 */
#include "Cal3300RequestText.h"

namespace kyrno {

std::string describeRequest(const Cal3300Sim::Request& request) {
    const std::string number = std::to_string(request.number);
    const std::string data = std::to_string(request.data);
    switch (request.function) {
        case 3:
            return "read " + number + (request.data == 1 ? "" : " count " + data);
        case 5:
            // Modbus writes a coil as 0xFF00 for on and 0 for off; another value is shown as it
            // came.
            if (request.data == 0xFF00) return "coil " + number + " on";
            if (request.data == 0) return "coil " + number + " off";
            return "coil " + number + " = " + data;
        case 6:
            return "write " + number + " = " + data;
        default:
            return "function " + std::to_string(request.function) + " " + number + " " + data;
    }
}

}  // namespace kyrno
