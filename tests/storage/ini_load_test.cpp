// Loading bytes into the store: encodings, line breaks and the line rules,
// and lookups. Every load case also checks that saving and loading again
// gives the same store.
#include "storage/ini.h"

#include <gtest/gtest.h>

namespace {

using storage::IniSection;
using storage::IniStore;
using storage::TextEncoding;

using namespace std::string_literals;

// Builds file bytes from UTF-16 units, independently of the store's own encoder. For U+00EB the
// little-endian bytes are EB 00 and the big-endian ones 00 EB. A character beyond U+FFFF already
// arrives as two units, so each unit is simply split.
std::string utf16(std::u16string_view text, TextEncoding encoding, bool mark = true)
{
    const bool big = encoding == TextEncoding::Utf16Be;
    std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t unit : text) {
        char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

struct LoadCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    // Names and lines are expected in UTF-8 whatever the encoding of the bytes, so a Windows-1252
    // E9 shows up here as C3 A9.
    std::vector<IniSection> sections;
};

// Google Test calls this to print a parameter, so a failure shows the case's name and not its raw
// bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class Load : public testing::TestWithParam<LoadCase> { };

TEST_P(Load, BuildsSectionsAndSurvivesASaveAndReload)
{
    const LoadCase& c = GetParam();
    IniStore store = IniStore::from_bytes(c.bytes);
    EXPECT_EQ(store.encoding(), c.encoding);
    EXPECT_EQ(store.sections(), c.sections);

    // The saved bytes may differ from the input, since comments and blank lines are gone, so the
    // two stores are compared and not the two files.
    IniStore again = IniStore::from_bytes(store.to_bytes());
    EXPECT_EQ(again, store) << "saved as: " << testing::PrintToString(store.to_bytes());
}

// These names become part of the test names, so they must be unique within a suite and hold only
// letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<LoadCase>& info) { return info.param.name; }

// A header must end in its bracket once trimmed: "[Other] x" is a plain line, while "[T]]" names
// the section "T]". Trimming takes control characters below the space but not 7F. In "\n\r" the
// second break only ends an empty line, which is skipped. The s suffix on the NUL case keeps the
// bytes after the NUL in the string, where a plain literal would stop short.
INSTANTIATE_TEST_SUITE_P(LineRules, Load, testing::Values(
    LoadCase{"LinesBeforeTheFirstSectionAreSkipped", "Best=1\r\nloose\r\n[Settings]\r\nBest=2\r\n",
             TextEncoding::Ansi, {{"Settings", {"Best=2"}}}},
    LoadCase{"CommentsAreSkipped", "[S]\r\n;Best=1\r\n  ; indented\r\nBest=2\r\n",
             TextEncoding::Ansi, {{"S", {"Best=2"}}}},
    LoadCase{"HeaderWithTrailingTextIsAPlainLine", "[S]\r\n[Other] x\r\n[T]]\r\n",
             TextEncoding::Ansi, {{"S", {"[Other] x"}}, {"T]", {}}}},
    LoadCase{"HeaderNamesAreTrimmed", "[ \t settings  ]\r\n[]\r\n",
             TextEncoding::Ansi, {{"settings", {}}, {"", {}}}},
    LoadCase{"DuplicateSectionsAndEntriesAreKept", "[A]\r\nx=1\r\nX=2\r\n[a]\r\nx=3\r\n",
             TextEncoding::Ansi, {{"A", {"x=1", "X=2"}}, {"a", {"x=3"}}}},
    LoadCase{"EmptyAndBlankLinesAreSkipped", "\r\n\r\n[A]\r\n \t \r\n\r\nk=v\r\n\r\n",
             TextEncoding::Ansi, {{"A", {"k=v"}}}},
    LoadCase{"EntriesAreTrimmedAroundTheFirstEquals", "[A]\r\n  key \t=  a = b  \r\n=5\r\nk=\r\n",
             TextEncoding::Ansi, {{"A", {"key=a = b", "=5", "k="}}}},
    LoadCase{"OtherLinesAreKeptTrimmed", "[A]\r\n  just text  \r\n[\r\n",
             TextEncoding::Ansi, {{"A", {"just text", "["}}}},
    LoadCase{"ControlCharactersAreTrimmed", "\x01[A]\x1F\r\n\x7Fk=1\x02\r\n",
             TextEncoding::Ansi, {{"A", {"\x7Fk=1"}}}},
    LoadCase{"EveryLineBreakEndsALine", "[A]\rk=1\nl=2\r\nm=3\n\rn=4",
             TextEncoding::Ansi, {{"A", {"k=1", "l=2", "m=3", "n=4"}}}},
    LoadCase{"FirstNulEndsTheText", "[A]\r\nk=1\0\r\nl=2\r\n"s,
             TextEncoding::Ansi, {{"A", {"k=1"}}}},
    LoadCase{"EmptyFile", "", TextEncoding::Ansi, {}}), case_name);

// In the broken UTF-8 case C3 lacks its second byte and gives one replacement character, and the
// parenthesis after it survives. ED A0 80 would be a surrogate and F4 90 lies beyond U+10FFFF, so
// their five bytes give one replacement each. Without a full mark the bytes are Windows-1252,
// where 80 is the euro sign and the unassigned 81 passes through as U+0081.
INSTANTIATE_TEST_SUITE_P(Encodings, Load, testing::Values(
    LoadCase{"Utf8Mark", "\xEF\xBB\xBF[Settings]\r\nName=Zo\xC3\xAB\r\n",
             TextEncoding::Utf8, {{"Settings", {"Name=Zo\xC3\xAB"}}}},
    LoadCase{"Utf8BrokenSequencesBecomeReplacementCharacters", "\xEF\xBB\xBF[A]\r\nk=\xC3(\xED\xA0\x80\xF4\x90\r\n",
             TextEncoding::Utf8, {{"A", {"k=\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}}},
    LoadCase{"Utf8MarkOnly", "\xEF\xBB\xBF", TextEncoding::Utf8, {}},
    LoadCase{"Utf16LeMark", utf16(u"[Settings]\r\nName=Zo\u00EB\r\n", TextEncoding::Utf16Le),
             TextEncoding::Utf16Le, {{"Settings", {"Name=Zo\xC3\xAB"}}}},
    LoadCase{"Utf16BeMark", utf16(u"[Settings]\r\nName=\U0001F600\r\n", TextEncoding::Utf16Be),
             TextEncoding::Utf16Be, {{"Settings", {"Name=\xF0\x9F\x98\x80"}}}},
    LoadCase{"Utf16OddLastByteIsDropped", utf16(u"[A]\r\nk=1", TextEncoding::Utf16Le) + "x",
             TextEncoding::Utf16Le, {{"A", {"k=1"}}}},
    LoadCase{"Utf16UnpairedSurrogateBecomesReplacementCharacter", utf16(u"[A]\r\nk=\xD800!", TextEncoding::Utf16Le),
             TextEncoding::Utf16Le, {{"A", {"k=\xEF\xBF\xBD!"}}}},
    LoadCase{"Utf16NulEndsTheText", utf16(u"[A]\r\nk=1\0l=2"s, TextEncoding::Utf16Be),
             TextEncoding::Utf16Be, {{"A", {"k=1"}}}},
    LoadCase{"Utf16MarkOnly", "\xFF\xFE", TextEncoding::Utf16Le, {}},
    LoadCase{"TruncatedUtf8MarkIsWindows1252", "\xEF\xBB", TextEncoding::Ansi, {}},
    LoadCase{"SingleMarkByteIsWindows1252", "\xFF", TextEncoding::Ansi, {}},
    LoadCase{"NoMarkIsWindows1252", "[Caf\xE9]\r\nk=\x80\x81\x9F\r\n",
             TextEncoding::Ansi, {{"Caf\xC3\xA9", {"k=\xE2\x82\xAC\xC2\x81\xC5\xB8"}}}}), case_name);

TEST(Windows1252, EveryByteSurvivesDecodingAndEncoding)
{
    std::string all;
    // Zero is left out because a NUL ends the text. Starting with 01 also means the bytes can't be
    // taken for a mark.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    storage::DecodedText decoded = storage::decode_text(all);
    ASSERT_EQ(decoded.encoding, TextEncoding::Ansi);
    EXPECT_EQ(storage::encode_text(decoded.text, TextEncoding::Ansi), all);
}

TEST(Windows1252, CharactersItLacksAreWrittenAsQuestionMarks)
{
    // The euro sign has a place in Windows-1252 and becomes the single byte 80; the Greek omega
    // has none, and its two UTF-8 bytes become one question mark.
    EXPECT_EQ(storage::encode_text("a\xE2\x82\xAC\xCE\xA9z", TextEncoding::Ansi), "a\x80?z");
}

TEST(Lookup, TakesTheFirstMatchIgnoringCase)
{
    // Three entries could match: 8 is first in the first section, 9 repeats the key and 10 sits in
    // a later section. The last header differs in case from the name looked up in both of its
    // letters.
    IniStore store = IniStore::from_text(
        "[settings]\r\nbEsT=8\r\nBEST=9\r\n[Settings]\r\nBest=10\r\n[\xC3\x87\xC3\xA0]\r\nk=v\r\n");
    EXPECT_EQ(store.read_string("Settings", "Best"), "8");
    EXPECT_EQ(store.read_string("\xC3\xA7\xC3\x80", "K"), "v") << "non-ASCII names compare without case too";
}

TEST(Lookup, FirstSectionOfANameHidesLaterOnes)
{
    // The search settles on the first section with the name and doesn't go on to the second, so
    // the 10 there is out of reach and the default comes back.
    IniStore store = IniStore::from_text("[Settings]\r\nOther=1\r\n[Settings]\r\nBest=10\r\n");
    EXPECT_EQ(store.read_string("Settings", "Best"), std::nullopt);
    EXPECT_EQ(store.read_integer("Settings", "Best", 0), 0);
}

TEST(Lookup, LinesWithoutEqualsAreNeverFound)
{
    // The bare word is passed over and the search goes on to the real entry; alone in its section,
    // it gives no value, not an empty one.
    IniStore store = IniStore::from_text("[S]\r\nBest\r\nBest=4\r\n");
    EXPECT_EQ(store.read_string("S", "Best"), "4");
    EXPECT_EQ(IniStore::from_text("[S]\r\nBest\r\n").read_string("S", "Best"), std::nullopt);
}

TEST(Lookup, ValueIsEverythingAfterTheFirstEquals)
{
    // Only the first equals sign separates, so the value of Best is "=5", which is text but no
    // integer and makes read_integer return its default. An entry with nothing after the sign is
    // found and is empty, which differs from not being found.
    IniStore store = IniStore::from_text("[S]\r\nBest==5\r\nEmpty=\r\n");
    EXPECT_EQ(store.read_string("S", "Best"), "=5");
    EXPECT_EQ(store.read_string("S", "Empty"), "");
    EXPECT_EQ(store.read_integer("S", "Best", 0), 0);
}

} // namespace
