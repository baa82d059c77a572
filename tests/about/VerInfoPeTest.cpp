// The reader on Windows executables, PE32 and PE32+, made by windres and ld from resource
// scripts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "ExecutableFiles.h"
#include "ReaderOutcome.h"
#include "VerInfo.h"
#include "VersionBlocks.h"

namespace kyrno::test {
namespace {

// The table name joins language 0x0409 and code page 0x04E4, which is 1252, so kUsEnglish selects
// this table. "Comments" is left out on purpose of the empty-key check, and "Instrument" is a key
// outside the predefined ones.
const QString kStrings = R"rc(
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "CompanyName", "Acme Instruments"
      VALUE "FileDescription", "Trap heater console"
      VALUE "FileVersion", "10.0.0.1 (lab)"
      VALUE "InternalName", "heater"
      VALUE "LegalCopyright", "Copyright (C) Acme"
      VALUE "LegalTrademarks", "Acme is ours"
      VALUE "OriginalFilename", "heater.exe"
      VALUE "ProductName", "Trap Heater"
      VALUE "ProductVersion", "1.65535"
      VALUE "Instrument", "Detector line 3"
    END
  END
)rc";

// The entries are pasted straight after the key, so they must begin with a comma; an empty string
// leaves a Translation value without any entries.
QString translation(const QString& entries) {
    return QString("  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\"%1\n  END\n")
        .arg(entries);
}

const QString kUsEnglish = translation(", 0x409, 1252");

// A version resource: fixed-part statements, then blocks.
QString versionScript(const QString& fixed, const QString& blocks) {
    // The parts are joined without separators, so fixed and blocks must each end with a line
    // break.
    return "1 VERSIONINFO\n" + fixed + "BEGIN\n" + blocks + "END\n";
}

QString fixedPart(const QString& fileVersion, const QString& productVersion,
                  const QString& flags = "0x0", const QString& mask = "0x3F",
                  const QString& system = "0x40004") {
    // The mask comes before the flags in the script but after them in the parameters; the order in
    // arg() makes up for that.
    return QString(
               "FILEVERSION %1\nPRODUCTVERSION %2\nFILEFLAGSMASK %3\nFILEFLAGS %4\n"
               "FILEOS %5\nFILETYPE 0x1\n")
        .arg(fileVersion, productVersion, mask, flags, system);
}

class VerInfoPeTest : public ::testing::TestWithParam<PeKind> {
protected:
    // The name becomes the file name in the scratch directory, so a second build under the same
    // name replaces the first image.
    QString build(const QString& name, const QString& script) {
        return files_.peFromScript(name, script, GetParam());
    }

