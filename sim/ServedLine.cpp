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
    std::string where = name_ + ": " + server_->terminal().slavePath();
    if (!link_.empty()) where += " (link " + link_ + ")";
    return where;
}

std::string ServedLine::setPlugged(bool plugged) {
    if (plugged == (server_ != nullptr)) {
        return "the " + name_ + (plugged ? " is plugged in already" : " is unplugged already");
    }
    if (plugged) return plug();
    const std::string path = server_->terminal().slavePath();
    server_.reset();
    return name_ + " unplugged: " + path + " is gone";
}

}  // namespace kyrno
