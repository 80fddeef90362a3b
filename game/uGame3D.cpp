/*
 * Ties the handler names used with game3d.json to the 3D form, whose handlers forward to the
 * shared screen methods; build() then also picks out the layer and hands it to set_layer.
 */
#include "game/uGame3D.h"

#include "ui/app/layout_loader.h"

TGameForm3D* GameForm3D = nullptr;

void TGameForm3D::Form3DCreate(ui::Object*) { ScreenCreate(); }
void TGameForm3D::Form3DDestroy(ui::Object*) { ScreenDestroy(); }
void TGameForm3D::Form3DShow(ui::Object*) { ScreenShow(); }
void TGameForm3D::Form3DHide(ui::Object*) { ScreenHide(); }
void TGameForm3D::Form3DMouseDown(ui::Object*, ui::MouseButton, ui::PointF) { ScreenMouseDown(); }

void TGameForm3D::build()
{
    BuildScreen("game3d.json",
        {
            { "Form3DCreate", [this](ui::Object* s) { Form3DCreate(s); } },
            { "Form3DDestroy", [this](ui::Object* s) { Form3DDestroy(s); } },
            { "Form3DShow", [this](ui::Object* s) { Form3DShow(s); } },
            { "Form3DHide", [this](ui::Object* s) { Form3DHide(s); } },
        },
        "Form3DMouseDown", [this](ui::Object* s, ui::MouseButton b, ui::PointF p) { Form3DMouseDown(s, b, p); });
    // Looked up after BuildScreen because the layer comes from the layout; Layer3D is null until
    // this line.
    Layer3D = &ui::require<ui::Layer3D>(*this, "Layer3D");
    set_layer(Layer3D);
}
