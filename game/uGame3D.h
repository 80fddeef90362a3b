// The 3D game screen: the same game in one screen-projected layer of a 3D
// view, so the player sees the 2D screen's picture.
#pragma once

#include "game/game_screen.h"

class TGameForm3D : public TGameScreen<ui::Form3D> {
public:
    ui::Layer3D* Layer3D = nullptr;

    void Form3DCreate(ui::Object* Sender);
    void Form3DDestroy(ui::Object* Sender);
    void Form3DShow(ui::Object* Sender);
    void Form3DHide(ui::Object* Sender);
    void Form3DMouseDown(ui::Object* Sender, ui::MouseButton Button, ui::PointF Point);

protected:
    void build() override;
};

extern TGameForm3D* GameForm3D;
