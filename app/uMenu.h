// app/: what it may include is in README.md here.
//
// The menu: the floating title, "Play 3d", "Play 2d" and the maker's site.
#pragma once

#include "ui/app/form.h"

#include <string>

class TMenuForm : public ui::Form {
public:
    ui::Button* PlayBTN = nullptr;
    ui::Button* Play2dBTN = nullptr;
    ui::Button* SiteBTN = nullptr;
    ui::Label* LogoLBL = nullptr;
    ui::Image* FMonkeyA = nullptr;

    void PlayBTNClick(ui::Object* Sender);
    void Play2dBTNClick(ui::Object* Sender);
    void SiteBTNClick(ui::Object* Sender);

    // The maker's address and the name on the site button, from the layout.
    const std::string& SiteUrl() const { return m_site_url; }
    const std::string& SiteName() const { return m_site_name; }

protected:
    void build() override;

private:
    template<class Screen>
    void Play(Screen& screen);

    std::string m_site_url;
    std::string m_site_name;
    bool m_preparing = false;
};

extern TMenuForm* MenuForm;
