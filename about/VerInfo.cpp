/*
 * Reads the version resource of an executable file and answers questions about it. Construction
 * maps the file, finds the resource by the file's format, parses it into a tree of blocks, and
 * then takes out the first translation, the fixed numbers and the flag texts, in that order
 * because the later steps use the earlier results. After that the queries work from these members
 * alone and do not touch the file again.
 */
#include "VerInfo.h"

#include <QFile>
#include <QFileInfo>
#include <array>

#include "CheckedBytes.h"
#include "ElfVersionSection.h"
#include "PeVersionResource.h"

namespace kyrno {

namespace {

// Indexed by the numeric value of TVerInfoType, so the order here must follow that enumeration.
constexpr std::array<std::u16string_view, 10> kKeyNames = {
    u"CompanyName",     u"FileDescription",  u"FileVersion", u"InternalName",   u"LegalCopyright",
    u"LegalTrademarks", u"OriginalFilename", u"ProductName", u"ProductVersion", u"Comments",
};

struct OperatingSystemText {
    std::uint32_t value;
    const char* text;
};

// Matched as whole values and not as bit sets, which is why each combination, such as 0x00040004,
// has its own row.
constexpr OperatingSystemText kOperatingSystems[] = {
    {0x00000001, "Designed for 16-bit Windows"},
    {0x00000002, "Designed for 16-bit PM"},
    {0x00000003, "Designed for 32-bit PM"},
    {0x00000004, "Designed for 32-bit Windows"},
    {0x00010000, "Designed for MS-DOS"},
    {0x00010001, "Designed for 16-bit Windows, running on MS-DOS"},
    {0x00010004, "Designed for Win32 API, running on MS-DOS"},
    {0x00020000, "Designed for 16-bit OS/2"},
    {0x00020002, "Designed for 16-bit PM, running on 16-bit OS/2"},
    {0x00030000, "Designed for 32-bit OS/2"},
    {0x00030003, "Designed for 32-bit PM, running on 32-bit OS/2"},
    {0x00040000, "Designed for Windows NT"},
    {0x00040004, "Designed for Win32 API, running on Windows/NT"},
};

struct FlagText {
    std::uint32_t flag;
    const char* text;
};

// The order here is the order of the texts in FFileFlags.
constexpr FlagText kFlags[] = {
    {VS_FF_PRERELEASE, "Pre-release"},
    {VS_FF_PRIVATEBUILD, "Private build"},
    {VS_FF_SPECIALBUILD, "Special build"},
    {VS_FF_DEBUG, "Debug"},
};

// The whole executable, mapped for as long as the reader takes to copy out its resource.
class MappedFile {
public:
    explicit MappedFile(const QString& name) : file_(name) {
        // Not a FIFO or a device, whose reading could block or never end.
        if (!QFileInfo(name).isFile() || !file_.open(QIODevice::ReadOnly)) throw ENoVerInfoError();
        data_ = file_.map(0, file_.size());
        if (!data_) throw ENoVerInfoError();
    }

