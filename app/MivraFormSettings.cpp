// The operator's choices in config.ini: read once at start-up, written once at exit.
#include <algorithm>

#include "MivraForm.h"
#include "RadioGroup.h"
#include "SettingsValues.h"

namespace kyrno {

namespace {

const std::string kSection = "Kyrno";

std::int32_t readInteger(const IniFile& file, const std::string& key, std::int32_t fallback) {
    const std::optional<std::string> text = file.read(kSection, key);
    return text ? settings::parseInteger(*text).value_or(fallback) : fallback;
}

bool readBoolean(const IniFile& file, const std::string& key, bool fallback) {
    const std::optional<std::string> text = file.read(kSection, key);
    return text ? settings::parseBoolean(*text).value_or(fallback) : fallback;
}

// The settings file object lives for one load or save, and goes also when an error ends it.
struct SettingsSession {
    SettingsSession(std::unique_ptr<IniFile>& slot, const std::string& path) : slot_(slot) {
        slot_ = std::make_unique<IniFile>(path);
    }
    ~SettingsSession() { slot_.reset(); }
    SettingsSession(const SettingsSession&) = delete;
    SettingsSession& operator=(const SettingsSession&) = delete;

    std::unique_ptr<IniFile>& slot_;
};

}  // namespace

void TMivraForm::LoadSettings() {
    const SettingsSession session(FIniFile, platform_.configPath);
    const IniFile& file = *FIniFile;
    // Port numbers are 16 bits wide.
    Port->setPortNumber(static_cast<std::uint16_t>(readInteger(file, "ComPort", 0)));
    // Selecting the items runs their click handlers, which send nothing before the window shows.
    rgGain->setItemIndex(readInteger(file, "Gain", -1));
    rgMode->setItemIndex(readInteger(file, "Mode", -1));
    Keepontop1->setChecked(readBoolean(file, "KeepOnTop", true));
    setStayOnTop(Keepontop1->isChecked());
    UseCal33001->setChecked(readBoolean(file, "UseCal3300", false));
    if (UseCal33001->isChecked()) Max_Height = kHeightWithTesq;
}

void TMivraForm::SaveSettings() {
    const SettingsSession session(FIniFile, platform_.configPath);
    IniFile& file = *FIniFile;
    // A port dialog the operator declined leaves the number 0: the port to keep is the last one
    // configured or opened.
    file.write(kSection, "ComPort", settings::formatInteger(Port->lastPortNumber()));
    file.write(kSection, "Gain", settings::formatInteger(rgGain->itemIndex()));
    file.write(kSection, "Mode", settings::formatInteger(rgMode->itemIndex()));
    file.write(kSection, "KeepOnTop", settings::formatBoolean(Keepontop1->isChecked()));
    file.write(kSection, "UseCal3300", settings::formatBoolean(UseCal33001->isChecked()));
}

// The menu has already inverted the check mark. The window grows to show the accessory group.
void TMivraForm::UseCal33001Click() { applyTesqHeight(UseCal33001->isChecked()); }

void TMivraForm::applyTesqHeight(bool inUse) {
    Max_Height = inUse ? kHeightWithTesq : kHeightWithoutTesq;
    FormResize();
}

}  // namespace kyrno
