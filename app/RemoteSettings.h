#pragma once

#include <cstdint>
#include <string>

#include "IniFile.h"

namespace kyrno {

// config.ini's section "Remote": whether the program serves its page, status and metrics, where,
// with what token, and over TLS when both PEM paths are given.
struct RemoteSettings {
    static constexpr const char* kSection = "Remote";
    static constexpr const char* kDefaultAddress = "127.0.0.1";
    static constexpr std::uint16_t kDefaultPort = 8417;

    bool enabled = false;
    std::string address = kDefaultAddress;
    std::uint16_t port = kDefaultPort;
    // Empty until the access is first enabled.
    std::string token;
    std::string certificate;
    std::string key;

    bool tls() const { return !certificate.empty() || !key.empty(); }
    bool operator==(const RemoteSettings&) const = default;
};

// A value the section does not hold, or holds unreadable, keeps its default; a port of 0 or past
// 65535 is the default port.
RemoteSettings readRemoteSettings(const IniFile& file);
void writeRemoteSettings(IniFile& file, const RemoteSettings& settings);

// Makes the file readable and writable by its owner only: it holds the token. False when it
// could not.
bool keepPrivate(const std::string& path);

}  // namespace kyrno
