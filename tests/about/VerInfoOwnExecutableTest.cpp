// Our own executables carry the version resource the build makes from the project's version.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ElfVersionSection.h"
#include "ExecutableFiles.h"
#include "KyrnoVersion.h"
#include "PeVersionResource.h"
#include "VerInfo.h"

namespace kyrno::test {
namespace {

const QString kVersion = QString::fromUtf16(build::kVersionText);

// The program, and this test, which links the same resource.
TEST(VerInfoOwnExecutableTest, ProgramAndTestReadTheProjectVersion) {
    for (const QString& executable :
         {QString(KYRNO_EXECUTABLE), QCoreApplication::applicationFilePath()}) {
        SCOPED_TRACE(executable.toStdString());
        const TVerInfoRes reader(executable);
        EXPECT_EQ(reader.GetPreDefKeyString(viProductName), "Kyrno");
        EXPECT_EQ(reader.GetPreDefKeyString(viCompanyName), "Kyrno Instruments");
        EXPECT_EQ(reader.GetPreDefKeyString(viFileVersion), kVersion);
        EXPECT_EQ(reader.GetPreDefKeyString(viComments), "");
        EXPECT_EQ(reader.FileVersion(), kVersion);
        EXPECT_EQ(reader.ProductVersion(), kVersion);
        EXPECT_EQ(reader.FileFlags(), QStringList());
        EXPECT_EQ(reader.FileOS(), "Unknown");
    }
}

// The same resource, written by the Windows resource compiler from a script: our executable
// carries the very bytes a Windows build of it would.
TEST(VerInfoOwnExecutableTest, EmbeddedResourceHasTheBytesWindresWrites) {
    const QString parts = QString("%1,%2,%3,%4")
                              .arg(build::kVersionMajor)
                              .arg(build::kVersionMinor)
                              .arg(build::kVersionPatch)
                              .arg(build::kVersionTweak);
    const QString script = QString(R"rc(1 VERSIONINFO
FILEVERSION %1
PRODUCTVERSION %1
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x0
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Kyrno Instruments"
      VALUE "FileDescription", "Kyrno detector front panel"
      VALUE "FileVersion", "%2"
      VALUE "InternalName", "kyrno"
      VALUE "LegalCopyright", "Copyright (C) Kyrno Instruments"
      VALUE "OriginalFilename", "kyrno"
      VALUE "ProductName", "Kyrno"
      VALUE "ProductVersion", "%2"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)rc")
                               .arg(parts, kVersion);
    ExecutableFiles files;
    const std::vector<std::uint8_t> windows =
        readBytes(files.peFromScript("kyrno", script, PeKind::Pe32Plus));
    const std::vector<std::uint8_t> ours = readBytes(KYRNO_EXECUTABLE);

    const auto fromWindres = findPeVersionResource(windows);
    const auto embedded = findElfVersionSection(ours);
    // The section may be longer (sanitizers pad globals); the resource's length is its own.
    ASSERT_GE(embedded.size(), fromWindres.size());
    EXPECT_TRUE(std::equal(fromWindres.begin(), fromWindres.end(), embedded.begin()));
}

}  // namespace
}  // namespace kyrno::test
