/*
 * Drives the real program in its own X server and judges it by screenshots: pixel tests at fixed
 * client coordinates tell the screens apart and measure monkey, pipes, strip and score. GameApp
 * gives each run a private home, launches the program, sends input and polls until one window
 * shows the wanted screen. The pilot behind fly() closes the loop, turning each screenshot into a
 * Frame and pressing when the monkey sinks to its line. GameTest wraps these steps as assertions:
 * start() has to come first, since it finds the menu window that the later steps click and wait
 * for.
 */
#include "e2e/e2e_app.h"

#include "support/density.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Channels are plain ints, so that subtracting two of them in near() can go below zero instead of
// wrapping.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb rgb(cairo_surface_t* image, int x, int y)
{
    // The top byte is dropped, so alpha plays no part: 0xFFB22222 gives 178, 34, 34.
    const uint32_t p = pixel_at(image, x, y);
    return { int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff) };
}

// Each channel is compared by itself, so a tolerance of 3 allows 3 in red, green and blue at once;
// 0 asks for the exact colour.
bool near(Rgb c, uint32_t rgb, int tolerance)
{
    return std::abs(c.r - int(rgb >> 16 & 0xff)) <= tolerance && std::abs(c.g - int(rgb >> 8 & 0xff)) <= tolerance
        && std::abs(c.b - int(rgb & 0xff)) <= tolerance;
}

// The screen tests probe fixed logical coordinates, so they check this first: an image of another
// size gives "not this screen" instead of a misplaced or out-of-range read.
bool full_client(cairo_surface_t* image)
{
    return cairo_image_surface_get_width(image) == kClientWidth
        && cairo_image_surface_get_height(image) == kClientHeight;
}

// Packed as 0xRRGGBB without alpha, the form near() takes.
constexpr uint32_t kFirebrick = 0xB22222;
constexpr uint32_t kOrangered = 0xFF4500;
constexpr uint32_t kBurlywood = 0xDEB887;
constexpr uint32_t kPipeStroke = 0x2B2B2B;

// A push button's face: light and without hue, in any of its looks.
bool button_face(Rgb c)
{
    // Both conditions are needed: the first rejects dark greys, the second light colours. The
    // card's burlywood, 222, 184, 135, fails both.
    const int lo = std::min({ c.r, c.g, c.b });
    const int hi = std::max({ c.r, c.g, c.b });
    return lo >= 190 && hi - lo <= 6;
}

bool gold(Rgb c) { return c.r >= 220 && c.g >= 180 && c.b <= 80; }

// The pipes' gradient runs from #1AE700 to #13A700 inside a #2B2B2B outline;
// nothing else on the screen is that green.
bool pipe(Rgb c) { return (c.r < 40 && c.g > 140 && c.b < 15) || near(c, kPipeStroke, 3); }

bool monkey_red(Rgb c) { return c.r > 180 && c.g < 90 && c.b < 80; }

// Ranges are half-open, x1 and y1 being left out, and nothing is clipped to the image, so callers
// check the size beforehand.
int count_in(cairo_surface_t* image, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& match)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += match(rgb(image, x, y)) ? 1 : 0;
    return n;
}

// Finds a number without reading it: the smallest box around everything in the given rows that is
// not card colour. A wrong image size or a bare card gives a default PanelNumber.
PanelNumber panel_number(cairo_surface_t* image, int top, int height)
{
    PanelNumber n;
    if (!full_client(image))
        return n;
    // Inside the card's 3-px outline.
    int x0 = 369, x1 = 13, y0 = top + height, y1 = top - 1;
    // The box starts inside out, left at 369 and right at 13, so the first pixel found sets all
    // four sides. If none is found it stays inverted, which is how the blank case is recognised
    // afterwards.
    for (int y = top; y < top + height; ++y) {
        for (int x = 14; x < 370; ++x) {
            if (near(rgb(image, x, y), kBurlywood, 0))
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < x0)
        return n;
    n.width = x1 - x0 + 1;
    n.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Card pixels are stored as 0 and the rest as drawn, row by row from the box's corner.
            // The same number drawn a few pixels to one side thus gives the same list.
            const uint32_t p = pixel_at(image, x, y);
            n.pixels.push_back(near(rgb(image, x, y), kBurlywood, 0) ? 0 : p);
        }
    }
    return n;
}

