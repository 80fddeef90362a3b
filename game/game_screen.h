// game/: what it may include is in README.md here.
//
// The game, once, for both game screens: TGameForm instantiates it on a plain
// window, TGameForm3D on a 3D window whose layer holds the scene. The two
// differ only where `kIs3D` is tested: the pipes' parent, the update bracket
// of the tick, and nothing else (both read their own window's outer size).
#pragma once

#include "ui/app/form.h"
#include "ui/tree/controls.h"
#include "ui/tree/geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// One entry of the pipe list: an empty text and the pipe it refers to.
struct TEnemyEntry {
    std::string Text;
    ui::Control* Object = nullptr;
};

// The live pipes in the order they were made. The list does not own them:
// whoever deletes an entry frees its pipe.
using TEnemyList = std::vector<TEnemyEntry>;

// A game screen's state as tests and benches read it: each field under its
// own name, live, and read-only, so that no check can change what it checks.
struct GameScreenView {
    const TEnemyList& EnemyList;
    const int32_t& GameTick;
    const int32_t& Score;
    const bool& GameLoopActive;
    const bool& IsGameOver;
    const bool& MonkeyAni;
    const bool& GroundAni;
    const std::string& IniFileName;
    const int32_t& BestScore;
    const bool& JustOnce;
    const int32_t& BG_HRatio;
};

template<class Base>
class TGameScreen : public Base {
public:
    static constexpr bool kIs3D = std::is_base_of_v<ui::Form3D, Base>;

    // ---- controls, bound by name once the layout is loaded ----
    ui::Image* BirdSprite = nullptr;
    ui::Timer* GameLoop = nullptr;
    ui::Label* ScoreLBL = nullptr;
    ui::Rectangle* Ground = nullptr;
    ui::Image* GroundB = nullptr;
    ui::Image* GroundA = nullptr;
    ui::Layout* GetReadyLayout = nullptr;
    ui::Image* FMonkeyA = nullptr;
    ui::Image* FMonkeyB = nullptr;
    ui::Layout* BigPipe = nullptr;
    ui::Image* GroundBar = nullptr;
    ui::Layout* GameOverLayout = nullptr;
    ui::Label* GOScoreLBL = nullptr;
    ui::Label* BestScoreLBL = nullptr;
    ui::Button* OKBTN = nullptr;
    ui::Button* ReplayBTN = nullptr;

    // ---- game state ----
    TEnemyList EnemyList;
    int32_t GameTick = 0;
    int32_t Score = 0;
    bool GameLoopActive = false;
    bool IsGameOver = false;
    bool MonkeyAni = false;
    bool GroundAni = false;
    std::string IniFileName;
    int32_t BestScore = 0;
    bool JustOnce = false;
    int32_t BG_HRatio = 0;

    // What tests and benches read: the state above, read-only.
    GameScreenView View() const
    {
        return { EnemyList, GameTick, Score, GameLoopActive, IsGameOver, MonkeyAni, GroundAni, IniFileName, BestScore, JustOnce, BG_HRatio };
    }
    // The two things tests set: the best-score file, so a run keeps off the
    // player's own, and the spawn counter, to pin a pair's turn.
    void SetScoreFile(std::string path) { IniFileName = std::move(path); }
    void SetGameTick(int32_t tick) { GameTick = tick; }

    // ---- operations ----
    void ResetGame();
    void SetScore(int32_t I);
    void GameOver();
    float GetScreenScale();
    static bool CheckBoundryCollision(const ui::IntRect& R1, const ui::IntRect& R2, int32_t OffSetY, int32_t OffSetX);

    // ---- handlers of the controls ----
    void GameLoopTimer(ui::Object* Sender);
    void GetReadyLayoutClick(ui::Object* Sender);
    void OKBTNClick(ui::Object* Sender);
    void ReplayBTNClick(ui::Object* Sender);

protected:
    // The window handlers' bodies; the screens expose them under their own
    // window's handler names.
    void ScreenCreate();
    void ScreenDestroy();
    void ScreenShow();
    void ScreenHide();
    void ScreenMouseDown();
    // Space, Enter, Up and Escape, for the keyboard player.
    void ScreenKeyDown(ui::Key);

    struct NamedHandler {
        std::string_view name;
        ui::NotifyEvent handler;
    };
    // Loads the stored layout `file`, binding the game's handlers and the
    // window's (`window`, `mouse_name`), then binds the control fields.
    void BuildScreen(std::string_view file, std::vector<NamedHandler> window, std::string_view mouse_name, ui::MouseEvent mouse);

private:
    void PlaySound(const char* name);
    void PlayStep();
    void MakePipePair();
    ui::Control* MakePipe();
    ui::Object& PipeParent();
    void BindControls();
};

extern template class TGameScreen<ui::Form>;
extern template class TGameScreen<ui::Form3D>;
