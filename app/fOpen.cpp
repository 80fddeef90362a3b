#include "app/fOpen.h"

#include "ui/application.h"

void TMisc::Open(const std::string& sCommand)
{
    ui::Application* app = ui::Application::current();
    if (!app)
        return;
    try {
        app->platform().open_url(sCommand);
    } catch (...) {
        // No opener, no network, a refused address: the menu stays as it was.
    }
}
