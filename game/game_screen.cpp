#include "game/game_screen.h"

#include "game/pictures.h"

#include "content/content.h"
#include "game/random.h"
#include "game/sounds.h"
#include "storage/best_score.h"
#include "ui/app/application.h"
#include "ui/app/layout_loader.h"

#include <cmath>
#include <optional>

namespace {

// The collision test wraps like the 32-bit integers it is defined on,
// without the undefined behaviour of signed overflow.
int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t twice32(int32_t a) { return add32(a, a); }

// The 2D tick makes its changes inside one update bracket of the window, so
// re-alignment runs once at the end; the bracket closes even if a step throws.
class UpdateBracket {
public:
    explicit UpdateBracket(ui::Form& form) : m_form(form) { m_form.begin_update(); }
    ~UpdateBracket() { m_form.end_update(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;
private:
    ui::Form& m_form;
};

}

// ---- window handlers ----

template<class Base>
void TGameScreen<Base>::ScreenCreate()
{
    EnemyList.clear();
    IniFileName = storage::ScoreFilePath();
}

template<class Base>
void TGameScreen<Base>::ScreenDestroy()
{
    // The pipes are owned by the screen and go with it; only the references go here.
    EnemyList.clear();
}

template<class Base>
void TGameScreen<Base>::ScreenShow()
{
    // The sound device opens with the first game screen, not at start-up.
    // So do game controllers: looking for them costs the idle menu nothing.
    if (ui::Application* app = this->application()) {
        app->sounds().open(game::embedded_sounds());
        app->platform().start_gamepads();
    }
    if (JustOnce)
        return;
    if (const auto best = storage::ReadBestScore(IniFileName)) {
        BestScore = *best;
        BestScoreLBL->set_text(std::to_string(BestScore));
    }
    JustOnce = true;
}

template<class Base>
void TGameScreen<Base>::ScreenHide()
{
    GameLoop->set_enabled(false);
    ui::Application* app = this->application();
    ui::Form* menu = app ? app->main_form() : nullptr;
    if (menu && menu != this)
        menu->show();
}

template<class Base>
void TGameScreen<Base>::ScreenMouseDown()
{
    if (!GameLoopActive)
        return;
    // A flap never lifts the monkey above the top of the client area.
    const float y = BirdSprite->y();
    BirdSprite->set_y(y >= 75 ? y - 75 : 0);
    BirdSprite->set_rotation_angle(0);
    PlaySound(game::kFlapSound);
}

template<class Base>
void TGameScreen<Base>::ScreenKeyDown(ui::Key key)
{
    using ui::Key;
    // Each key does what the mouse or the window's close control does.
    auto click = [](ui::Control* c) { ui::call_handler(c->on_click, c); };
    if (IsGameOver) {
        if (key == Key::Space || key == Key::Enter)
            click(ReplayBTN);
        else if (key == Key::Escape)
            click(OKBTN);
    } else if (key == Key::Escape) {
        this->close();
    } else if (GetReadyLayout->is_shown()) {
        if (key == Key::Space || key == Key::Enter || key == Key::Up)
            click(GetReadyLayout);
    } else if (key == Key::Space || key == Key::Enter || key == Key::Up) {
        ScreenMouseDown();
    }
}

template<class Base>
void TGameScreen<Base>::PlaySound(const char* name)
{
    if (ui::Application* app = this->application())
        app->sounds().play(name);
}

// ---- the life of a game ----

template<class Base>
void TGameScreen<Base>::GetReadyLayoutClick(ui::Object*)
{
    BG_HRatio = static_cast<int32_t>(std::trunc(GetScreenScale()));
    GetReadyLayout->set_visible(false);
    ScoreLBL->set_visible(true);
    GameLoopActive = true;
    PlaySound(game::kStartSound);
}

template<class Base>
void TGameScreen<Base>::ResetGame()
{
    IsGameOver = false;
    MonkeyAni = false;
    // A game abandoned by closing the window must not go on behind the overlay.
    GameLoopActive = false;
    GameOverLayout->set_visible(false);
    BirdSprite->set_x(96);
    BirdSprite->set_y(248);
    BirdSprite->set_rotation_angle(0);
    GetReadyLayout->set_visible(true);
    SetScore(0);
    while (!EnemyList.empty()) {
        if (ui::Control* pipe = EnemyList.back().Object)
            pipe->free();
        EnemyList.pop_back();
    }
    if (ui::Application* app = this->application())
        app->process_messages();
    GameLoop->set_enabled(true);
}

template<class Base>
void TGameScreen<Base>::SetScore(int32_t I)
{
    Score = I;
    ScoreLBL->set_text(std::to_string(I));
}

template<class Base>
void TGameScreen<Base>::GameOver()
{
    IsGameOver = true;
    GameLoopActive = false;
    GameOverLayout->bring_to_front();
    GameOverLayout->set_visible(true);
    ScoreLBL->set_visible(false);
    GOScoreLBL->set_text(std::to_string(Score));
    if (Score > BestScore) {
        BestScore = Score;
        BestScoreLBL->set_text(std::to_string(BestScore));
        storage::WriteBestScore(IniFileName, BestScore);
    }
}

template<class Base>
void TGameScreen<Base>::OKBTNClick(ui::Object*)
{
    if (!IsGameOver)
        return;
    GameOverLayout->set_visible(false);
    // Ends the modal showing; the window then hides and the hide handler runs.
    this->close();
    ui::Application* app = this->application();
    ui::Form* menu = app ? app->main_form() : nullptr;
    if (menu && menu != this)
        menu->show();
}

template<class Base>
void TGameScreen<Base>::ReplayBTNClick(ui::Object*)
{
    ResetGame();
}

template<class Base>
float TGameScreen<Base>::GetScreenScale()
{
    ui::Application* app = this->application();
    return app ? app->platform().screen_scale() : 1.0f;
}

template<class Base>
bool TGameScreen<Base>::CheckBoundryCollision(const ui::IntRect& R1, const ui::IntRect& R2, int32_t OffSetY, int32_t OffSetX)
{
    return sub32(R1.Bottom, twice32(OffSetY)) >= add32(R2.Top, OffSetY)
        && sub32(R2.Bottom, twice32(OffSetY)) >= add32(R1.Top, OffSetY)
        && sub32(R1.Right, twice32(OffSetX)) >= add32(R2.Left, OffSetX)
        && sub32(R2.Right, twice32(OffSetX)) >= add32(R1.Left, OffSetX);
}

// ---- the tick ----

template<class Base>
void TGameScreen<Base>::GameLoopTimer(ui::Object*)
{
    std::optional<UpdateBracket> bracket;
    if constexpr (!kIs3D)
        bracket.emplace(*this);

    if (GameLoopActive)
        PlayStep();

    // Layer order: pipes under the ground, the score and the strip.
    Ground->bring_to_front();
    ScoreLBL->bring_to_front();
    if (GroundAni) {
        GroundBar->set_bitmap(GroundB->bitmap());
        GroundAni = false;
    } else {
        GroundBar->set_bitmap(GroundA->bitmap());
        GroundAni = true;
    }
    GroundBar->bring_to_front();
    if (IsGameOver)
        GameOverLayout->bring_to_front();
}

template<class Base>
void TGameScreen<Base>::PlayStep()
{
    // Tested before anything moves: the game ends on the tick after the one
    // that took the monkey onto the ground.
    bool dead = BirdSprite->height() + BirdSprite->y() > Ground->y();
    bool hit_pipe = false;

    if (GameTick == 0)
        MakePipePair();
    if (GameTick > 45)
        GameTick = 0;
    else
        ++GameTick;

    const ui::IntRect R1 = BirdSprite->int_rect();
    // Newest first; removing the current entry leaves the ones still to visit in place.
    for (size_t i = EnemyList.size(); i-- > 0;) {
        ui::Control* pipe = EnemyList[i].Object;
        if (!pipe)
            continue;
        pipe->set_x(pipe->x() - 5);
        const ui::IntRect R2 = pipe->int_rect();
        if (CheckBoundryCollision(R1, R2, 4, 4)) {
            dead = true;
            hit_pipe = true;
        } else if (pipe->x() + pipe->width() / 2 < BirdSprite->x() && pipe->tag() == 1 && pipe->tag_float() == 0) {
            pipe->set_tag_float(1);
            SetScore(Score + 1);
            PlaySound(game::kPointSound);
        }
        if (-pipe->width() - 10 > pipe->x()) {
            pipe->free();
            EnemyList.erase(EnemyList.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    if (BirdSprite->rotation_angle() < 90)
        BirdSprite->set_rotation_angle(BirdSprite->rotation_angle() + 5);
    BirdSprite->set_y(BirdSprite->y() + BirdSprite->rotation_angle() / 5);

    if (!MonkeyAni) {
        BirdSprite->set_bitmap(FMonkeyB->bitmap());
        MonkeyAni = true;
    } else {
        BirdSprite->set_bitmap(FMonkeyA->bitmap());
        MonkeyAni = false;
    }

    if (dead) {
        // A pipe touched on the way down is what the player hears.
        PlaySound(hit_pipe ? game::kHitSound : game::kFallSound);
        GameOver();
    }
}

template<class Base>
void TGameScreen<Base>::MakePipePair()
{
    // The first draw sets the gap, the second moves the whole pair up or down.
    const int32_t g = (game::Random() < 0.5 ? 200 : 225) * BG_HRatio;
    const int32_t s = (game::Random() < 0.5 ? -125 : -25) * BG_HRatio;
    // Read now, so that a resized window changes where the next pair appears.
    const ui::SizeF outer = this->outer_size();

    ui::Control* top = MakePipe();
    top->set_x(top->width() + outer.width);
    top->set_y(static_cast<float>(s - g));
    top->set_tag(1);

    ui::Control* bottom = MakePipe();
    bottom->set_x(bottom->width() + outer.width);
    bottom->set_y(outer.height - bottom->height() + static_cast<float>(g + s));
    bottom->set_rotation_angle(180);
    bottom->set_tag(2);
}

template<class Base>
ui::Control* TGameScreen<Base>::MakePipe()
{
    // Owned by the screen, so a pipe still alive at the end goes with it.
    ui::Control* pipe = BigPipe->clone(this)->as_control();
    EnemyList.push_back({ std::string(), pipe });
    pipe->set_parent(&PipeParent());
    pipe->set_visible(true);
    return pipe;
}

template<class Base>
ui::Object& TGameScreen<Base>::PipeParent()
{
    if constexpr (kIs3D)
        return *this->layer();
    else
        return *this;
}

// ---- building ----

template<class Base>
void TGameScreen<Base>::BuildScreen(std::string_view file, std::vector<NamedHandler> window, std::string_view mouse_name, ui::MouseEvent mouse)
{
    ui::LayoutBindings bindings;
    bindings.notify = [this, window = std::move(window)](std::string_view name) -> ui::NotifyEvent {
        if (name == "GameLoopTimer")
            return [this](ui::Object* s) { GameLoopTimer(s); };
        if (name == "GetReadyLayoutClick")
            return [this](ui::Object* s) { GetReadyLayoutClick(s); };
        if (name == "OKBTNClick")
            return [this](ui::Object* s) { OKBTNClick(s); };
        if (name == "ReplayBTNClick")
            return [this](ui::Object* s) { ReplayBTNClick(s); };
        for (const NamedHandler& h : window)
            if (h.name == name)
                return h.handler;
        return {};
    };
    bindings.mouse = [mouse_name, mouse = std::move(mouse)](std::string_view name) -> ui::MouseEvent {
        return name == mouse_name ? mouse : ui::MouseEvent();
    };
    bindings.picture = game::embedded_pictures();
    ui::load_layout(*this, content::text(file), std::string(file), bindings);
    BindControls();
    this->on_key_down = [this](ui::Object*, ui::Key key, ui::KeyModifiers) { ScreenKeyDown(key); };
    // A controller's Start is Replay after a game, whatever has the focus.
    this->on_pad_down = [this](ui::Object*, ui::PadButton button) {
        if (button == ui::PadButton::Start && IsGameOver)
            ui::call_handler(ReplayBTN->on_click, ReplayBTN);
    };
}

template<class Base>
void TGameScreen<Base>::BindControls()
{
    ui::Form& f = *this;
    BirdSprite = &ui::require<ui::Image>(f, "BirdSprite");
    GameLoop = &ui::require<ui::Timer>(f, "GameLoop");
    ScoreLBL = &ui::require<ui::Label>(f, "ScoreLBL");
    Ground = &ui::require<ui::Rectangle>(f, "Ground");
    GroundB = &ui::require<ui::Image>(f, "GroundB");
    GroundA = &ui::require<ui::Image>(f, "GroundA");
    GetReadyLayout = &ui::require<ui::Layout>(f, "GetReadyLayout");
    FMonkeyA = &ui::require<ui::Image>(f, "FMonkeyA");
    FMonkeyB = &ui::require<ui::Image>(f, "FMonkeyB");
    BigPipe = &ui::require<ui::Layout>(f, "BigPipe");
    GroundBar = &ui::require<ui::Image>(f, "GroundBar");
    GameOverLayout = &ui::require<ui::Layout>(f, "GameOverLayout");
    GOScoreLBL = &ui::require<ui::Label>(f, "GOScoreLBL");
    BestScoreLBL = &ui::require<ui::Label>(f, "BestScoreLBL");
    OKBTN = &ui::require<ui::Button>(f, "OKBTN");
    ReplayBTN = &ui::require<ui::Button>(f, "ReplayBTN");
}

template class TGameScreen<ui::Form>;
template class TGameScreen<ui::Form3D>;
