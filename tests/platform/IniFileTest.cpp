#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "IniFile.h"

namespace kyrno {
namespace {

// A config.ini in a fresh directory of its own.
class IniFileTest : public ::testing::Test {
protected:
    std::string path() const { return directory.filePath("config.ini").toStdString(); }

    void put(const std::string& content) const {
        std::ofstream(path(), std::ios::binary) << content;
    }

    std::string content() const {
        std::ifstream file(path(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Whatever else lies in the directory: a temporary file left behind would show here.
    QStringList entries() const {
        return QDir(directory.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    void expectWriteRefused(IniFile& file) {
        try {
            file.write("Kyrno", "ComPort", "3");
            FAIL() << "write to " << file.path() << " did not fail";
        } catch (const IniWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + file.path());
        }
    }

    QTemporaryDir directory;
};

struct ReadCase {
    std::string name;
    std::string file;
    std::string section;
    std::string key;
    std::optional<std::string> value;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class IniFileRead : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniFileRead, FindsTheValue) {
    put(GetParam().file);
    const IniFile file(path());
    EXPECT_EQ(file.read(GetParam().section, GetParam().key), GetParam().value);
}

const std::string kSettings =
    "; written by hand\r\n"
    "[Kyrno]\r\n"
    "ComPort=3\r\n"
    "  Gain  =   2   \r\n"
    "Empty=\r\n"
    "; Mode=9\r\n"
    "Note=two  words here\r\n"
    "a line without an equals sign\r\n"
    "ComPort=7\r\n"
    "\r\n"
    "[ CAL3300 ]\r\n"
    "ComPort=4\r\n"
    "Data=n81\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileRead,
    ::testing::Values(
        ReadCase{"Plain", kSettings, "Kyrno", "ComPort", "3"},
        ReadCase{"NamesInAnyCase", kSettings, "KYRNO", "comport", "3"},
        ReadCase{"BlanksAroundKeyAndValueTrimmed", kSettings, "kyrno", "GAIN", "2"},
        ReadCase{"InnerBlanksKept", kSettings, "Kyrno", "Note", "two  words here"},
        ReadCase{"EmptyValueIsAValue", kSettings, "Kyrno", "Empty", ""},
        ReadCase{"CommentIsNoKey", kSettings, "Kyrno", "Mode", std::nullopt},
        ReadCase{"OtherSectionsKeyNotSeen", kSettings, "CAL3300", "Gain", std::nullopt},
        ReadCase{"SecondSectionBlanksInBrackets", kSettings, "cal3300", "ComPort", "4"},
        ReadCase{"LineFeedOnlyLine", kSettings, "CAL3300", "Data", "n81"},
        ReadCase{"MissingSection", kSettings, "Ports", "COM1", std::nullopt},
        ReadCase{"MissingKey", kSettings, "Kyrno", "KeepOnTop", std::nullopt},
        ReadCase{"LastLineWithoutNewline", "[Kyrno]\nGain=1", "Kyrno", "Gain", "1"},
        ReadCase{"KeyBeforeAnySection", "Gain=1\r\n[Kyrno]\r\n", "Kyrno", "Gain", std::nullopt},
        ReadCase{"EmptyFile", "", "Kyrno", "Gain", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(IniFileTest, MissingFileGivesNothingAndTheFallback) {
    const IniFile file(path());
    EXPECT_EQ(file.read("Kyrno", "ComPort"), std::nullopt);
    EXPECT_EQ(file.read("Kyrno", "ComPort").value_or("0"), "0");
    EXPECT_TRUE(file.readSection("Kyrno").empty());
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(IniFileTest, ReadSectionGivesItsEntriesInFileOrder) {
    put(kSettings);
    const IniFile file(path());
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(file.readSection("cal3300"), (Entries{{"ComPort", "4"}, {"Data", "n81"}}));
}

struct WriteCase {
    std::string name;
    std::string before;  // nothing: no file
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class IniFileWrite : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniFileWrite, ChangesOneLineAndKeepsEveryOtherByteForByte) {
    const WriteCase& c = GetParam();
    if (!c.before.empty()) put(c.before);
    IniFile file(path());
    file.write(c.section, c.key, c.value);
    EXPECT_EQ(content(), c.after);
    EXPECT_EQ(file.read(c.section, c.key), QString::fromStdString(c.value).trimmed().toStdString());
    EXPECT_EQ(entries(), QStringList{"config.ini"});
}

const std::string kHandWritten =
    "; Kyrno settings\r\n"
    "[kyrno]\r\n"
    "comport = 3   ; the detector\r\n"
    "Gain=1\r\n"
    "# not ours\r\n"
    "\r\n"
    "[Ports]\r\n"
    "COM1=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\r\n"
    "weird line [x] = = y\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileWrite,
    ::testing::Values(
        WriteCase{"ReplacesKeyMatchedWithoutCase", kHandWritten, "Kyrno", "ComPort", "5",
                  "; Kyrno settings\r\n[kyrno]\r\nComPort=5\r\nGain=1\r\n# not ours\r\n\r\n"
                  "[Ports]\r\nCOM1=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\r\n"
                  "weird line [x] = = y\r\n"},
        WriteCase{"NewKeyAtTheEndOfItsSection", kHandWritten, "KYRNO", "Mode", "2",
                  "; Kyrno settings\r\n[kyrno]\r\ncomport = 3   ; the detector\r\nGain=1\r\n"
                  "# not ours\r\nMode=2\r\n\r\n"
                  "[Ports]\r\nCOM1=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\r\n"
                  "weird line [x] = = y\r\n"},
        WriteCase{"NewSectionAtTheEnd", kHandWritten, "CAL3300", "SP1", "450.0",
                  kHandWritten + "\r\n[CAL3300]\r\nSP1=450.0\r\n"},
        WriteCase{"LineFeedFileKeepsLineFeeds", "[Kyrno]\n; note\nGain=1\n\n[Other]\nx=y\n",
                  "Kyrno", "Gain", "3", "[Kyrno]\n; note\nGain=3\n\n[Other]\nx=y\n"},
        WriteCase{"LineFeedFileGetsLineFeedsForNewLines", "[Other]\nx=y\n", "Kyrno", "Gain", "3",
                  "[Other]\nx=y\n\n[Kyrno]\nGain=3\n"},
        WriteCase{"LastLineWithoutNewlineGetsOne", "[Kyrno]\r\nGain=1", "Kyrno", "Mode", "0",
                  "[Kyrno]\r\nGain=1\r\nMode=0\r\n"},
        WriteCase{"SecondOfTwoSameSectionsUntouched", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n", "A", "y", "3",
                  "[A]\r\nx=1\r\ny=3\r\n[a]\r\ny=2\r\n"},
        WriteCase{"ValueWithBlanksKeptWhole", "", "CAL3300", "SP2", " 40.0",
                  "[CAL3300]\r\nSP2= 40.0\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(IniFileTest, NewFileHoldsTheKeysInTheOrderOfWriting) {
    IniFile file(path());
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"ComPort", "0"},
                                                          {"Gain", "-1"},
                                                          {"Mode", "-1"},
                                                          {"KeepOnTop", "1"},
                                                          {"UseCal3300", "0"}}) {
        file.write("Kyrno", key, value);
    }
    EXPECT_EQ(content(),
              "[Kyrno]\r\nComPort=0\r\nGain=-1\r\nMode=-1\r\nKeepOnTop=1\r\nUseCal3300=0\r\n");
    EXPECT_EQ(entries(), QStringList{"config.ini"});
}

TEST_F(IniFileTest, WriteKeepsTheFilesMode) {
    put(kHandWritten);
    ASSERT_EQ(chmod(path().c_str(), 0640), 0);
    IniFile(path()).write("Kyrno", "Gain", "2");
    struct stat status {};
    ASSERT_EQ(stat(path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, DirectoryThatDoesNotExistRaisesUnableToWrite) {
    IniFile file(directory.filePath("gone/config.ini").toStdString());
    expectWriteRefused(file);
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(IniFileTest, ReadOnlyFileIsRefusedAndLeftAsItWas) {
    put(kHandWritten);
    ASSERT_EQ(chmod(path().c_str(), 0444), 0);
    IniFile file(path());

    expectWriteRefused(file);

    EXPECT_EQ(content(), kHandWritten);
    struct stat status {};
    ASSERT_EQ(stat(path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(entries(), QStringList{"config.ini"});
}

TEST_F(IniFileTest, PathThatIsADirectoryIsRefusedWithoutTemporaryFileLeft) {
    ASSERT_TRUE(QDir(directory.path()).mkdir("config.ini"));
    IniFile file(path());
    expectWriteRefused(file);
    EXPECT_EQ(entries(), QStringList{"config.ini"});
    EXPECT_TRUE(QDir(directory.filePath("config.ini")).isEmpty());
}

TEST_F(IniFileTest, FileTooLargeForASettingsFileIsNeitherCutNorRewritten) {
    std::string large = "[Kyrno]\r\nGain=1\r\n";
    while (large.size() <= (1u << 20)) large += "; padding padding padding padding padding\r\n";
    large += "[Tail]\r\nkept=yes\r\n";
    put(large);
    IniFile file(path());

    EXPECT_EQ(file.read("Kyrno", "Gain"), "1");
    expectWriteRefused(file);
    EXPECT_EQ(content(), large);
}

}  // namespace
}  // namespace kyrno