// The directory is made on demand and an existing one is no error, so callers can ask for it each
// time.
std::filesystem::path output_dir()
{
    std::filesystem::path dir = std::filesystem::path(SKL_TEST_OUTPUT_DIR) / "e2e";
    std::filesystem::create_directories(dir);
    return dir;
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncation replaces any earlier contents whole; a path that cannot be opened ends in the
    // exception below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}

// ---- what a screenshot shows ------------------------------------------------

bool shows_menu(cairo_surface_t* image)
{
    if (!full_client(image))
        return false;
    // "Play 3d", "Play 2d" and the site button, each 344 x 44 at x 20. The
    // monkey can hang over the top strip of "Play 3d" between x 125 and 258,
    // so the probes stay near the ends.
    for (int top : { 340, 394, 503 }) {
        // Two heights at both ends of each button have to show its face, so a button partly
        // covered or drawn elsewhere fails.
        for (int y : { top + 10, top + 34 }) {
            if (!button_face(rgb(image, 26, y)) || !button_face(rgb(image, 357, y)))
                return false;
        }
        // The buttons cover x 20 to 363, so x 14 and 369 lie just outside them. Without this check
        // a plain light screen would pass as three buttons.
        const int mid = top + 22;
        if (button_face(rgb(image, 14, mid)) || button_face(rgb(image, 369, mid)))
            return false;
    }
    // The title floats between y 30 and 67 in a 150-px label; the monkey
    // below it starts at y 200 at the highest.
    const int letters = count_in(image, 0, 20, kClientWidth, 200, [](Rgb c) { return near(c, kFirebrick, 14); });
    // The title is recognised by the amount of its two colours, not by place, because it floats.
    const int halo = count_in(image, 0, 20, kClientWidth, 200, gold);
    return letters >= 300 && halo >= 50;
}

bool shows_get_ready(cairo_surface_t* image)
{
    if (!full_client(image))
        return false;
    // The 73 x 33 badge at (168, 352), less its white outline and "TAP".
    const int badge = count_in(image, 170, 354, 239, 384, [](Rgb c) { return near(c, kOrangered, 2); });
    // The counted area is 69 x 30, or 2070 pixels, so about half of it must be badge colour; the
    // letters can take the rest.
    return badge >= 1000;
}

bool shows_game_over(cairo_surface_t* image)
{
    if (!full_client(image))
        return false;
    // Points of the card (10, 150) 364 x 266 that no text covers.
    const Point probes[] = { { 30, 300 }, { 350, 170 }, { 30, 405 }, { 350, 405 }, { 100, 200 } };
    // Tolerance 0 on all five points: a single one covered by anything else means the card is not
    // in place yet.
    return std::all_of(std::begin(probes), std::end(probes),
        [&](Point p) { return near(rgb(image, p.x, p.y), kBurlywood, 0); });
}

bool shows_play(cairo_surface_t* image)
{
    // Play has no mark of its own, so it is what remains once the other screens are ruled out, and
    // the monkey must still be in sight.
    return full_client(image) && !shows_get_ready(image) && !shows_game_over(image) && !shows_menu(image)
        && monkey_y(image);
}

std::optional<int> title_top(cairo_surface_t* image)
{
    if (!full_client(image))
        return std::nullopt;
    // Three matching pixels in a row are asked for, so that one or two stray ones do not pass for
    // the top of the letters.
    for (int y = 20; y < 200; ++y) {
        if (count_in(image, 0, y, kClientWidth, y + 1, [](Rgb c) { return near(c, kFirebrick, 14); }) >= 3)
            return y;
    }
    return std::nullopt;
}

// Gives the mean row of the red pixels, which moves smoothly as the monkey turns. Passing a
// first_row leaves out red things above it; a negative one counts as 0.
std::optional<double> monkey_y(cairo_surface_t* image, int first_row)
{
    if (!full_client(image))
        return std::nullopt;
    // The monkey's 50-px box stays at x 96, turned about its centre.
    long sum = 0;
    int n = 0;
    for (int y = std::max(first_row, 0); y < 472; ++y) {
        for (int x = 80; x < 163; ++x) {
            if (monkey_red(rgb(image, x, y))) {
                sum += y;
                ++n;
            }
        }
    }
    // Too few red pixels count as no monkey, so a few stray ones cannot yield a position.
    if (n < 30)
        return std::nullopt;
    return double(sum) / n;
}

std::vector<int> pipe_edges(cairo_surface_t* image)
{
    std::vector<int> edges;
    if (!full_client(image))
        return edges;
    // Row 10 crosses only top pipes' bodies: their caps start at y 18 or lower.
    constexpr int row = 10;
    // An edge is a pipe pixel whose left neighbour is not one, hence the start at 1. A pipe
    // already cut by the left border therefore has no edge here and drops out of the list.
    for (int x = 1; x < kClientWidth; ++x) {
        if (pipe(rgb(image, x, row)) && !pipe(rgb(image, x - 1, row)))
            edges.push_back(x);
    }
    return edges;
}

std::optional<Gap> pipe_gap(cairo_surface_t* image, int edge)
{
    // Two columns under the body and the cap alike, 40 px apart: the score
    // drawn over a pipe covers one of them at most.
    std::vector<int> columns;
    // Near the right border the second column may lie outside the image; one column is still
    // enough to measure with.
    for (int c : { edge + 20, edge + 60 })
        if (c >= 0 && c < kClientWidth)
            columns.push_back(c);
    if (!full_client(image) || columns.empty())
        return std::nullopt;
    // The top pipe goes on while either column shows pipe, so a score digit over one column does
    // not end it early. The bottom pipe begins where both do, so a dark pixel in one column does
    // not start it early.
    auto any_pipe = [&](int y) {
        return std::any_of(columns.begin(), columns.end(), [&](int c) { return pipe(rgb(image, c, y)); });
    };
    auto all_pipe = [&](int y) {
        return std::all_of(columns.begin(), columns.end(), [&](int c) { return pipe(rgb(image, c, y)); });
    };
    int y = 0;
    while (y < 446 && any_pipe(y))
        ++y;
    const int top_end = y;
    while (y < 446 && !all_pipe(y))
        ++y;
    // No pipe at row 0, or none found below the opening before row 446, means there is no pair to
    // measure. Pipe in rows 0 to 149 and again from 270 gives { 150, 270 }: the first free row and
    // the first row of the bottom pipe.
    if (top_end == 0 || y >= 446)
        return std::nullopt;
    return Gap { top_end, y };
}

void PrintTo(const PanelNumber& n, std::ostream* out)
{
    *out << "a number drawn " << n.width << " x " << n.height << " px";
}

PanelNumber panel_score(cairo_surface_t* image) { return panel_number(image, 215, 38); }

PanelNumber panel_best(cairo_surface_t* image) { return panel_number(image, 308, 23); }

// Rows from first up to but not including last are skipped; the rest must match in all 32 bits,
// alpha included. An empty result means equal.
std::optional<std::string> difference_outside_rows(cairo_surface_t* actual, cairo_surface_t* expected, int first,
    int last)
{
    const int w = cairo_image_surface_get_width(expected);
    const int h = cairo_image_surface_get_height(expected);
    if (cairo_image_surface_get_width(actual) != w || cairo_image_surface_get_height(actual) != h)
        return "the two images differ in size";
    int count = 0;
    std::ostringstream first_diff;
    for (int y = 0; y < h; ++y) {
        if (y >= first && y < last)
            continue;
        for (int x = 0; x < w; ++x) {
            const uint32_t a = pixel_at(actual, x, y);
            const uint32_t e = pixel_at(expected, x, y);
            // The counter moves only on a mismatch, and its old value is 0 only once, so just the
            // first difference is described.
            if (a != e && count++ == 0)
                first_diff << std::hex << "at (" << std::dec << x << ", " << y << "): expected #" << std::hex << e
                           << ", got #" << a;
        }
    }
    if (count == 0)
        return std::nullopt;
    return std::to_string(count) + " pixels differ, the first " + first_diff.str();
}

// ---- frames in motion -------------------------------------------------------

uint32_t rgb_at(cairo_surface_t* image, int x, int y) { return pixel_at(image, x, y) & 0xFFFFFF; }

namespace {

int red_of(uint32_t c) { return int(c >> 16 & 0xFF); }
int green_of(uint32_t c) { return int(c >> 8 & 0xFF); }
int blue_of(uint32_t c) { return int(c & 0xFF); }
// The pipes' outline, #2B2B2B, and their green gradient inside it.
bool outline(uint32_t c) { return std::abs(red_of(c) - 0x2B) <= 4 && std::abs(green_of(c) - 0x2B) <= 4 && std::abs(blue_of(c) - 0x2B) <= 4; }
bool pipe_green(uint32_t c) { return red_of(c) < 40 && green_of(c) > 140 && blue_of(c) < 15; }
// The same limits as monkey_red() above, for packed colours; a change to one belongs in the other
// too.
bool monkey_red_px(uint32_t c) { return red_of(c) > 180 && green_of(c) < 90 && blue_of(c) < 80; }

}

// What is wrong with the top pipes crossing the top of a device-pixel frame,
// if anything: each pipe in full view has a straight left edge and a whole
// outline on both sides (4 logical px of #2B2B2B) down to its cap.
// Counts the pipes it looked at.
std::optional<std::string> pipes_fault(cairo_surface_t* d, double ratio, int* checked)
{
    const int w = cairo_image_surface_get_width(d);
    // The narrowest outline accepted, in device pixels: 3 at ratio 1, 5 at 1.5, 7 at 2.
    const int rim = int(std::floor(4 * ratio)) - 1; // an edge pixel may be blended
    const int body = int(std::lround(73 * ratio));
    const int probe = int(10 * ratio);
    // The bound keeps pipes that are still entering at the right out of the check, and keeps the
    // reads one pixel past the body inside the image.
    for (int x = 1; x + body + 2 < w; ++x) {
        const uint32_t c = rgb_at(d, x, probe);
        if (!(outline(c) || pipe_green(c)) || outline(rgb_at(d, x - 1, probe)) || pipe_green(rgb_at(d, x - 1, probe)))
            continue;
        // An edge this close to the border may belong to a pipe already sliding out, so it is
        // neither judged nor counted.
        if (x < 3)
            continue;
        ++*checked;
        // Above row 18, where the highest caps begin.
        for (int y = 0; y < int(17 * ratio); ++y) {
            // Counts outline pixels in a row from one column in the given direction, stopping at
            // the image border.
            auto run_at = [&](int from, int step) {
                int n = 0;
                for (int i = from; i >= 0 && i < w && outline(rgb_at(d, i, y)); i += step)
                    ++n;
                return n;
            };
            const uint32_t left = rgb_at(d, x, y);
            if (!outline(left) && !pipe_green(left))
                return "a pipe's left edge at x " + std::to_string(x) + " is not straight at row " + std::to_string(y);
            // The first pixel may be blended and fail the outline test, so a full run starting one
            // pixel further in is accepted as well.
            if (run_at(x, 1) + (outline(rgb_at(d, x + 1, y)) && !outline(left) ? 1 : 0) < rim && run_at(x + 1, 1) < rim)
                return "a pipe at x " + std::to_string(x) + " has no left outline at row " + std::to_string(y);
            // The right outline ends within a pixel of the body's width.
            const int right = x + body - 1;
            // Rounding can shift the right side by a pixel, so three starting columns are tried
            // and the longest run counts. At ratio 2 the body is 146 wide: an edge at x 100 tries
            // 244, 245 and 246.
            if (std::max({ run_at(right, -1), run_at(right - 1, -1), run_at(right + 1, -1) }) < rim)
                return "a pipe at x " + std::to_string(x) + " has no right outline at row " + std::to_string(y);
        }
        // Jumps over the body just judged, so that nothing inside it is taken for another pipe's
        // edge.
        x += body;
    }
    return std::nullopt;
}

// The monkey's red rows in a logical frame: it is whole when they span no
// more than its turned 50-px box, with no fragment left elsewhere.
std::optional<std::pair<int, int>> monkey_rows(cairo_surface_t* logical)
{
    // Just the first and last red rows are kept, not the gaps between them. A fragment left far
    // from the monkey therefore widens the span, and watch_play() looks for that.
    int first = -1, last = -1;
    for (int y = 0; y < e2e::kStripFirst; ++y)
        for (int x = 0; x < e2e::kClientWidth; ++x)
            if (monkey_red_px(rgb_at(logical, x, y))) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    if (first < 0)
        return std::nullopt;
    return std::pair { first, last };
}

// The grass strip's dark bands along its middle row begin every 58.36
// logical px; a patch of the other phase puts one 29 px off.
std::optional<std::string> strip_fault(cairo_surface_t* d, double ratio)
{
    // The half aims at the middle of the logical row: 461 at ratio 1, 923 at ratio 2.
    const int y = int((448 + 13 + 0.5) * ratio);
    const int w = cairo_image_surface_get_width(d);
    std::vector<int> starts;
    for (int x = 1; x < w; ++x)
        if (green_of(rgb_at(d, x, y)) < 0x92 && green_of(rgb_at(d, x - 1, y)) >= 0x92)
            starts.push_back(x);
    // Without enough bands the spacing below would prove little, or nothing at all with fewer than
    // two.
    if (starts.size() < 5)
        return "only " + std::to_string(starts.size()) + " bands on the strip";
    for (size_t i = 1; i < starts.size(); ++i) {
        // Distances are brought back to logical pixels before comparing: 117 device pixels at
        // ratio 2 are 58.5, within the 2.5 allowed.
        const double step = (starts[i] - starts[i - 1]) / ratio;
        if (std::abs(step - 58.36) > 2.5)
            return "bands at device x " + std::to_string(starts[i - 1]) + " and " + std::to_string(starts[i]) + " lie "
                + std::to_string(step) + " logical px apart";
    }
    return std::nullopt;
}

// Keeps the monkey flying and checks each frame until a fault, the end of the game, the deadline,
// or both 60 frames and 10 pipe checks. A pipe is counted again in each frame that shows it whole,
// so the 10 are sightings, not different pipes.
Motion watch_play(const std::function<Image()>& device_shot, double ratio, const std::function<void()>& flap)
{
    Motion m;
    double highest = 1e9, lowest = -1e9;
    // Set in the past, so that the pause between presses does not hold back the first one.
    auto last_press = Clock::now() - std::chrono::seconds(1);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!m.fault && Clock::now() < deadline && (m.frames < 60 || m.pipes_checked < 10)) {
        m.last = device_shot();
        // The screen and monkey tests use logical coordinates, while outlines and strip are judged
        // in the unscaled frame, where scaling cannot blur a fault away.
        const skl::test::OwnedImage logical = skl::test::scaled(m.last.get(), 1 / ratio, kClientWidth, kClientHeight);
        if (shows_game_over(logical.get()))
            break;
        ++m.frames;
        const auto rows = monkey_rows(logical.get());
        if (!rows) {
            m.fault = "no monkey in sight";
            break;
        }
        // A 50-px box turned by 45 degrees is about 71 px high, so more than 80 rows means red
        // that is not part of one whole monkey.
        if (rows->second - rows->first > 80)
            m.fault = "red from row " + std::to_string(rows->first) + " to " + std::to_string(rows->second);
        const double centre = (rows->first + rows->second) / 2.0;
        highest = std::min(highest, centre);
        lowest = std::max(lowest, centre);
        if (!m.fault)
            m.fault = pipes_fault(m.last.get(), ratio, &m.pipes_checked);
        // The monkey falls over the strip at the end.
        if (!m.fault && rows->second < 440)
            m.fault = strip_fault(m.last.get(), ratio);
        // Rows grow downwards, so this is the monkey sinking below 250. The 300 ms give one flap
        // time to show before another is sent.
        if (centre > 250 && Clock::now() - last_press > std::chrono::milliseconds(300)) {
            flap();
            last_press = Clock::now();
        }
    }
    if (m.fault)
        *m.fault += " in frame " + std::to_string(m.frames);
    // Before any monkey was seen the two extremes are still crossed over, and the maximum turns
    // that into 0.
    m.monkey_range = std::max(0.0, lowest - highest);
    return m;
}

