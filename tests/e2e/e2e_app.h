// The real game binary on a private X server: a private home for it (its
// own documents folder and a stand-in web opener), its windows told apart by
// map state and pixels, and a pilot that flies the monkey from screenshots.
#pragma once

#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// Every screen of the program has this client area at start.
constexpr int kClientWidth = 384;
constexpr int kClientHeight = 567;

struct Point {
    int x = 0;
    int y = 0;
};

// ---- what a client-area screenshot shows -----------------------------------

// The menu: its three button faces where they belong and the title's
// firebrick letters with their gold halo above the monkey.
bool shows_menu(cairo_surface_t*);
// The get-ready overlay's orange-red "TAP" badge.
bool shows_get_ready(cairo_surface_t*);
// The game-over panel's burlywood score card.
bool shows_game_over(cairo_surface_t*);
// A game screen in play: the monkey, no overlay, no score card.
bool shows_play(cairo_surface_t*);

// The top row of the title's letters on the menu; nullopt when none show.
std::optional<int> title_top(cairo_surface_t*);
// The monkey's centre row (the mean row of its red pixels in its column,
// from `first_row` down); nullopt when it is not in sight.
std::optional<double> monkey_y(cairo_surface_t*, int first_row = 0);
// The left edges of the pipe bodies crossing row 10, from left to right;
// a pipe cut off by the client's left edge is left out.
std::vector<int> pipe_edges(cairo_surface_t*);

// Where the opening of the pipe pair whose body starts at `edge` lies: the
// lower end of the top pipe and the upper end of the bottom one.
struct Gap {
    int top_end = 0;
    int bottom_end = 0;
};
std::optional<Gap> pipe_gap(cairo_surface_t*, int edge);

// A score on the game-over panel, as the pixels of its digits (the text
// without the card's fill), so that two scores can be compared.
struct PanelNumber {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // row by row, the card's fill as 0
    bool operator==(const PanelNumber&) const = default;
};
void PrintTo(const PanelNumber&, std::ostream*);
PanelNumber panel_score(cairo_surface_t*);
PanelNumber panel_best(cairo_surface_t*);

// The ground strip (y 448 to 472, its picture reaching a pixel beyond),
// which changes on every tick.
constexpr int kStripFirst = 446;
constexpr int kStripLast = 474;

// The first difference between two client-area images outside rows
// [first, last); nullopt when there is none.
std::optional<std::string> difference_outside_rows(cairo_surface_t* actual, cairo_surface_t* expected, int first,
    int last);

// ---- frames in motion ---------------------------------------------------------

// The RGB of a pixel, as 0xRRGGBB.
uint32_t rgb_at(cairo_surface_t* image, int x, int y);
// What is wrong with the top pipes crossing the top of a frame in device
// px at `ratio`, if anything: each pipe in full view has a straight left
// edge and a whole outline on both sides down to its cap. Adds the
// pipes it looked at to `checked`.
std::optional<std::string> pipes_fault(cairo_surface_t* device, double ratio, int* checked);
// The first and last rows above the strip with the monkey's red in a
// logical frame; nullopt when none. A whole monkey spans at most its turned
// box; a fragment left in the sky makes the span longer.
std::optional<std::pair<int, int>> monkey_rows(cairo_surface_t* logical);
// What is wrong with the grass strip's stripes in a device-px frame: its
// dark bands begin every 58.36 logical px along its middle row, and a patch
// of the other phase puts one 29 px off.
std::optional<std::string> strip_fault(cairo_surface_t* device, double ratio);

// A game in play watched frame by frame (device px at `ratio`, from
// `device_shot`) until 60 frames and 10 pipes were seen, the game ended or
// 30 s passed; `flap` is called whenever the monkey sinks below the middle.
// Stops at the first fault the checks above find.
struct Motion {
    int frames = 0;
    int pipes_checked = 0;
    double monkey_range = 0; // logical rows between its highest and lowest
    std::optional<std::string> fault;
    Image last;
};
Motion watch_play(const std::function<Image()>& device_shot, double ratio, const std::function<void()>& flap);

// ---- the program ------------------------------------------------------------

// What starts the game: the binary this build made, unless a test puts
// another command here (the Windows program under wine).
std::vector<std::string>& game_command();

class GameApp {
public:
    // A private home under /tmp with Documents, the user-dirs file naming it
    // and bin/xdg-open, which appends "$#", each argument and "--end--" to
    // opened.log, one line each.
    explicit GameApp(const Xvfb&);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    const std::filesystem::path& home() const { return m_home; }
    std::filesystem::path scores_path() const { return m_home / "Documents" / "Scores.dat"; }
    // The score file's bytes; nullopt when there is none.
    std::optional<std::string> scores() const;
    void write_scores(const std::string& bytes) const;
    // What the stand-in opener recorded so far.
    std::string opener_log() const;

    // Starts the binary with HOME, XDG_CONFIG_HOME and PATH pointing into
    // the private home and `env` added, and waits until the menu is up;
    // false otherwise. `scale`: the device pixels per logical pixel that the
    // desktop's settings ask for; screenshots and clicks go through it.
    // `why` says what was seen when the menu did not come up.
    bool start(double scale = 1, const std::map<std::string, std::string>& env = {}, std::string* why = nullptr);
    // Starts it so, without waiting for anything.
    void launch(double scale = 1, const std::map<std::string, std::string>& env = {});
    ChildProcess& process() { return *m_process; }
    // From the next start on, what the program writes to stderr goes to a
    // file in the private home as well as it can be read back.
    void capture_stderr() { m_capture_stderr = true; }
    // What the program wrote to stderr so far (captured only).
    std::string stderr_text() const;

