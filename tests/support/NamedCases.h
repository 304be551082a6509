// Parameterised test cases that carry their name in a `name` member: GoogleTest
// prints such a case as its name, and names the test after it.
//
//   namespace {
//   using support::PrintTo; // where the case types are, so GoogleTest finds it
//   ...
//   INSTANTIATE_TEST_SUITE_P(Readers, ReaderTest, testing::Values(...), support::CaseName());
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace support {

template <class Case>
concept NamedCase = requires(const Case& c)
{
    std::string(c.name);
};

template <NamedCase Case> void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for named cases.
struct CaseName {
    template <NamedCase Case> std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};

} // namespace support
