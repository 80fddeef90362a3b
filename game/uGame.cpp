#include "game/uGame.h"

TGameForm* GameForm = nullptr;

void TGameForm::FormCreate(ui::Object*) { ScreenCreate(); }
void TGameForm::FormDestroy(ui::Object*) { ScreenDestroy(); }
void TGameForm::FormShow(ui::Object*) { ScreenShow(); }
void TGameForm::FormHide(ui::Object*) { ScreenHide(); }
void TGameForm::FormMouseDown(ui::Object*, ui::MouseButton, ui::PointF) { ScreenMouseDown(); }

void TGameForm::build()
{
    BuildScreen("game.json", "Form");
}