// ---- the program ------------------------------------------------------------

GameApp::GameApp(const Xvfb& x) : m_x(x)
{
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/skl-e2e-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a private home");
    m_home = pattern;
    std::filesystem::create_directories(m_home / "Documents");
    std::filesystem::create_directories(m_home / ".config");
    std::filesystem::create_directories(m_home / "bin");
    write_file(m_home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    // launch() puts this directory first in PATH, so the script is found before any installed
    // opener. It appends the argument count, each argument on its own line and an end mark; the
    // chmod is needed because a newly written file is not executable.
    const std::filesystem::path opener = m_home / "bin" / "xdg-open";
    // One printf, so one write: a record is never seen half done.
    write_file(opener,
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" --end-- >> '" + (m_home / "opened.log").string() + "'\n");
    ::chmod(opener.c_str(), 0755);
}

GameApp::~GameApp()
{
    m_process.reset(); // stops the game by its pid if it still runs
    // With an error code the removal reports trouble there instead of throwing, which in a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
}

// An empty result means the file could not be opened; a file that exists but holds nothing gives
// an empty string.
std::optional<std::string> GameApp::scores() const
{
    std::ifstream in(scores_path(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void GameApp::write_scores(const std::string& bytes) const { write_file(scores_path(), bytes); }

// A log not yet written reads as an empty string, the state before the opener's first call.
std::string GameApp::opener_log() const
{
    std::ifstream in(m_home / "opened.log", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Returns the one shared list, so a change to it holds for later launches in this test process
// too. It must keep at least one entry, the program itself.
std::vector<std::string>& game_command()
{
    static std::vector<std::string> command { SKL_BINARY };
    return command;
}

bool GameApp::start(double scale, const std::map<std::string, std::string>& env, std::string* why)
{
    launch(scale, env);
    std::string seen;
    // Passing 0 excludes no window, as none is known yet. The menu's id is kept for the later
    // steps and is 0 if it did not appear.
    m_menu = wait_for_other(0, shows_menu, "start-up", why ? why : &seen);
    return m_menu != 0;
}

void GameApp::launch(double scale, const std::map<std::string, std::string>& env)
{
    m_scale = scale;
    const char* path = std::getenv("PATH");
    std::map<std::string, std::string> all {
        { "HOME", m_home.string() },
        { "XDG_CONFIG_HOME", (m_home / ".config").string() },
        { "PATH", (m_home / "bin").string() + ":" + (path ? path : "/usr/bin:/bin") },
        { "SDL_VIDEODRIVER", "x11" },
    };
    // Applied last, so a test can override each of the defaults above, PATH and HOME included.
    for (const auto& [name, value] : env)
        all[name] = value;
    if (m_capture_stderr) {
        // exec keeps the pid: the process is the program's.
        std::vector<std::string> command { "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>\"$1\"" };
        command.push_back(game_command().front());
        command.push_back((m_home / "stderr.log").string());
        command.insert(command.end(), game_command().begin() + 1, game_command().end());
        m_process.emplace(m_x.spawn(command, all));
    } else {
        m_process.emplace(m_x.spawn(game_command(), all));
    }
}

std::string GameApp::stderr_text() const
{
    std::ifstream in(m_home / "stderr.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<XWindow> GameApp::mapped() const
{
    std::vector<XWindow> shown;
    for (XWindow w : m_x.find_windows("Skitterlark"))
        if (m_x.viewable(w))
            shown.push_back(w);
    return shown;
}

// Whatever the scale, the result is in logical pixels, so the same probes fit: at 1.5 an image 576
// wide becomes 384. A missing screenshot is passed on as it is.
Image GameApp::shot(XWindow w) const
{
    Image device = m_x.screenshot(w);
    if (m_scale == 1 || !device)
        return device;
    const int dw = cairo_image_surface_get_width(device.get());
    const int dh = cairo_image_surface_get_height(device.get());
    return Image(skl::test::scaled(device.get(), 1 / m_scale, int(std::lround(dw / m_scale)), int(std::lround(dh / m_scale)))
            .release());
}

::testing::AssertionResult GameApp::shot_after_a_tick(XWindow w, Image* out) const
{
    // The first shot is only a reference. Waiting until the rows from kStripFirst down differ from
    // it proves that a tick came after this call; on failure *out is left alone.
    Image first = shot(w);
    Image next;
    const bool ticked = wait_until([&] {
        next = shot(w);
        return difference_outside_rows(next.get(), first.get(), 0, kStripFirst).has_value();
    });
    if (!ticked)
        return ::testing::AssertionFailure() << "the ground strip never moved: no tick came; last shot "
                                             << save(next.get(), "no-tick");
    *out = std::move(next);
    return ::testing::AssertionSuccess();
}

void GameApp::click(XWindow w, Point at, int button) const
{
    // The half pixel aims at the middle of the logical pixel: x 26 at scale 2 lands 53 device
    // pixels in. The rectangle is read anew for each click, so a window that has moved is still
    // hit.
    const ScreenRect r = m_x.client_rect(w);
    m_x.click(r.x + int((at.x + 0.5) * m_scale), r.y + int((at.y + 0.5) * m_scale), button);
}

void GameApp::tap_key(XWindow w, const std::string& keysym) const
{
    // Focus goes first, because the key events name no window themselves.
    m_x.focus(w);
    m_x.key(keysym, true);
    m_x.key(keysym, false);
}

void GameApp::park_pointer() const { m_x.move_pointer(1270, 1010); }

bool GameApp::wait_for(XWindow w, const std::function<bool(cairo_surface_t*)>& shows, const std::string& label,
    std::string* why, std::chrono::milliseconds timeout) const
{
    Image last;
    std::vector<XWindow> shown;
    const bool ok = wait_until([&] {
        shown = mapped();
        // The window has to be the only one shown; a second one still open keeps the wait going
        // even if w already looks right.
        if (shown != std::vector<XWindow> { w })
            return false;
        last = shot(w);
        return shows(last.get());
    }, timeout);
    if (!ok && why) {
        *why = label + ": " + std::to_string(shown.size()) + " window(s) shown";
        // The screenshot may be older than the window count, as polls that found the wrong windows
        // took none.
        if (last)
            *why += "; last screenshot " + save(last.get(), label);
    }
    return ok;
}

// Waits for exactly one window, other than the excluded one, that shows the wanted screen. Returns
// its id, or 0 on timeout, when *why is filled in if given.
XWindow GameApp::wait_for_other(XWindow except, const std::function<bool(cairo_surface_t*)>& shows,
    const std::string& label, std::string* why, std::chrono::milliseconds timeout) const
{
    Image last;
    std::vector<XWindow> shown;
    XWindow found = 0;
    wait_until([&] {
        shown = mapped();
        // The size is tested first, so front() is not called on an empty list.
        if (shown.size() != 1 || shown.front() == except)
            return false;
        last = shot(shown.front());
        if (!shows(last.get()))
            return false;
        found = shown.front();
        return true;
    }, timeout);
    if (!found && why) {
        *why = label + ": " + std::to_string(shown.size()) + " window(s) shown";
        if (last)
            *why += "; last screenshot " + save(last.get(), label);
    }
    return found;
}

// The running test's name goes in front, which keeps equal labels of different tests apart; within
// one test the same label overwrites the earlier picture.
std::string GameApp::save(cairo_surface_t* image, const std::string& label) const
{
    std::string name = label;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name() + "-" + label;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == ' '; }, '_');
    const std::filesystem::path path = output_dir() / (name + ".png");
    cairo_surface_write_to_png(image, path.c_str());
    return path.string();
}

// ---- flying -----------------------------------------------------------------

namespace {

// The centre line under which the monkey gets a flap. A flap lifts it by 75
// and it then sinks ever faster, so it swings from about 75 above the line
// to a little below it; the line sits so that the swing fits the opening.
double flap_line(const Gap& gap)
{
    // It touches the top pipe with its centre at top_end + 13 or higher, the
    // bottom pipe at bottom_end - 13 or lower.
    const double middle = (gap.top_end + gap.bottom_end) / 2.0;
    // The second value wins in narrow openings. For { 150, 270 } the middle gives 235 but the
    // limit 227; for { 100, 260 } the middle gives 205, below the limit of 217.
    return std::min(middle + 25, double(gap.bottom_end) - 13 - 30);
}

// Reads each screenshot of a game in play and presses when the monkey needs it.
class Pilot {
public:
    // The app and the plan are held by reference, so both must outlive the pilot.
    Pilot(const GameApp& app, XWindow game, const FlightPlan& plan) : m_app(app), m_game(game), m_plan(plan) { }

    // One screenshot: false once the flight is over.
    bool step()
    {
        Image image = m_app.shot(m_game);
        Frame frame;
        frame.over = shows_game_over(image.get());
        frame.monkey = monkey_y(image.get());
        frame.pipes = pipe_edges(image.get());
        // Recorded before any decision, so the frame that ends the flight is part of the result.
        m_flight.frames.push_back(frame);
        if (frame.over) {
            m_flight.over = true;
            return false;
        }
        // Passes and flaps are updated before done() is asked, so it can stop the flight on the
        // very frame that scored.
        count_passes(frame);
        note_rise(frame);
        if (m_plan.done && m_plan.done(m_flight))
            return false;
        // The line is set from this frame before it is compared, so a new pipe pair counts at
        // once. While a press awaits its rise no other is sent, which keeps each rise tied to one
        // press.
        aim(image.get(), frame);
        if (!m_awaiting_rise && frame.monkey && *frame.monkey >= m_line && m_plan.press_at)
            press(image.get(), frame);
        return true;
    }

    // Moves the result out, so step() must not be called afterwards.
    Flight take() { return std::move(m_flight); }

private:
    // The top pipe scores once its X is 51 or less: its body's edge at 59.
    void count_passes(const Frame& frame)
    {
        std::optional<int> scoring;
        for (int e : frame.pipes)
            if (e <= 59 && (!scoring || e < *scoring))
                scoring = e;
        // Pipes move left, so the edge of one already counted only gets smaller; a larger one, or
        // one after none, is the next pipe. Edges 58, 40, 12, none, 57 make two passes.
        if (scoring && (!m_counted || *scoring > *m_counted))
            ++m_flight.passed;
        m_counted = scoring;
    }

    // Falling never lifts the monkey; only a flap does.
    void note_rise(const Frame& frame)
    {
        // A rise of more than 20 px from where the press was made confirms the flap. The list has
        // a last entry here, since waiting starts only after a press was added.
        if (m_awaiting_rise && frame.monkey && *frame.monkey < m_rise_from - 20) {
            ++m_flight.flaps_seen;
            m_flight.presses.back().rose = true;
            m_awaiting_rise = false;
        }
        if (m_awaiting_rise && Clock::now() - m_pressed_at > 300ms)
            m_awaiting_rise = false; // lost, or absorbed near the top
    }

    // At the opening of the first pair the monkey has not yet cleared.
    void aim(cairo_surface_t* image, const Frame& frame)
    {
        // Takes the leftmost pipe from 27 on: at 26 its 73-px body ends at x 98, about where the
        // monkey's box begins. If the opening cannot be read, the old line stays.
        std::optional<int> ahead;
        for (int e : frame.pipes)
            if (e >= 27 && (!ahead || e < *ahead))
                ahead = e;
        if (ahead)
            if (auto gap = pipe_gap(image, *ahead))
                m_line = flap_line(*gap);
    }

    void press(cairo_surface_t* image, const Frame& frame)
    {
        // The plan may decline by returning nothing; the next frame then asks again. The caller
        // has made sure that press_at is set and the monkey was seen.
        const std::optional<Point> at = m_plan.press_at(frame);
        if (!at)
            return;
        // Judged from the screenshot that led to the press; the pipes move on a little before the
        // click arrives.
        const bool on_pipe = pipe(rgb(image, at->x, at->y));
        m_app.click(m_game, *at);
        m_flight.presses.push_back({ *at, on_pipe, false });
        m_awaiting_rise = true;
        m_rise_from = *frame.monkey;
        m_pressed_at = Clock::now();
    }

    const GameApp& m_app;
    XWindow m_game;
    const FlightPlan& m_plan;
    Flight m_flight;
    double m_line = 230; // the middle of the sky, until a pipe is in sight
    bool m_awaiting_rise = false;
    double m_rise_from = 0;
    Clock::time_point m_pressed_at;
    std::optional<int> m_counted; // edge of the pipe that scored last, as it moves
};

}

Flight fly(const GameApp& app, XWindow game, const FlightPlan& plan)
{
    const auto deadline = Clock::now() + plan.timeout;
    Pilot pilot(app, game, plan);
    // Running out of time is no error: the flight so far is returned with its over flag still
    // unset.
    while (Clock::now() < deadline && pilot.step())
        std::this_thread::sleep_for(2ms);
    return pilot.take();
}

// ---- the fixture ------------------------------------------------------------

void GameTest::SetUp()
{
    // A failed assertion leaves SetUp here, so no app is made without a server to connect to.
    ASSERT_TRUE(server_started()) << server_error();
    renew();
}

void GameTest::renew()
{
    // The old app goes first. Built before that, the new one would share the server with the old
    // program, whose windows mapped() finds by title alike.
    m_app.reset();
    m_app = std::make_unique<GameApp>(x());
    // Whatever a previous case left under the pointer, nothing hovers now.
    m_app->park_pointer();
}

void GameTest::TearDown() { m_app.reset(); }

namespace {

::testing::AssertionResult failed(const std::string& why) { return ::testing::AssertionFailure() << why; }

}

::testing::AssertionResult GameTest::start(double scale, const std::map<std::string, std::string>& env)
{
    std::string why;
    if (!m_app->start(scale, env, &why))
        return failed("the menu never came up alone: " + std::string(m_app->process().running() ? "running" : "ended")
            + "; " + why);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameTest::open(Point button, XWindow* game)
{
    // The wait succeeds only when the new window is the sole one shown, so this also checks that
    // the menu has gone from view.
    m_app->click(menu(), button);
    std::string why;
    *game = m_app->wait_for_other(menu(), shows_get_ready, "get-ready", &why);
    if (!*game)
        return failed(why);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameTest::begin_play(XWindow game)
{
    m_app->click(game, kOverlay);
    std::string why;
    if (!m_app->wait_for(game, shows_play, "play", &why))
        return failed(why);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameTest::game_over(XWindow game)
{
    std::string why;
    if (!m_app->wait_for(game, shows_game_over, "game-over", &why))
        return failed(why);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameTest::back_at_menu()
{
    std::string why;
    if (!m_app->wait_for(menu(), shows_menu, "menu", &why))
        return failed(why);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameTest::play_a_lost_game(XWindow game, Image* panel)
{
    // The click that starts play is the last input, so the monkey is left to fall and the game
    // ends by itself.
    if (auto r = begin_play(game); !r)
        return r;
    if (auto r = game_over(game); !r)
        return r;
    *panel = m_app->shot(game);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameTest::play_a_scoring_game(XWindow game, const PanelNumber& zero, Image* panel)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (auto r = begin_play(game); !r)
            return r;
        // Pressing stops at the first counted pass, or the flight has already ended; either way
        // the game then runs out and the panel can be read.
        fly(*m_app, game, free_spot_plan([](const Flight& f) { return f.passed >= 1; }));
        if (auto r = game_over(game); !r)
            return r;
        *panel = m_app->shot(game);
        // The pass count is only an estimate from pipe edges. The panel decides, by differing from
        // the given picture of a zero.
        if (panel_score(panel->get()) != zero)
            return ::testing::AssertionSuccess();
        m_app->save(panel->get(), "no-point-" + std::to_string(attempt));
        m_app->click(game, kReplay);
        std::string why;
        if (!m_app->wait_for(game, shows_get_ready, "replay", &why))
            return failed(why);
    }
    return failed("three games without a point");
}

::testing::AssertionResult GameTest::quit()
{
    x().request_close(menu());
    // No exit code means the wait ran out with the program still alive, which is reported apart
    // from a wrong code.
    const std::optional<int> code = m_app->process().wait_exit();
    if (!code)
        return failed("still running after the menu's close request");
    if (*code != 0)
        return failed("exit code " + std::to_string(*code));
    return ::testing::AssertionSuccess();
}

// The press position ignores the frame, so each press goes to kFreeSpot; when to stop is left to
// done, and the timeout keeps the plan's default.
FlightPlan GameTest::free_spot_plan(std::function<bool(const Flight&)> done)
{
    FlightPlan plan;
    plan.press_at = [](const Frame&) { return std::optional<Point>(kFreeSpot); };
    plan.done = std::move(done);
    return plan;
}

}