    ExecutableFiles files_;
};

TEST_P(VerInfoPeTest, ReadsStandardKeysUserKeysAndVersions) {
    const TVerInfoRes reader(
        build("keys", versionScript(fixedPart("10,0,0,1", "1,65535,0,7"), kStrings + kUsEnglish)));

    // kStrings has no "Comments" value, so the last row checks that an absent predefined key gives
    // an empty text and not an error.
    const std::vector<std::pair<TVerInfoType, QString>> keys = {
        {viCompanyName, "Acme Instruments"},
        {viFileDescription, "Trap heater console"},
        {viFileVersion, "10.0.0.1 (lab)"},
        {viInternalName, "heater"},
        {viLegalCopyright, "Copyright (C) Acme"},
        {viLegalTrademarks, "Acme is ours"},
        {viOriginalFilename, "heater.exe"},
        {viProductName, "Trap Heater"},
        {viProductVersion, "1.65535"},
        {viComments, ""},
    };
    for (const auto& [key, text] : keys) {
        EXPECT_EQ(reader.GetPreDefKeyString(key), text) << "key " << key;
    }
    EXPECT_EQ(reader.GetUserDefKeyString("Instrument"), "Detector line 3");
    // User keys are found whatever their case, and an unknown one such as "Operator" gives an
    // empty text.
    EXPECT_EQ(reader.GetUserDefKeyString("instrument"), "Detector line 3");
    EXPECT_EQ(reader.GetUserDefKeyString("Operator"), "");
    EXPECT_EQ(reader.FileVersion(), "10.0.0.1");
    EXPECT_EQ(reader.ProductVersion(), "1.65535.0.7");
}

// Each part has 16 bits, so 65535 is the largest and would show up as -1 if read as signed; zero
// parts must be written too, not dropped. The script has no string table, which does not keep the
// versions from being read.
TEST_P(VerInfoPeTest, VersionPartsAreWrittenWhole) {
    const TVerInfoRes reader(
        build("parts", versionScript(fixedPart("65535,65535,65535,65535", "0,0,0,0"), kUsEnglish)));

    EXPECT_EQ(reader.FileVersion(), "65535.65535.65535.65535");
    EXPECT_EQ(reader.ProductVersion(), "0.0.0.0");
}

// The first three members are text for the resource script; the last two are what the reader must
// make of them, with the flag texts in their expected order.
struct FixedCase {
    QString flags;
    QString mask;
    QString system;
    QStringList flagTexts;
    QString systemText;
};

// Flags count only where the mask has them; systems are exact values, not combinations of bits.
TEST_P(VerInfoPeTest, FlagsInTheMaskAndTheTargetSystem) {
    // In the second case 0x2B is 0x20 + 0x08 + 0x02 + 0x01, and all four bits are in the mask.
    // Debug is the lowest bit but its text comes last, so the order of the texts is not the order
    // of the bits. In the third case 0x3 masked with 0x1 leaves 0x1, so just Debug remains; in the
    // fourth the mask is zero and no flag counts.
    const std::vector<FixedCase> cases = {
        {"0x3",
         "0x3F",
         "0x40004",
         {"Pre-release", "Debug"},
         "Designed for Win32 API, running on Windows/NT"},
        {"0x2B",
         "0x3F",
         "0x4",
         {"Pre-release", "Private build", "Special build", "Debug"},
         "Designed for 32-bit Windows"},
        {"0x3", "0x1", "0x10001", {"Debug"}, "Designed for 16-bit Windows, running on MS-DOS"},
        {"0x3F", "0x0", "0x30003", {}, "Designed for 32-bit PM, running on 32-bit OS/2"},
        // Patched and information-inferred have no texts; NT with 16-bit Windows is no pair.
        {"0x14", "0x3F", "0x40001", {}, "Unknown"},
        {"0x0", "0x3F", "0x0", {}, "Unknown"},
    };
    int index = 0;
    for (const FixedCase& fixed : cases) {
        SCOPED_TRACE(
            ("flags " + fixed.flags + " mask " + fixed.mask + " os " + fixed.system).toStdString());
        // The running number gives each case its own image, so no case reads a file left by
        // another.
        const TVerInfoRes reader(build(
            QString("fixed%1").arg(index++),
            versionScript(fixedPart("1,0,0,0", "1,0,0,0", fixed.flags, fixed.mask, fixed.system),
                          kUsEnglish)));
        EXPECT_EQ(reader.FileFlags(), fixed.flagTexts);
        EXPECT_EQ(reader.FileOS(), fixed.systemText);
    }
}

// Keys come from the table of the first translation: none there, every key is empty.
TEST_P(VerInfoPeTest, KeysOfALanguageWithoutTableAreEmpty) {
    // The first pair, 0x407 and 1200, names the table 040704B0, which does not exist. The second
    // pair matches 040904E4 in kStrings, yet the keys stay empty, so the reader must not fall back
    // to later pairs.
    const TVerInfoRes reader(
        build("german", versionScript(fixedPart("1,0,0,0", "1,0,0,0"),
                                      kStrings + translation(", 0x407, 1200, 0x409, 1252"))));

    EXPECT_EQ(reader.GetPreDefKeyString(viProductName), "");
    EXPECT_EQ(reader.GetUserDefKeyString("Instrument"), "");
    // The fixed part belongs to no language, so the version is still there when the keys are not.
    EXPECT_EQ(reader.FileVersion(), "1.0.0.0");
}

TEST_P(VerInfoPeTest, TableNamesMatchWithoutRegardToCase) {
    QString lowerCaseTable = kStrings;
    // The translation holds numbers, so the reader has to form the table name from them; the case
    // of its hex letters must not matter when it is compared with the name in the file.
    lowerCaseTable.replace("040904E4", "040904e4");
    const TVerInfoRes reader(build(
        "lower", versionScript(fixedPart("1,0,0,0", "1,0,0,0"), lowerCaseTable + kUsEnglish)));

    EXPECT_EQ(reader.GetPreDefKeyString(viProductName), "Trap Heater");
}

// The file is given as a function so that each case can use whichever builder it needs; outcome is
// compared with the whole text from readOutcome.
struct FailureCase {
    const char* name;
    std::function<QString(ExecutableFiles&, PeKind)> file;
    std::string outcome;
};

// Reading stops at the first thing missing, in the order: resource, translation, fixed part.
TEST_P(VerInfoPeTest, WhatIsMissingNamesItsError) {
    // Builds the resource bytes directly, so that the fixed part or the translation can be empty
    // or too short. In 0x04E40409 the low half is language 0x0409 and the high half code page
    // 0x04E4, matching the table name used here.
    const auto hand = [](std::vector<std::uint8_t> fixed, std::vector<std::uint8_t> translation) {
        return bytesOf(versionResource(std::move(fixed), u"040904E4",
                                       {textBlock(u"ProductName", u"Hand made")},
                                       std::move(translation)));
    };
    const std::vector<FailureCase> cases = {
        {"no resources at all",
         [](ExecutableFiles& files, PeKind kind) { return files.peWithoutResources(kind); },
         kNoVersionInfo},
        {"resources, but no version",
         [](ExecutableFiles& files, PeKind kind) {
             // The image has a resource directory, but its one resource is raw data, so the search
             // must go by type.
             return files.peFromScript("data", "1 RCDATA { \"bytes\" }\n", kind);
         },
         kNoVersionInfo},
        {"no translation table",
         [](ExecutableFiles& files, PeKind kind) {
             return files.peFromScript(
                 "untranslated", versionScript(fixedPart("1,0,0,0", "1,0,0,0"), kStrings), kind);
         },
         kNoLanguage},
        {"a translation table without entries",
         [](ExecutableFiles& files, PeKind kind) {
             // Here the Translation value exists but is empty, which must give the same error as
             // having no VarFileInfo block at all.
             return files.peFromScript(
                 "emptytranslation",
                 versionScript(fixedPart("1,0,0,0", "1,0,0,0"), kStrings + translation("")), kind);
         },
         kNoLanguage},
        {"no fixed part",
         [hand](ExecutableFiles& files, PeKind kind) {
             return files.peWithVersionBytes("nofixed", hand({}, words({0x04E40409})), kind);
         },
         kNoFixedInfo},
        {"a fixed part shorter than its 52 bytes",
         [hand](ExecutableFiles& files, PeKind kind) {
             std::vector<std::uint8_t> fixed = fixedInfoBytes({});
             // Drops the last 4 of 52 bytes; a partly present fixed part counts as none.
             fixed.resize(48);
             return files.peWithVersionBytes("shortfixed", hand(fixed, words({0x04E40409})), kind);
         },
         kNoFixedInfo},
        {"neither translation nor fixed part",
         [hand](ExecutableFiles& files, PeKind kind) {
             // With both parts missing the language error wins, which pins down that the
             // translation is checked before the fixed part.
             return files.peWithVersionBytes("neither", hand({}, {}), kind);
         },
         kNoLanguage},
        {"a hand-made resource with everything",
         [hand](ExecutableFiles& files, PeKind kind) {
             // The same helper with nothing left out must read well, so the failures above come
             // from the missing part and not from how the bytes are put together.
             return files.peWithVersionBytes("whole", hand(fixedInfoBytes({}), words({0x04E40409})),
                                             kind);
         },
         "read: Hand made"},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        // The image is built within the trace, so an exception from a tool ends the test, while a
        // wrong outcome lets the remaining cases run.
        EXPECT_EQ(readOutcome(failure.file(files_, GetParam())), failure.outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWidths, VerInfoPeTest,
                         ::testing::Values(PeKind::Pe32, PeKind::Pe32Plus), [](const auto& info) {
                             return info.param == PeKind::Pe32 ? "Pe32" : "Pe32Plus";
                         });

// Files that are no executables at all.
TEST(VerInfoFileTest, FilesThatAreNoExecutablesHaveNoVersionInfo) {
    ExecutableFiles files;
    writeBytes(files.path("empty"), {});
    writeBytes(files.path("text.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    // A folder exists under its path but cannot be read as a file, a different case from
    // "missing", which is never created.
    QDir().mkdir(files.path("folder"));

    for (const QString& name : QStringList{"missing", "empty", "text.txt", "folder"}) {
        SCOPED_TRACE(name.toStdString());
        // readOutcome gets a path here, not bytes, so opening the file is part of the test:
        // failing to open and finding no executable format must give the same error.
        EXPECT_EQ(readOutcome(files.path(name)), kNoVersionInfo);
    }
}

}  // namespace
}  // namespace kyrno::test