    XWindow menu() const { return m_menu; }
    // The program's windows that the server shows now.
    std::vector<XWindow> mapped() const;

    // The client area in logical pixels: on a scaled desktop the device
    // pixels smoothly scaled down.
    Image shot(XWindow w) const;
    // The client area as the screen shows it, in device pixels.
    Image device_shot(XWindow w) const { return m_x.screenshot(w); }
    double scale() const { return m_scale; }
    // A screenshot taken once the ground strip has changed: after a tick.
    // Fails when no tick comes before the deadline.
    ::testing::AssertionResult shot_after_a_tick(XWindow w, Image* out) const;
    // A real press and release at logical client coordinates of `w` (the
    // middle of that logical pixel on a scaled desktop).
    void click(XWindow w, Point at, int button = 1) const;
    // A real key press and release (an XStringToKeysym name) for `w`, which
    // is given the keyboard focus first.
    void tap_key(XWindow w, const std::string& keysym) const;
    // The pointer out of every window, so that no hover look lingers.
    void park_pointer() const;

    // Waits until `w` is the only window shown and its pixels satisfy
    // `shows`. On the deadline the last screenshot is saved as
    // "<label>.png" in the output folder and its path put in `why`.
    bool wait_for(XWindow w, const std::function<bool(cairo_surface_t*)>& shows, const std::string& label,
        std::string* why, std::chrono::milliseconds timeout = kDeadline) const;
    // The same for a window not known yet: the single shown one that is not
    // `except`. Returns it, 0 on the deadline.
    XWindow wait_for_other(XWindow except, const std::function<bool(cairo_surface_t*)>& shows,
        const std::string& label, std::string* why, std::chrono::milliseconds timeout = kDeadline) const;

    // Saves a screenshot under the test output folder; returns the path.
    std::string save(cairo_surface_t*, const std::string& label) const;

private:
    const Xvfb& m_x;
    std::filesystem::path m_home;
    std::optional<ChildProcess> m_process;
    XWindow m_menu = 0;
    double m_scale = 1;
    bool m_capture_stderr = false;
};


// ---- flying -----------------------------------------------------------------

// One screenshot of a game in play, read.
struct Frame {
    std::optional<double> monkey;
    std::vector<int> pipes;
    bool over = false;
};

struct Press {
    Point at;
    // The pixel under the pointer was a pipe's.
    bool on_pipe = false;
    // The monkey was seen to rise after it (only a flap lifts it).
    bool rose = false;
};

struct Flight {
    std::vector<Frame> frames;
    std::vector<Press> presses;
    // Pipe pairs whose top pipe passed the scoring line while the game went on.
    int passed = 0;
    // Presses after which the monkey rose.
    int flaps_seen = 0;
    bool over = false;
};

struct FlightPlan {
    // Where to press for a flap, given the frame; nullopt: hold off.
    std::function<std::optional<Point>(const Frame&)> press_at;
    // Stop flying (and pressing) once this holds.
    std::function<bool(const Flight&)> done;
    std::chrono::milliseconds timeout = kDeadline;
};

// Keeps the monkey in the opening of the next pipe pair by pressing
// whenever it sinks below a line fitted to that opening, until the plan is
// done or the game is over.
Flight fly(const GameApp&, XWindow game, const FlightPlan&);

// ---- the fixture ------------------------------------------------------------

// One private X server for the suite and one private home per test.
class GameTest : public XvfbSuite {
protected:
    // Menu buttons, overlay and panel buttons, in client coordinates.
    static constexpr Point kPlay3d { 192, 362 };
    static constexpr Point kPlay2d { 192, 416 };
    static constexpr Point kSite { 192, 525 };
    static constexpr Point kOverlay { 300, 220 };
    static constexpr Point kOkay { 100, 516 };
    static constexpr Point kReplay { 293, 516 };
    // In play: over no control, and outside the panel's buttons should the
    // game end before the press lands.
    static constexpr Point kFreeSpot { 20, 460 };

    void SetUp() override;
    void TearDown() override;
    // A new private home (and no program) for one more case in a test.
    void renew();

    GameApp& app() { return *m_app; }
    XWindow menu() const { return m_app->menu(); }

    // Starts the game and waits for its menu (see GameApp::start).
    ::testing::AssertionResult start(double scale = 1, const std::map<std::string, std::string>& env = {});
    // Presses a play button and waits for a game screen other than the menu
    // showing its get-ready overlay; `game` gets its window.
    ::testing::AssertionResult open(Point button, XWindow* game);
    // Clicks the overlay and waits until the game is in play.
    ::testing::AssertionResult begin_play(XWindow game);
    ::testing::AssertionResult game_over(XWindow game);
    // Waits until the menu is the only window shown and shows the menu.
    ::testing::AssertionResult back_at_menu();
    // The panel after a game left to fall: returns its screenshot.
    ::testing::AssertionResult play_a_lost_game(XWindow game, Image* panel);
    // Flies until a pair is passed, then lets the monkey fall; tries up to
    // three games (with "Replay") until the panel's score differs from
    // `zero`. Returns the panel's screenshot.
    ::testing::AssertionResult play_a_scoring_game(XWindow game, const PanelNumber& zero, Image* panel);
    // Closes the menu and expects the process to end with code 0.
    ::testing::AssertionResult quit();

    // Presses at kFreeSpot whenever the monkey needs a flap.
    static FlightPlan free_spot_plan(std::function<bool(const Flight&)> done);

private:
    std::unique_ptr<GameApp> m_app;
};

}

