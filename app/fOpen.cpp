#include "app/fOpen.h"

#include "ui/app/application.h"

#include <cstdint>

namespace {

// A storm of clicks on the site button starts one browser, not one a click.
constexpr uint64_t kOpenerGapUs = 2'000'000;

// The last opening, and in which run of the application it was.
uint64_t g_opened_in = 0;
uint64_t g_opened_at_us = 0;

}

void TMisc::Open(const std::string& sCommand)
{
    ui::Application* app = ui::Application::current();
    if (!app)
        return;
    const uint64_t now = app->now_us();
    if (g_opened_in == app->serial() && now - g_opened_at_us < kOpenerGapUs)
        return;
    g_opened_in = app->serial();
    g_opened_at_us = now;
    try {
        app->platform().open_url(sCommand);
    } catch (...) {
        // No opener, no network, a refused address: the menu stays as it was.
    }
}
