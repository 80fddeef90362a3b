// What the screen tests share: each game screen with its Play button and the
// parent of its pipes, the screens registered as the program registers them,
// where to click a control, a probe that counts pipes, the draws the tests
// deal, and a folder of each test's own for the score files.
#pragma once

#include "app/uMenu.h"
#include "game/random.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/app/application.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>

namespace screens {

template<class Screen>
struct ScreenTraits;

template<>
struct ScreenTraits<TGameForm> {
    static TGameForm& get() { return *GameForm; }
    static ui::Button& play_button() { return *MenuForm->Play2dBTN; }
    static ui::Object& pipe_parent() { return *GameForm; }
};

template<>
struct ScreenTraits<TGameForm3D> {
    static TGameForm3D& get() { return *GameForm3D; }
    static ui::Button& play_button() { return *MenuForm->PlayBTN; }
    static ui::Object& pipe_parent() { return *GameForm3D->Layer3D; }
};

inline void register_screens(ui::Application& app)
{
    app.register_form(MenuForm);
    app.register_form(GameForm);
    app.register_form(GameForm3D);
}

// The centre of a control in its window's client coordinates; the 3D
// screen's layer lies on the client pixel for pixel.
inline ui::PointF centre(const ui::Control& c)
{
    ui::PointF p { c.x() + c.width() / 2, c.y() + c.height() / 2 };
    for (const ui::Control* a = c.parent_control(); a && !dynamic_cast<const ui::Form*>(a) && !dynamic_cast<const ui::Layer3D*>(a); a = a->parent_control())
        p = { p.x + a->x(), p.y + a->y() };
    return p;
}

// One screen's tally of the pipes its probe saw made and freed.
struct PipeBooks {
    int made = 0;
    int freed = 0;
    int live() const { return made - freed; }
};

// Put under the pipe template, it is copied into every pipe, so its copies
// are born and die with the pipes. The books must outlive every pipe.
class PipeProbe final : public ui::Object {
public:
    PipeProbe(ui::Object* owner, PipeBooks& books, bool copy = false)
        : ui::Object(owner)
        , m_books(books)
        , m_copy(copy)
    {
    }
    ~PipeProbe() override
    {
        if (m_copy)
            ++m_books.freed;
    }

    // Hangs a probe under `screen`'s pipe template.
    template<class Screen>
    static void install(Screen& screen, PipeBooks& books)
    {
        auto* probe = new PipeProbe(screen.BigPipe, books);
        probe->set_parent(screen.BigPipe);
    }

protected:
    ui::Object* clone_self(ui::Object* owner) const override
    {
        ++m_books.made;
        return new PipeProbe(owner, m_books, true);
    }

private:
    PipeBooks& m_books;
    bool m_copy;
};

// Hands out the values it was given, then `otherwise` for good, and counts
// every draw.
class ScriptedRandom final : public game::RandomSource {
public:
    explicit ScriptedRandom(double otherwise = 0.25) : m_otherwise(otherwise) { }
    void set(std::initializer_list<double> values) { m_values.assign(values); }
    double Random() override
    {
        ++draws;
        if (m_values.empty())
            return m_otherwise;
        const double v = m_values.front();
        m_values.pop_front();
        return v;
    }
    int draws = 0;

private:
    std::deque<double> m_values;
    double m_otherwise;
};

// A long deal that is the same on every run.
class SeededRandom final : public game::RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : m_engine(seed) { }
    double Random() override { return std::uniform_real_distribution<double>(0, 1)(m_engine); }

private:
    std::mt19937_64 m_engine;
};

// Deals from `source` while it lives, then gives back the source before it.
class DealFrom {
public:
    explicit DealFrom(game::RandomSource& source) : m_previous(game::SetRandomSource(&source)) { }
    ~DealFrom() { game::SetRandomSource(m_previous); }
    DealFrom(const DealFrom&) = delete;
    DealFrom& operator=(const DealFrom&) = delete;

private:
    game::RandomSource* m_previous;
};

// An empty folder for the running test's score files, removed after it.
class ScoreFolder {
public:
    explicit ScoreFolder(const std::string& tag)
        : m_path(std::filesystem::temp_directory_path()
              / ("skl-" + tag + "-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScoreFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScoreFolder(const ScoreFolder&) = delete;
    ScoreFolder& operator=(const ScoreFolder&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }

    // Points both game screens at one file here; returns its path.
    std::string point_screens_at(const std::string& name = "Scores.dat") const
    {
        const std::string path = file(name);
        GameForm->SetScoreFile(path);
        GameForm3D->SetScoreFile(path);
        return path;
    }

private:
    std::filesystem::path m_path;
};

}
