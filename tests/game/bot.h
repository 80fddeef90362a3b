// What the long-play tests share: a seeded deal, a probe that counts the
// pipes a screen makes and frees, and a simple pilot that presses whenever
// the monkey sinks below the middle of the coming gap.
#pragma once

#include "app/uMenu.h"
#include "game/random.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/application.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace bot {

class SeededRandom final : public game::RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : m_engine(seed) { }
    double Random() override { return std::uniform_real_distribution<double>(0, 1)(m_engine); }
private:
    std::mt19937_64 m_engine;
};

struct PipeBooks {
    int made = 0;
    int freed = 0;
    int live() const { return made - freed; }
};

// Put under the pipe template, it is copied into every pipe, so its copies
// are born and die with the pipes.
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
    static ui::Object& pipe_parent() { return *GameForm3D->layer(); }
};

inline void register_screens(ui::Application& app)
{
    app.register_form(MenuForm);
    app.register_form(GameForm);
    app.register_form(GameForm3D);
}

// The centre of a control in its window's client coordinates.
inline ui::PointF centre(const ui::Control& c)
{
    ui::PointF p { c.x() + c.width() / 2, c.y() + c.height() / 2 };
    for (const ui::Control* a = c.parent_control(); a && !dynamic_cast<const ui::Form*>(a) && !dynamic_cast<const ui::Layer3D*>(a); a = a->parent_control())
        p = { p.x + a->x(), p.y + a->y() };
    return p;
}

// The middle of the gap of the nearest pair that can still touch the monkey.
template<class Screen>
float gap_middle(const Screen& s)
{
    float target = 250;
    float nearest = 1e9f;
    for (const TEnemyEntry& top : s.EnemyList) {
        const float x = top.Object->x();
        if (top.Object->tag() != 1 || x <= 14 || x >= nearest)
            continue;
        auto bottom = std::find_if(s.EnemyList.begin(), s.EnemyList.end(),
            [&](const TEnemyEntry& e) { return e.Object->tag() == 2 && e.Object->x() == x; });
        if (bottom == s.EnemyList.end())
            continue;
        nearest = x;
        target = (top.Object->y() + top.Object->height() + bottom->Object->y()) / 2;
    }
    return target;
}

// The pilot's whole rule.
template<class Screen>
bool wants_flap(const Screen& s)
{
    return s.BirdSprite->y() > gap_middle(s);
}

}
