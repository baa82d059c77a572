// The operator's choices in config.ini: read once at start-up, written once at exit; the heater
// controller's section also each time the accessory is switched on.
#include <QFileInfo>
#include <algorithm>

#include "Cal3300.h"
#include "LineMonitorWindow.h"
#include "MivraForm.h"
#include "RadioGroup.h"
#include "RunHistoryWindow.h"
#include "SettingsValues.h"
#include "TemperatureChartWindow.h"
#include "WindowPlaces.h"

namespace kyrno {

namespace {

const std::string kSection = "Kyrno";
const std::string kCal3300Section = "CAL3300";
const std::string kRunRecordSection = "RunRecord";
// The run records' folder beside config.ini, and the most it may hold.
const std::string kRunRecordFolder = "run-records";
const std::string kHeaterHealthSection = "HeaterHealth";
// The windows' keys in the section of their places.
const char* const kMainWindowPlace = "Main";

std::int32_t readInteger(const IniFile& file, const std::string& key, std::int32_t fallback,
                         const std::string& section = kSection) {
    const std::optional<std::string> text = file.read(section, key);
    return text ? settings::parseInteger(*text).value_or(fallback) : fallback;
}

bool readBoolean(const IniFile& file, const std::string& key, bool fallback,
                 const std::string& section = kSection) {
    const std::optional<std::string> text = file.read(section, key);
    return text ? settings::parseBoolean(*text).value_or(fallback) : fallback;
}

float readNumber(const IniFile& file, const std::string& key, float fallback) {
    const std::optional<std::string> text = file.read(kCal3300Section, key);
    if (!text) return fallback;
    const std::optional<double> number =
        settings::parseNumber(*text, settings::regionalDecimalSeparator());
    return number ? static_cast<float>(*number) : fallback;
}

// The four values of one PID set, under keys named after the set point they serve.
struct TuneKeys {
    const char* band;
    const char* integral;
    const char* derivative;
    const char* cycle;
};
constexpr TuneKeys kSp1Keys{"Sp1_Band", "Sp1_Intt", "Sp1_Dert", "Sp1_Cyct"};
constexpr TuneKeys kSp2Keys{"Sp2_Band", "Sp2_Intt", "Sp2_Dert", "Sp2_Cyct"};

// Each value the file does not hold keeps the one the record came with.
void readTuneValuesWithDefaults(const IniFile& file, const TuneKeys& keys, TTuneRec& values) {
    values.Band = readInteger(file, keys.band, values.Band, kCal3300Section);
    values.Intt = readInteger(file, keys.integral, values.Intt, kCal3300Section);
    values.Dert = readInteger(file, keys.derivative, values.Dert, kCal3300Section);
    values.Cyct = readInteger(file, keys.cycle, values.Cyct, kCal3300Section);
}

void writeTuneValues(IniFile& file, const TuneKeys& keys, const TTuneRec& values) {
    file.write(kCal3300Section, keys.band, settings::formatInteger(values.Band));
    file.write(kCal3300Section, keys.integral, settings::formatInteger(values.Intt));
    file.write(kCal3300Section, keys.derivative, settings::formatInteger(values.Dert));
    file.write(kCal3300Section, keys.cycle, settings::formatInteger(values.Cyct));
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
    windowplaces::restore(file, kMainWindowPlace, *this, windowplaces::Kept::Place);
    runRecord_.setFolder(
        QFileInfo(QString::fromStdString(platform_.configPath)).absolutePath().toStdString() + "/" +
        kRunRecordFolder);
    runRecord_.setMaxMegabytes(std::max(
        1, readInteger(file, "MaxMegabytes", RunRecord::kDefaultMaxMegabytes, kRunRecordSection)));
    const auto rule = [&file](const char* key, int fallback, int highest) {
        return std::clamp(readInteger(file, key, fallback, kHeaterHealthSection), 1, highest);
    };
    heaterRule_.latestRuns = rule("LatestRuns", HeaterHealthRule::kDefaultLatestRuns, 1000);
    heaterRule_.usualRuns = rule("UsualRuns", HeaterHealthRule::kDefaultUsualRuns, 1000);
    heaterRule_.slowerPercent = rule("SlowerPercent", HeaterHealthRule::kDefaultSlowerPercent, 100);
    UseCal33001->setChecked(readBoolean(file, "UseCal3300", false));
    if (UseCal33001->isChecked()) {
        LoadCal3300Settings();
        Max_Height = kHeightWithTesq;
    }
}

// Each value goes to the controller before the next key is read; the controller's own setters
// keep each within its limits.
void TMivraForm::LoadCal3300Settings() {
    const IniFile& file = *FIniFile;
    const auto integer = [&file](const char* key, std::int32_t fallback) {
        return readInteger(file, key, fallback, kCal3300Section);
    };
    // Port numbers, rates and times are 16-bit words, the address and the baud ordinal bytes.
    Cal33001->setComNumber(static_cast<std::uint16_t>(integer("ComPort", 0)));
    Cal33001->setAddress(static_cast<std::uint8_t>(integer("Address", 1)));
    Cal33001->setBaudRate(static_cast<TBaudRate>(static_cast<std::uint8_t>(integer("Baud", 3))));
    Cal33001->FDataBitsAsString = file.read(kCal3300Section, "Data").value_or("N81");
    if (const std::optional<TDataBits> format = dataBitsNamed(Cal33001->FDataBitsAsString)) {
        Cal33001->setDataBits(*format);
    }
    Cal33001->setSetPoint(readNumber(file, "SP1", 450.0f));
    Cal33001->setPoint2 = readNumber(file, "SP2", 40.0f);
    Cal33001->setSoakTime(static_cast<std::uint16_t>(integer("Time", 45)));
    Cal33001->setRampRate(static_cast<std::uint16_t>(integer("SPRR", 0)));
    Cal33001->setRampOn(readBoolean(file, "SPRN", false, kCal3300Section));
    TTuneRec sp1{250, 3, 1, 20};
    readTuneValuesWithDefaults(file, kSp1Keys, sp1);
    Cal33001->Sp1TuneVals = sp1;
    TTuneRec sp2{140, 9, 3, 20};
    readTuneValuesWithDefaults(file, kSp2Keys, sp2);
    Cal33001->Sp2TuneVals = sp2;
}

void TMivraForm::ReadCal3300Settings() {
    const SettingsSession session(FIniFile, platform_.configPath);
    LoadCal3300Settings();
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
    if (UseCal33001->isChecked()) saveCal3300Settings(file);
    file.write(kRunRecordSection, "MaxMegabytes",
               settings::formatInteger(runRecord_.maxMegabytes()));
    file.write(kHeaterHealthSection, "LatestRuns", settings::formatInteger(heaterRule_.latestRuns));
    file.write(kHeaterHealthSection, "UsualRuns", settings::formatInteger(heaterRule_.usualRuns));
    file.write(kHeaterHealthSection, "SlowerPercent",
               settings::formatInteger(heaterRule_.slowerPercent));
    windowplaces::save(file, kMainWindowPlace, *this, windowplaces::Kept::Place);
    // The watching windows' places are kept from the last time they were open.
    if (temperatureChart_) {
        windowplaces::save(file, kChartPlace, *temperatureChart_, windowplaces::Kept::PlaceAndSize);
    }
    if (lineMonitor_) {
        windowplaces::save(file, kMonitorPlace, *lineMonitor_, windowplaces::Kept::PlaceAndSize);
    }
    if (runHistoryWindow_) {
        windowplaces::save(file, kHistoryPlace, *runHistoryWindow_,
                           windowplaces::Kept::PlaceAndSize);
    }
}

void TMivraForm::restorePlace(const char* key, QWidget& window) {
    const SettingsSession session(FIniFile, platform_.configPath);
    windowplaces::restore(*FIniFile, key, window, windowplaces::Kept::PlaceAndSize);
}

void TMivraForm::saveCal3300Settings(IniFile& file) {
    const auto integer = [&file](const char* key, std::int64_t value) {
        file.write(kCal3300Section, key, settings::formatInteger(value));
    };
    const auto number = [&file](const char* key, float value) {
        file.write(kCal3300Section, key,
                   settings::formatNumber(value, settings::regionalDecimalSeparator()));
    };
    integer("ComPort", Cal33001->ComNumber());
    integer("Address", Cal33001->Address());
    integer("Baud", static_cast<int>(Cal33001->BaudRate()));
    file.write(kCal3300Section, "Data", Cal33001->FDataBitsAsString);
    number("SP1", Cal33001->SetPoint());
    number("SP2", Cal33001->setPoint2);
    integer("Time", Cal33001->SoakTime());
    integer("SPRR", Cal33001->RampRate());
    file.write(kCal3300Section, "SPRN", settings::formatBoolean(Cal33001->RampOn()));
    writeTuneValues(file, kSp1Keys, Cal33001->Sp1TuneVals);
    writeTuneValues(file, kSp2Keys, Cal33001->Sp2TuneVals);
}

void TMivraForm::applyTesqHeight(bool inUse) {
    Max_Height = inUse ? kHeightWithTesq : kHeightWithoutTesq;
    FormResize();
}

}  // namespace kyrno
