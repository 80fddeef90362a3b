/*
 * Ties the handler names used with game.json to this form: build() passes BuildScreen a
 * name-to-lambda table, and each handler forwards to its Screen counterpart.
 */
#include "game/uGame.h"

TGameForm* GameForm = nullptr;

void TGameForm::FormCreate(ui::Object*) { ScreenCreate(); }
void TGameForm::FormDestroy(ui::Object*) { ScreenDestroy(); }
void TGameForm::FormShow(ui::Object*) { ScreenShow(); }
void TGameForm::FormHide(ui::Object*) { ScreenHide(); }
// Button and position are dropped, so every press reported here counts the same.
void TGameForm::FormMouseDown(ui::Object*, ui::MouseButton, ui::PointF) { ScreenMouseDown(); }

void TGameForm::build()
{
    // The lambdas capture this, so they must not outlive the form.
    BuildScreen("game.json",
        {
            { "FormCreate", [this](ui::Object* s) { FormCreate(s); } },
            { "FormDestroy", [this](ui::Object* s) { FormDestroy(s); } },
            { "FormShow", [this](ui::Object* s) { FormShow(s); } },
            { "FormHide", [this](ui::Object* s) { FormHide(s); } },
        },
        "FormMouseDown", [this](ui::Object* s, ui::MouseButton b, ui::PointF p) { FormMouseDown(s, b, p); });
}
