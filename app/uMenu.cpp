#include "app/uMenu.h"

#include "app/fOpen.h"
#include "content/content.h"
#include "game/pictures.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/app/layout_loader.h"


TMenuForm* MenuForm = nullptr;

void TMenuForm::build()
{
    ui::LayoutBindings bindings;
    bindings.notify = [this](std::string_view name) -> ui::NotifyEvent {
        if (name == "PlayBTNClick")
            return [this](ui::Object* s) { PlayBTNClick(s); };
        if (name == "Play2dBTNClick")
            return [this](ui::Object* s) { Play2dBTNClick(s); };
        if (name == "SiteBTNClick")
            return [this](ui::Object* s) { SiteBTNClick(s); };
        return {};
    };
    bindings.mouse = [](std::string_view) { return ui::MouseEvent(); };
    bindings.picture = game::embedded_pictures();
    bindings.setting = [this](std::string_view key, std::string_view value) {
        if (key == "site_url")
            m_site_url = value;
        else if (key == "site_name")
            m_site_name = value;
    };
    ui::load_layout(*this, content::text("menu.json"), "menu.json", bindings);

    PlayBTN = &ui::require<ui::Button>(*this, "PlayBTN");
    Play2dBTN = &ui::require<ui::Button>(*this, "Play2dBTN");
    SiteBTN = &ui::require<ui::Button>(*this, "SiteBTN");
    LogoLBL = &ui::require<ui::Label>(*this, "LogoLBL");
    FMonkeyA = &ui::require<ui::Image>(*this, "FMonkeyA");
    SiteBTN->set_text(m_site_name);
}

template<class Screen>
void TMenuForm::Play(Screen& screen)
{
    // ResetGame lets waiting events through; a second press on a play button
    // among them is dropped rather than opening a screen twice.
    if (m_preparing)
        return;
    m_preparing = true;
    try {
        screen.ResetGame();
    } catch (...) {
        m_preparing = false;
        throw;
    }
    m_preparing = false;
    hide();
    screen.show_modal();
}

void TMenuForm::PlayBTNClick(ui::Object*) { Play(*GameForm3D); }

void TMenuForm::Play2dBTNClick(ui::Object*) { Play(*GameForm); }

void TMenuForm::SiteBTNClick(ui::Object*)
{
    // The opener reads an address starting with "-" as an option: only a
    // plain web address is handed on.
    if (m_site_url.rfind("https://", 0) == 0)
        TMisc::Open(m_site_url);
}
