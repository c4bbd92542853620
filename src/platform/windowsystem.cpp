#include "platform/windowsystem.h"

namespace platform {

namespace {
std::unique_ptr<WindowSystem>& instance()
{
    static std::unique_ptr<WindowSystem> windowSystem;
    return windowSystem;
}
} // namespace

WindowSystem& host()
{
    auto& windowSystem = instance();
    if (!windowSystem)
        windowSystem = createWindowSystem();
    return *windowSystem;
}

void setHost(std::unique_ptr<WindowSystem> windowSystem)
{
    instance() = std::move(windowSystem);
}

} // namespace platform
