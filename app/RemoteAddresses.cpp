/*
 * Builds the list of addresses afresh at each call, two fixed entries first and then what the
 * machine's interfaces report at that moment.
 */
#include "RemoteAddresses.h"

#include <QNetworkInterface>

namespace kyrno {

std::vector<AddressChoice> remoteAddressChoices() {
    std::vector<AddressChoice> choices = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("this computer only")},
        {QStringLiteral("0.0.0.0"), QStringLiteral("every interface")},
    };
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            // An interface with two IPv4 addresses gives two entries under the same name.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            choices.push_back({entry.ip().toString(), interface.humanReadableName()});
        }
    }
    return choices;
}

}  // namespace kyrno
