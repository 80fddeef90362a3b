// The desktop scale on X11, from the settings as strings: GDK_SCALE, the
// Xft.dpi resource as Xlib's resource manager matches it, and the largest
// scale at which a window still fits its screen.
#include "ui/sdl/desktop_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using ui::sdl::desktop_scale;
using ui::sdl::fitting_scale;
using ui::sdl::gdk_scale;
using ui::sdl::kMaxResourceBytes;
using ui::sdl::xft_scale;

constexpr float kInf = std::numeric_limits<float>::infinity();

std::string shown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

TEST(DesktopScale, GdkScaleWinsOverXftDpiWhichWinsOverOne)
{
    struct Case {
        const char* gdk_scale;
        const char* resources;
        float scale;
    };
    const Case cases[] = {
        { nullptr, "", 1 },
        { nullptr, "Xft.dpi:\t192\n", 2 },
        { nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5f },
        { nullptr, "Xcursor.size: 24\nXft.dpi: 120\n", 1.25f },
        { nullptr, "Xft.rgba:\trgb\n", 1 },
        { nullptr, "Xft.dpi:\tlots\n", 1 },
        { nullptr, "Xft.dpi:\t-192\n", 1 },
        // A font DPI below 96 never shrinks the windows; a huge one is taken
        // as it is, and the screen limits it (FittingScale).
        { nullptr, "Xft.dpi:\t72\n", 1 },
        { nullptr, "Xft.dpi:\t96000\n", 1000 },
        { nullptr, "Xft.dpi: 100000\n", 100000.0f / 96 },
        { "2", "Xft.dpi:\t144\n", 2 },
        { "1", "Xft.dpi:\t192\n", 1 },
        { "1.5", "", 1.5f },
        { "3", "", 3 },
        { " 2 ", "", 2 },
        { "1e9", "", 1e9f },
        { "9999999999999", "", 9999999999999.0f },
        { "inf", "", kInf },
        { "1e300", "", kInf },
        // An unusable GDK_SCALE counts as unset.
        { "", "Xft.dpi:\t192\n", 2 },
        { "two", "Xft.dpi:\t192\n", 2 },
        { "0", "Xft.dpi:\t192\n", 2 },
        { "-1", "Xft.dpi:\t192\n", 2 },
        { "nan", "Xft.dpi:\t192\n", 2 },
        { "2abc", "Xft.dpi:\t192\n", 2 },
        { "1e9999", "Xft.dpi:\t192\n", 2 },
        { "2x", "", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_scale(c.gdk_scale, c.resources), c.scale)
            << "GDK_SCALE " << (c.gdk_scale ? c.gdk_scale : "unset") << ", resources \"" << shown(c.resources) << '"';
}

// A positive number stays positive, however small, as a float.
TEST(DesktopScale, GdkScaleIsPositiveDownToTheSmallestNumberAFloatCannotHold)
{
    const struct {
        const char* value;
        float scale;
    } cases[] = {
        { "0.5", 0.5f },
        { "1e-30", 1e-30f },
        { "1e-60", std::numeric_limits<float>::min() },
        { ".0000000000000000000000000000000000000000000000000000000000000000000000012297829382473034411",
            std::numeric_limits<float>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(gdk_scale(c.value), std::optional<float>(c.scale)) << c.value;
    EXPECT_EQ(desktop_scale("1e-60", "Xft.dpi:\t192\n"), 1) << "a GDK_SCALE that is set wins, and never shrinks";
}

// The resources of `xrdb -query`; an entry counts as Xlib's resource
// manager would count it when asked for Xft.dpi, class Xft.Dpi.
TEST(DesktopScale, XftDpiIsTheEntryTheResourceManagerWouldPick)
{
    struct Case {
        const char* what;
        std::string resources;
        std::optional<float> scale;
    };
    const Case cases[] = {
        { "none", "", std::nullopt },
        { "blanks around the name and the value", "  Xft.dpi \t:  192  \n", 2 },
        { "CR LF", "Xft.dpi:144\r\n", 1.5f },
        { "no newline at the end", "Xft.dpi:\t120", 1.25f },
        { "no colon", "Xft.dpi 192\n", std::nullopt },
        { "empty value", "Xft.dpi:\n", std::nullopt },
        { "zero", "Xft.dpi:\t0\n", std::nullopt },
        { "negative", "Xft.dpi:\t-1\n", std::nullopt },
        { "nan", "Xft.dpi:\tnan\n", std::nullopt },
        { "trailing letters", "Xft.dpi:\t2abc\n", std::nullopt },
        { "names are case-sensitive", "xft.dpi:\t192\n", std::nullopt },
        { "another program's dpi", "Emacs.dpi:\t192\n", std::nullopt },
        { "a longer name", "Xft.dpi.x:\t192\nXft.dpix:\t192\n", std::nullopt },
        { "a stray character", "Xft.d%pi:\t192\n", std::nullopt },
        { "a trailing binding", "Xft.dpi.:\t192\n", std::nullopt },
        // Equal entries: the last one stands, even when it is no number.
        { "repeated, the last wins", "Xft.dpi:\t144\nXft.dpi:\t192\n", 2 },
        { "repeated, the last is no number", "Xft.dpi:\t192\nXft.dpi:\tlots\n", std::nullopt },
        { "a leading tight binding is the same entry", "Xft.dpi:\t192\n.Xft.dpi:\t144\n", 1.5f },
        // A more specific entry wins wherever it stands.
        { "the class", "Xft.Dpi:\t144\n", 1.5f },
        { "the name over the class", "Xft.Dpi:\t144\nXft.dpi:\t192\nXft.Dpi:\t120\n", 2 },
        { "a wildcard", "*dpi:\t144\n", 1.5f },
        { "a named level over a skipped one", "Xft.dpi:\t192\n*dpi:\t96\n", 2 },
        { "a tight binding over a loose one", "Xft.dpi:\t192\nXft*dpi:\t120\n*Xft.dpi:\t144\n", 2 },
        { "a loose binding that skips nothing", "*dpi:\t96\nXft*dpi:\t120\n", 1.25f },
        { "a name over ?", "?.dpi:\t144\nXft.Dpi:\t120\n", 1.25f },
        { "? alone", "?.dpi:\t144\n", 1.5f },
        { "a tight one-level name reaches no second level", ".dpi:\t192\ndpi:\t192\n", std::nullopt },
        // Lines that hold no entry.
        { "a comment", "! Xft.dpi:\t192\n", std::nullopt },
        { "a comment ends at its newline", "!Xft.dpi:\t192 \\\nXft.dpi:\t144\n", 1.5f },
        { "a directive", "#define DPI 192\nXft.dpi:\t144\n", 1.5f },
        // The value as the resource manager reads it.
        { "a continued line", "Xft.dpi:\t1\\\n92\n", 2 },
        { "an escaped newline ends nothing", "Xft.dpi:\t144\\n\n", 1.5f },
        { "an octal escape", "Xft.dpi:\t\\061\\064\\064\n", 1.5f },
        { "a backslash continues no name", "Xft.\\\ndpi:\t192\n", std::nullopt },
        { "a backslash ends a line without a colon", "\\\nXft.dpi:\t192\n", 2 },
        { "text ends at a NUL", std::string("Xft.dpi:\t144\n\0\nXft.dpi:\t192\n", 27), 1.5f },
        { "a very long value", "Xft.dpi:\t" + std::string(100000, '1') + "\n", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(xft_scale(c.resources), c.scale) << c.what << ": \"" << shown(c.resources) << '"';
}

// A database of any size is read only so far; a line that the cut runs
// through is not read at all, so it cannot pass for a shorter number.
TEST(DesktopScale, ResourcesAreReadUpToTheLimit)
{
    const std::string entry = "Xft.dpi:\t192\n";
    const auto filler = [](size_t bytes) {
        std::string text;
        for (int i = 0; text.size() + 40 < bytes; ++i)
            text += "app" + std::to_string(i) + ".resource:\tvalue\n";
        text += std::string(bytes - text.size() - 2, 'x') + ":\n";
        return text;
    };
    struct Case {
        const char* what;
        std::string resources;
        std::optional<float> scale;
    };
    const Case cases[] = {
        { "the entry ends at the limit", filler(kMaxResourceBytes - entry.size()) + entry, 2 },
        { "the entry ends one byte past it", filler(kMaxResourceBytes - entry.size() + 1) + entry, std::nullopt },
        { "the entry is cut after \"19\"",
            "Xft.dpi:\t144\n" + filler(kMaxResourceBytes - 13 - 11) + "Xft.dpi:\t192\n", 1.5f },
        { "the entry lies far past it", filler(10 * kMaxResourceBytes) + entry, std::nullopt },
        { "an earlier entry stands", entry + filler(10 * kMaxResourceBytes), 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(xft_scale(c.resources), c.scale) << c.what << " (" << c.resources.size() << " bytes)";
}

// The window with the nominal frame of 16 x 39 device px fits the area.
TEST(DesktopScale, FittingScaleIsTheLargestThatFitsAndNeverBelowOne)
{
    struct Case {
        const char* what;
        float wanted;
        int area_width, area_height;
        float scale;
    };
    const Case cases[] = {
        { "2 on a screen with room", 2, 1600, 1300, 2 },
        { "2, exactly the room", 2, 768 + 16, 1134 + 39, 2 },
        { "1.5 on 1280 x 1024", 1.5f, 1280, 1024, 1.5f },
        { "2 on 1280 x 1024: the height decides", 2, 1280, 1024, 985.0f / 567 },
        { "1e9 on 1280 x 1024", 1e9f, 1280, 1024, 985.0f / 567 },
        { "inf on 1280 x 1024", kInf, 1280, 1024, 985.0f / 567 },
        { "a narrow screen: the width decides", 1e9f, 500, 5000, 484.0f / 384 },
        // 2282 / 567 as a float is a little more: 567 times it rounds up to 2283.
        { "a tall screen, the quotient rounded up", 1e9f, 8000, 2282 + 39, 2282.0f / 567 },
        { "a screen smaller than the window", 3, 800, 600, 1 },
        { "below 1", 0.5f, 1280, 1024, 1 },
        { "nan", std::nanf(""), 1280, 1024, 1 },
        { "no area reported", 1e9f, 0, 0, ui::sdl::kMaxDesktopScale },
        { "no area reported, a usual scale", 2, 0, 0, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float s = fitting_scale(c.wanted, 384, 567, c.area_width, c.area_height);
        EXPECT_NEAR(s, c.scale, 1e-5);
        if (c.area_width > 0 && s > 1) {
            EXPECT_LE(std::ceil(384 * double(s) - 1e-4) + 16, c.area_width);
            EXPECT_LE(std::ceil(567 * double(s) - 1e-4) + 39, c.area_height);
        }
    }
    // One device pixel less than the room for 2.
    EXPECT_LT(fitting_scale(2, 384, 567, 768 + 16, 1134 + 38), 2);
    EXPECT_LT(fitting_scale(2, 384, 567, 768 + 15, 1134 + 39), 2);
}

}
