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

QString cutTitle(const QString& title, int maxChars)
{
    if (maxChars <= 0)
        return {};
    if (title.size() <= maxChars)
        return title;
    qsizetype n = maxChars;
    if (title.at(n - 1).isHighSurrogate() && title.at(n).isLowSurrogate())
        --n;
    return title.left(n);
}

} // namespace platform
