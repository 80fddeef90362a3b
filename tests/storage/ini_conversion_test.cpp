// Value text to integer, as the best score is read from its entry.
#include "storage/ini.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using storage::parse_integer;

struct ConversionCase {
    const char* text;
    // An empty optional is a result of its own, so a malformed text can't be confused with one
    // that converts to 0.
    std::optional<int32_t> expected; // nothing: malformed
};

// Google Test prints the parameter through this operator; the quotes make blanks visible, as in
// "42 " or an empty text.
std::ostream& operator<<(std::ostream& out, const ConversionCase& c)
{
    return out << '"' << c.text << '"';
}

class Conversion : public testing::TestWithParam<ConversionCase> { };

TEST_P(Conversion, ConvertsWholeTextOrRejectsIt)
{
    EXPECT_EQ(parse_integer(GetParam().text), GetParam().expected);
}

constexpr std::nullopt_t kMalformed = std::nullopt;

// The prefixes 0x, x and $ mean the same, in either case of the x, and a sign goes before the
// prefix: "+$10" is 16.
INSTANTIATE_TEST_SUITE_P(HexPrefixes, Conversion, testing::Values(
    ConversionCase{"0x1F", 31}, ConversionCase{"0X1F", 31}, ConversionCase{"$1F", 31},
    ConversionCase{"x1F", 31}, ConversionCase{"X1f", 31}, ConversionCase{"$000000FF", 255},
    ConversionCase{"-0x1F", -31}, ConversionCase{"+$10", 16}));

// Hex digits fill 32 bits that are then read as signed, so $FFFFFFFF is -1 and a minus turns it
// into 1. Negating $80000000 wraps back to INT_MIN. Leading zeros are harmless in $000000FF, but a
// value that needs a 33rd bit is rejected.
INSTANTIATE_TEST_SUITE_P(HexIsAnUnsignedPattern, Conversion, testing::Values(
    ConversionCase{"$FFFFFFFF", -1}, ConversionCase{"$80000000", INT_MIN},
    ConversionCase{"-$FFFFFFFF", 1}, ConversionCase{"-$80000000", INT_MIN},
    ConversionCase{"$100000000", kMalformed}, ConversionCase{"$0000000100000000", kMalformed}));

// Unlike hex, decimal must fit the signed range: 2147483648 is malformed, not wrapped. Leading
// spaces are accepted and leading zeros don't mean octal.
INSTANTIATE_TEST_SUITE_P(Decimal, Conversion, testing::Values(
    ConversionCase{"-5", -5}, ConversionCase{"+7", 7}, ConversionCase{"007", 7},
    ConversionCase{"0", 0}, ConversionCase{"-0", 0}, ConversionCase{"   42", 42},
    ConversionCase{"2147483647", INT_MAX}, ConversionCase{"-2147483648", INT_MIN},
    ConversionCase{"2147483648", kMalformed}, ConversionCase{"-2147483649", kMalformed},
    ConversionCase{"99999999999999999999", kMalformed}));

// Only spaces may come before the number and nothing may follow it, so "42 " and a leading tab
// both fail. A sign or prefix without digits fails too, as does a second sign.
INSTANTIATE_TEST_SUITE_P(Malformed, Conversion, testing::Values(
    ConversionCase{"", kMalformed}, ConversionCase{"12abc", kMalformed},
    ConversionCase{"1.5", kMalformed}, ConversionCase{"1 2", kMalformed},
    ConversionCase{"42 ", kMalformed}, ConversionCase{"\t42", kMalformed},
    ConversionCase{"0x", kMalformed}, ConversionCase{"$", kMalformed},
    ConversionCase{"-x", kMalformed}, ConversionCase{"-", kMalformed},
    ConversionCase{"+", kMalformed}, ConversionCase{"--5", kMalformed},
    ConversionCase{"+-5", kMalformed}, ConversionCase{"- 5", kMalformed},
    ConversionCase{"0x0x1", kMalformed}, ConversionCase{"$1G", kMalformed},
    ConversionCase{"1e3", kMalformed}, ConversionCase{"\xD9\xA3", kMalformed}));

TEST(ReadInteger, FallsBackWhenTheEntryIsMissingOrMalformed)
{
    // Best has digits followed by letters and must give the default, not 12. Good is valid, so the
    // lookup of it under Other fails because of the section alone.
    auto store = storage::IniStore::from_text("[Settings]\r\nBest=12abc\r\nGood=$1F\r\n");
    EXPECT_EQ(store.read_integer("Settings", "Best", -7), -7);
    EXPECT_EQ(store.read_integer("Settings", "Absent", -7), -7);
    EXPECT_EQ(store.read_integer("Other", "Good", -7), -7);
    EXPECT_EQ(store.read_integer("Settings", "Good", -7), 31);
}

TEST(WriteInteger, WritesPlainDecimalThatReadsBack)
{
    // The two limits matter most here, since INT_MIN has no positive counterpart in 32 bits and
    // would break a writer that negates first.
    for (int32_t value : {0, 13, -5, INT_MAX, INT_MIN}) {
        storage::IniStore store;
        store.write_integer("Settings", "Best", value);
        std::string expected = "Best=" + std::to_string(value);
        ASSERT_EQ(store.sections().at(0).lines, std::vector<std::string>{expected});
        // The default of 1 is not among the values tested, so a failed read can't pass as a good
        // one.
        EXPECT_EQ(storage::IniStore::from_bytes(store.to_bytes()).read_integer("Settings", "Best", 1), value);
    }
}

} // namespace
