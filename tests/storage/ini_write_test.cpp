// Storing a best in a loaded store and saving it: what becomes of files that
// were edited by hand, and that the encoding and its mark are kept.
#include "storage/ini.h"

#include <gtest/gtest.h>

namespace {

using storage::IniStore;

struct WriteCase {
    const char* name;
    // Both members are raw file bytes, with mark and line breaks, so a case fixes the saved file
    // to the byte.
    std::string before;
    std::string after;
};

// Keeps failure messages to the case's name, where Google Test would otherwise print the raw bytes
// of the parameter.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteBest : public testing::TestWithParam<WriteCase> { };

TEST_P(WriteBest, SavesTheWholeStoreWithTheNewEntry)
{
    IniStore store = IniStore::from_bytes(GetParam().before);
    // The store replaces whatever was there without comparing, so the cases don't depend on the
    // old value being lower than 13.
    store.write_integer("Settings", "Best", 13);
    EXPECT_EQ(store.to_bytes(), GetParam().after);
}

std::string case_name(const testing::TestParamInfo<WriteCase>& info) { return info.param.name; }

// An existing entry is replaced on its own line and takes the spelling given, so "best = 12"
// becomes "Best=13" while the header keeps its "settings". A new entry goes after the section's
// last line, as after "Old=0", and a new section after all others. Each saved section ends in an
// empty line, and entries lose the blanks around their equals sign.
INSTANTIATE_TEST_SUITE_P(Layout, WriteBest, testing::Values(
    WriteCase{"EmptyStoreGetsTheSection", "", "[Settings]\r\nBest=13\r\n\r\n"},
    WriteCase{"HandEditedFileIsNormalised", "[ settings ]\r\nbest = 12\r\n", "[settings]\r\nBest=13\r\n\r\n"},
    WriteCase{"CommentsBlankLinesAndStrayLinesGoOtherLinesStay",
              "top=1\r\n; note\r\n[Settings]\r\n\r\nfree text\r\n  Best  =  4  \r\nz = 9\r\n",
              "[Settings]\r\nfree text\r\nBest=13\r\nz=9\r\n\r\n"},
    WriteCase{"FirstOfTwoSettingsSectionsGetsTheEntry",
              "[Settings]\r\nA=1\r\n[Settings]\r\nBest=2\r\n",
              "[Settings]\r\nA=1\r\nBest=13\r\n\r\n[Settings]\r\nBest=2\r\n\r\n"},
    WriteCase{"FirstOfTwoBestEntriesIsReplacedInPlace",
              "[Settings]\r\nbest=1\r\nX=y\r\nBest=2\r\n",
              "[Settings]\r\nBest=13\r\nX=y\r\nBest=2\r\n\r\n"},
    WriteCase{"OtherSectionsKeepTheirOrder",
              "[B]\r\nb=1\r\n[Settings]\r\nOld=0\r\n[A]\r\na=2\r\n",
              "[B]\r\nb=1\r\n\r\n[Settings]\r\nOld=0\r\nBest=13\r\n\r\n[A]\r\na=2\r\n\r\n"},
    WriteCase{"MissingSectionIsAppendedLast",
              "[B]\r\nb=1\r\n[A]\r\na=2\r\n",
              "[B]\r\nb=1\r\n\r\n[A]\r\na=2\r\n\r\n[Settings]\r\nBest=13\r\n\r\n"}), case_name);

// The low byte of each unit goes first, after the mark FF FE; the cast keeps just the low eight
// bits in either half.
std::string utf16le(std::u16string_view text)
{
    std::string out = "\xFF\xFE";
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// The same with the high byte first, so the two helpers differ in the mark and in the order of
// these two appends.
std::string utf16be(std::u16string_view text)
{
    std::string out = "\xFE\xFF";
    for (char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

// The mark is the only thing that tells a later load which encoding to use, so losing it would
// garble the other entries. In the last case EB and 80 must come back as the same single bytes,
// still without a mark.
INSTANTIATE_TEST_SUITE_P(Encodings, WriteBest, testing::Values(
    WriteCase{"Utf8KeepsItsMark",
              "\xEF\xBB\xBF[Settings]\r\nBest=1\r\nName=Zo\xC3\xAB\r\n",
              "\xEF\xBB\xBF[Settings]\r\nBest=13\r\nName=Zo\xC3\xAB\r\n\r\n"},
    WriteCase{"Utf16LittleEndianKeepsItsMark",
              utf16le(u"[Settings]\r\nName=Zo\u00EB\r\nBest=1\r\n"),
              utf16le(u"[Settings]\r\nName=Zo\u00EB\r\nBest=13\r\n\r\n")},
    WriteCase{"Utf16BigEndianKeepsItsMark",
              utf16be(u"[Settings]\r\nBest=1\r\n[\U0001F600]\r\n"),
              utf16be(u"[Settings]\r\nBest=13\r\n\r\n[\U0001F600]\r\n\r\n")},
    WriteCase{"Windows1252StaysWithoutMark",
              "[Settings]\r\nName=Zo\xEB\x80\r\nBest=1\r\n",
              "[Settings]\r\nName=Zo\xEB\x80\r\nBest=13\r\n\r\n"}), case_name);

TEST(WriteString, SpellsTheNameAsGivenAndKeepsTheSectionsSpelling)
{
    // Both names differ in case from the ones passed in, which shows the two rules apart: the
    // header stays "SETTINGS" and the key becomes "Best".
    IniStore store = IniStore::from_text("[SETTINGS]\r\nBEST=1\r\n");
    store.write_string("Settings", "Best", "x");
    EXPECT_EQ(store.to_text(), "[SETTINGS]\r\nBest=x\r\n\r\n");
}

} // namespace
