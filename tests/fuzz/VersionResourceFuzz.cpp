// Feeds arbitrary bytes to the version reader, as an executable file and as a bare version
// resource. Reading either ends in one of the reader's errors or gives a reader that answers
// every question in the forms it promises; a read outside the bytes shows under the sanitizers.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "VerInfo.h"
#include "VersionResource.h"

namespace {

void askEverything(const kyrno::TVerInfoRes& reader) {
    for (int key = kyrno::viCompanyName; key <= kyrno::viComments; ++key) {
        reader.GetPreDefKeyString(static_cast<kyrno::TVerInfoType>(key));
    }
    for (const char* key : {"Instrument", "", "\\", "StringFileInfo\\x"}) {
        reader.GetUserDefKeyString(key);
    }
    for (const QString& version : {reader.FileVersion(), reader.ProductVersion()}) {
        if (version.count('.') != 3) std::abort();
    }
    if (reader.FileFlags().size() > 4 || reader.FileOS().isEmpty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        askEverything(kyrno::TVerInfoRes(bytes));
    } catch (const kyrno::ENoVerInfoError&) {
    } catch (const kyrno::EVerInfoError&) {
    } catch (const kyrno::eNoFixeVerInfo&) {
    }
    try {
        const kyrno::VersionBlock root = kyrno::parseVersionResource(bytes);
        if (const kyrno::VersionBlock* found =
                kyrno::findSubBlock(root, u"\\VarFileInfo\\Translation")) {
            kyrno::textOf(*found);
        }
    } catch (const kyrno::EVerInfoError&) {
    }
    return 0;
}
