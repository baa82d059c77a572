#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <string_view>

#include "FixedFileInfo.h"
#include "VerInfoErrors.h"
#include "VersionResource.h"

namespace kyrno {

// The standard keys of a version resource's string table.
enum TVerInfoType {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments,
};

// The version resource of an executable file, read once at construction and never changed:
// from a Windows executable (PE32 or PE32+) through its resource directory, from our own ELF
// executables from the section the build puts it in.
class TVerInfoRes {
public:
    // Raises ENoVerInfoError when the file has no version resource or cannot be read,
    // EVerInfoError when the resource is damaged or has no translation, eNoFixeVerInfo when it
    // lacks its fixed part.
    explicit TVerInfoRes(const QString& AFileName);
    // The same, from the bytes of an executable file.
    explicit TVerInfoRes(std::span<const std::uint8_t> executable);

    // A key's text in the string table of the first translation; empty when there is none.
    QString GetPreDefKeyString(TVerInfoType AVerKind) const;
    QString GetUserDefKeyString(const QString& AKey) const;

    // Versions from the fixed part, as four decimal parts: "10.0.0.1".
    QString FileVersion() const;
    QString ProductVersion() const;
    // Of the flags set and present in the mask, in this order: "Pre-release", "Private build",
    // "Special build", "Debug".
    const QStringList& FileFlags() const { return FFileFlags; }
    // The operating system the file is made for, as a sentence; "Unknown" for any value but the
    // defined ones.
    QString FileOS() const;

private:
    void LoadVersionResource(std::span<const std::uint8_t> executable);
    void LoadFixedFileInfo();
    void BuildFileFlagList();
    QString keyString(std::u16string_view key) const;

    VersionBlock resource_;
    // The first translation: language in the low 16 bits, code page in the high 16 bits.
    std::uint32_t TransTable = 0;
    FixedFileInfo FixedFileInfoBuf;
    QStringList FFileFlags;
};

}  // namespace kyrno
