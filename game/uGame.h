// The 2D game screen: the game drawn straight into a plain window.
#pragma once

#include "game/game_screen.h"

class TGameForm : public TGameScreen<ui::Form> {
public:
    void FormCreate(ui::Object* Sender);
    void FormDestroy(ui::Object* Sender);
    void FormShow(ui::Object* Sender);
    void FormHide(ui::Object* Sender);
    void FormMouseDown(ui::Object* Sender, ui::MouseButton Button, ui::PointF Point);

protected:
    void build() override;
};

extern TGameForm* GameForm;
