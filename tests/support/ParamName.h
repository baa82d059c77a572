#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kyrno {

// A parameterised case named by its parameter's name, every character that a test name may not
// hold turned into '_'.
struct ParamName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};

}  // namespace kyrno
