/*
 * Creates and destroys the server that puts one device on a pseudo-terminal, so the line can come
 * and go while the program runs. Whether server_ is set is the plugged state. The name, link,
 * observer and split choice are kept here and given to each new server.
 */
#include "ServedLine.h"

#include <utility>

#include "PseudoTerminal.h"

namespace kyrno {

ServedLine::ServedLine(Runtime& runtime, SimDevice& device, std::string name, std::string link,
                       PtyDeviceServer::LineObserver observer)
    : runtime_(runtime),
      device_(device),
      name_(std::move(name)),
      link_(std::move(link)),
      observer_(std::move(observer)) {}

std::string ServedLine::plug() {
    auto terminal = std::make_unique<PseudoTerminal>();
    if (!link_.empty()) terminal->linkAs(link_);
    server_ = std::make_unique<PtyDeviceServer>(runtime_, device_, std::move(terminal));
    if (observer_) server_->setLineObserver(observer_);
    applySplit();
    std::string where = name_ + ": " + server_->terminal().slavePath();
    if (!link_.empty()) where += " (link " + link_ + ")";
    return where;
}

std::string ServedLine::setPlugged(bool plugged) {
    if (plugged == (server_ != nullptr)) {
        return "the " + name_ + (plugged ? " is plugged in already" : " is unplugged already");
    }
    if (plugged) return plug();
    // Taken before the reset, because the terminal goes with its server.
    const std::string path = server_->terminal().slavePath();
    server_.reset();
    return name_ + " unplugged: " + path + " is gone";
}

std::string ServedLine::setSplitReplies(bool split) {
    split_ = split;
    if (server_) applySplit();
    return name_ +
           (split ? " sends its replies in two pieces, 50 ms apart" : " sends its replies whole");
}

// Needs server_ to be set: plug calls it after making the server, and setSplitReplies skips it
// while unplugged.
void ServedLine::applySplit() {
    // Past the first four characters of a frame, long enough to be taken for a whole one.
    server_->setSplitReplies(split_ ? 4 : 0, milliseconds(50));
}

}  // namespace kyrno
