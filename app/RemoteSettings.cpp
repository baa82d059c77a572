/*
 * Carries the remote access's settings between their struct and the text values of an IniFile,
 * each read starting from the struct's defaults, and narrows a file's permissions on request.
 */
#include "RemoteSettings.h"

#include <QFile>

#include "SettingsValues.h"

namespace kyrno {

RemoteSettings readRemoteSettings(const IniFile& file) {
    RemoteSettings settings;
    const auto text = [&file](const char* key) { return file.read(RemoteSettings::kSection, key); };
    if (const auto enabled = text("Enabled")) {
        // Text that is no boolean counts as off, so a misspelt value does not open the access.
        settings.enabled = settings::parseBoolean(*enabled).value_or(false);
    }
    if (const auto address = text("Address"); address && !address->empty()) {
        settings.address = *address;
    }
    if (const auto port = text("Port")) {
        const std::optional<std::int32_t> number = settings::parseInteger(*port);
        // The range is checked before the cast, which would wrap: 70000 would become port 4464.
        if (number && *number > 0 && *number <= 65535) {
            settings.port = static_cast<std::uint16_t>(*number);
        }
    }
    settings.token = text("Token").value_or("");
    settings.certificate = text("Certificate").value_or("");
    settings.key = text("Key").value_or("");
    return settings;
}

void writeRemoteSettings(IniFile& file, const RemoteSettings& settings) {
    const std::string section = RemoteSettings::kSection;
    file.write(section, "Enabled", settings::formatBoolean(settings.enabled));
    file.write(section, "Address", settings.address);
    file.write(section, "Port", settings::formatInteger(settings.port));
    file.write(section, "Token", settings.token);
    // The TLS paths are the operator's to write; they are kept as they are.
    if (!settings.certificate.empty()) file.write(section, "Certificate", settings.certificate);
    if (!settings.key.empty()) file.write(section, "Key", settings.key);
}

bool keepPrivate(const std::string& path) {
    // The given set replaces the file's permissions rather than adding to them, so rights held by
    // the group and others go.
    return QFile::setPermissions(QString::fromStdString(path),
                                 QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace kyrno