    // The span is valid only while this object lives, since closing the file removes the mapping.
    std::span<const std::uint8_t> bytes() const {
        return {data_, static_cast<std::size_t>(file_.size())};
    }

private:
    QFile file_;
    const uchar* data_ = nullptr;
};

std::span<const std::uint8_t> findVersionResource(std::span<const std::uint8_t> executable) {
    // The size is tested first so that a shorter file is not indexed. Whatever lacks these two
    // letters goes to the ELF reader, which raises an error if its own signature is absent.
    if (executable.size() >= 2 && executable[0] == 'M' && executable[1] == 'Z') {
        return findPeVersionResource(executable);
    }
    return findElfVersionSection(executable);
}

// Fills the digits from the right and keeps leading zeros, since the result must match a block
// name exactly: 0x409 gives "0409". Bits above the low 16 are dropped.
std::u16string hex4(std::uint32_t value) {
    std::u16string digits(4, u'0');
    for (int index = 3; index >= 0; --index, value >>= 4) {
        digits[static_cast<std::size_t>(index)] = u"0123456789ABCDEF"[value & 0xF];
    }
    return digits;
}

QString FormatVersionQuad(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(mostSignificant >> 16)
        .arg(mostSignificant & 0xFFFF)
        .arg(leastSignificant >> 16)
        .arg(leastSignificant & 0xFFFF);
}

}  // namespace

// The temporary mapping lasts until the delegated constructor has finished and is then gone, so no
// member may keep a view into it.
TVerInfoRes::TVerInfoRes(const QString& AFileName) : TVerInfoRes(MappedFile(AFileName).bytes()) {}

TVerInfoRes::TVerInfoRes(std::span<const std::uint8_t> executable) {
    LoadVersionResource(executable);
    LoadFixedFileInfo();
    BuildFileFlagList();
}

void TVerInfoRes::LoadVersionResource(std::span<const std::uint8_t> executable) {
    resource_ = parseVersionResource(findVersionResource(executable));
    const VersionBlock* translations = findSubBlock(resource_, u"\\VarFileInfo\\Translation");
    // A table without an entry names no language either.
    if (!translations || translations->value.size() < 4) EVerInfoError::noLanguage();
    // Only the first entry is used, with the language in the low half and the code page in the
    // high half. The bytes 09 04 B0 04 read as 0x04B00409.
    TransTable = CheckedBytes(translations->value, EVerInfoError::noLanguage).u32(0);
}

void TVerInfoRes::LoadFixedFileInfo() {
    // The last word read below starts at 48 and ends at 52, so this one test covers all eleven
    // reads.
    if (resource_.value.size() < kFixedFileInfoSize) throw eNoFixeVerInfo();
    const CheckedBytes fixed(resource_.value, [] { throw eNoFixeVerInfo(); });
    // After the signature and the structure version.
    FixedFileInfoBuf = {fixed.u32(8),  fixed.u32(12), fixed.u32(16), fixed.u32(20),
                        fixed.u32(24), fixed.u32(28), fixed.u32(32), fixed.u32(36),
                        fixed.u32(40), fixed.u32(44), fixed.u32(48)};
}

void TVerInfoRes::BuildFileFlagList() {
    // A flag counts only if the mask marks it as valid: flags 0x03 with mask 0x01 list "Debug" but
    // not "Pre-release".
    const std::uint32_t flags = FixedFileInfoBuf.fileFlags & FixedFileInfoBuf.fileFlagsMask;
    for (const FlagText& flag : kFlags) {
        if (flags & flag.flag) FFileFlags.append(flag.text);
    }
}

QString TVerInfoRes::GetPreDefKeyString(TVerInfoType AVerKind) const {
    return keyString(kKeyNames.at(AVerKind));
}

QString TVerInfoRes::GetUserDefKeyString(const QString& AKey) const {
    return keyString(AKey.toStdU16String());
}

// Looks only under the first translation. A key that is absent there gives a null QString, not an
// error.
QString TVerInfoRes::keyString(std::u16string_view key) const {
    // "\StringFileInfo\040904E4\ProductName": language and code page in upper-case hex.
    const std::u16string path = u"\\StringFileInfo\\" + hex4(TransTable & 0xFFFF) +
                                hex4(TransTable >> 16) + u"\\" + std::u16string(key);
    const VersionBlock* found = findSubBlock(resource_, path);
    return found ? QString::fromStdU16String(textOf(*found)) : QString();
}

QString TVerInfoRes::FileVersion() const {
    return FormatVersionQuad(FixedFileInfoBuf.fileVersionMs, FixedFileInfoBuf.fileVersionLs);
}

QString TVerInfoRes::ProductVersion() const {
    return FormatVersionQuad(FixedFileInfoBuf.productVersionMs, FixedFileInfoBuf.productVersionLs);
}

// A value outside the table, 0 included, falls through to "Unknown".
QString TVerInfoRes::FileOS() const {
    for (const OperatingSystemText& system : kOperatingSystems) {
        if (system.value == FixedFileInfoBuf.fileOs) return system.text;
    }
    return QStringLiteral("Unknown");
}

}  // namespace kyrno
