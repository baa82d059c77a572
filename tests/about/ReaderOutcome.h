#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "VerInfo.h"

namespace kyrno::test {

// What reading gives, as one comparable text: the product name after "read: ", or the error's
// class and message. Any other exception passes to the test.
template <typename Source>
std::string readOutcome(const Source& source) {
    try {
        const TVerInfoRes reader(source);
        return "read: " + reader.GetPreDefKeyString(viProductName).toStdString();
    } catch (const ENoVerInfoError& error) {
        return std::string("ENoVerInfoError: ") + error.what();
    } catch (const EVerInfoError& error) {
        return std::string("EVerInfoError: ") + error.what();
    } catch (const eNoFixeVerInfo& error) {
        return std::string("eNoFixeVerInfo: ") + error.what();
    }
}

inline const std::string kNoVersionInfo = "ENoVerInfoError: No Version Info Available.";
inline const std::string kCannotObtain = "EVerInfoError: Cannot obtain version info.";
inline const std::string kNoLanguage = "EVerInfoError: No language info.";
inline const std::string kNoFixedInfo = "eNoFixeVerInfo: No fixed file info";

}  // namespace kyrno::test
