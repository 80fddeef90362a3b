// Text draws with the program's own font configuration (the system's font
// folders and caches, none of its rules): the same pixels as under the
// system's configuration, and a configuration the user names still counts.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

using e2e::GameTest;

using FontConfigE2e = GameTest;

// "Play 2d" and the site button with their captions: static, unlike the
// floating title, and clear of the monkey.
e2e::Image captions(cairo_surface_t* menu)
{
    constexpr int kLeft = 20, kTop = 394, kWidth = 344, kHeight = 153;
    e2e::Image out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
    cairo_t* cr = cairo_create(out.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, menu, -kLeft, -kTop);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

TEST_F(FontConfigE2e, CaptionsMatchTheSystemsConfigurationAndFollowOneTheUserNames)
{
    ASSERT_TRUE(start());
    const e2e::Image own = captions(app().shot(menu()).get());

    struct Case {
        const char* what;
        // The configuration the user names; its text, or a file's path.
        std::string file_text;
        std::string path;
        bool same_as_own;
    };
    const std::string serif = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include>/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test name="family"><string>DejaVu Sans</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Serif</string></edit>
  </match>
</fontconfig>
)";
    const Case cases[] = {
        { "the system's configuration", "", "/etc/fonts/fonts.conf", true },
        { "one that turns DejaVu Sans into DejaVu Serif", serif, "", false },
    };
    for (const Case& c : cases) {
        renew();
        std::string path = c.path;
        if (path.empty()) {
            path = (app().home() / "fonts.conf").string();
            std::ofstream(path) << c.file_text;
        }
        ASSERT_TRUE(start(1, { { "FONTCONFIG_FILE", path } })) << c.what;
        const e2e::Image named = captions(app().shot(menu()).get());
        const std::optional<std::string> difference = e2e::image_difference(named.get(), own.get());
        if (c.same_as_own)
            EXPECT_FALSE(difference) << c.what << ": " << *difference << "; saved as "
                                     << app().save(named.get(), "captions-named") << " and "
                                     << app().save(own.get(), "captions-own");
        else
            EXPECT_TRUE(difference) << c.what << ": the captions look as under the program's own configuration";
    }
}

}
