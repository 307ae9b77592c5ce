/*
 * Keeps one top-level window per key in a map and reuses it. A request by key is resolved to a
 * spec and a content factory, then goes through the general show(), which either brings the
 * existing window forward or builds, themes, registers and shows a new one. The first window built
 * also installs the single theme observer, which from then on restyles whatever the map holds.
 */
#include "app/PanelRegistry.h"

#include "app/PlaceholderPage.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/WindowFit.h"
#include "shell/ShellStyle.h"
#include "shell/ShellViews.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace sondrel {

namespace {
// The registry sits in a resettable pointer and not directly in a static object, so that
// resetForTesting() can destroy it and shared() can make a fresh one.
std::unique_ptr<PanelRegistry>& instance()
{
    static std::unique_ptr<PanelRegistry> registry;
    return registry;
}

}  // namespace

PanelRegistry& PanelRegistry::shared()
{
    auto& registry = instance();
    if (!registry)
        registry.reset(new PanelRegistry());
    return *registry;
}

void PanelRegistry::resetForTesting()
{
    if (auto& registry = instance()) {
        // The windows have no parent that would delete them, so they must go before the map that
        // tracks them does. Deleting a null QPointer's data does nothing.
        for (auto& [key, window] : registry->m_windows)
            delete window.data();
        registry.reset();
    }
}

std::optional<PanelSpec> PanelRegistry::spec(const QString& key)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("Panels", text); };
    if (key == QLatin1String("about"))
        return PanelSpec{key, tr("Acerca de Sondrel"), {520, 560}, std::nullopt, false, false};
    if (key == QLatin1String("libraryAdmin"))
        return PanelSpec{key, tr("Biblioteca"), {640, 560}, QSize(520, 400), true, true};
    if (key == QLatin1String("stats"))
        return PanelSpec{key, tr("Estadísticas"), {760, 660}, QSize(560, 420), true, true};
    if (key == QLatin1String("achievements"))
        return PanelSpec{key, tr("Logros"), {720, 640}, QSize(520, 420), true, true};
    return std::nullopt;
}

QWidget* PanelRegistry::show(const QString& key)
{
    const auto found = spec(key);
    if (!found)
        return nullptr;
    const auto& factories = ShellViews::shared().auxiliaryContent;
    const auto factory = factories.find(key);
    // With no factory registered for the key, an empty function is passed on and the window gets a
    // placeholder page.
    return show(*found, factory != factories.end() ? factory->second : std::function<QWidget*()>());
}

QWidget* PanelRegistry::show(const PanelSpec& spec, const std::function<QWidget*()>& content)
{
    // An existing window is shown as it stands: the content function is not called again and the
    // new spec's title and sizes are not applied.
    if (QWidget* existing = window(spec.key)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    // Closing must only hide the window, since its page and state are reused the next time its key
    // is asked for.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setObjectName(spec.key);
    window->setWindowTitle(spec.title);
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (spec.miniaturizable)
        flags |= Qt::WindowMinimizeButtonHint;
    if (spec.resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    window->setWindowFlags(flags);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // A factory may also return null; the placeholder covers that case as well as the missing
    // factory.
    QWidget* page = content ? content() : nullptr;
    layout->addWidget(page ? page : new PlaceholderPage(spec.title));
    // Sizes give way to a screen with less room than they ask for; the pages scroll.
    if (spec.resizable) {
        if (spec.minimumSize)
            window->setMinimumSize(WindowFit::minimumWithin(window, *spec.minimumSize));
        WindowFit::centre(window, spec.contentSize);
    } else {
        // A fixed-size panel ignores minimumSize; its content size, reduced where the screen is
        // too small, becomes both minimum and maximum.
        window->setFixedSize(WindowFit::minimumWithin(window, spec.contentSize));
        WindowFit::centre(window, window->size());
    }
    applyPanelTheme(window);
    m_windows[spec.key] = window;
    installPanelThemeObserver();
    window->show();
    WindowFit::keepInsideOnceDecorated(window);
    window->raise();
    window->activateWindow();
    return window;
}

// Null means either that the key was never shown or that its window has since been destroyed,
// because the map holds QPointers.
QWidget* PanelRegistry::window(const QString& key) const
{
    const auto found = m_windows.find(key);
    return found != m_windows.end() ? found->second.data() : nullptr;
}

void PanelRegistry::applyPanelTheme(QWidget* window)
{
    if (!window)
        return;
    window->setPalette(ShellStyle::windowPalette(ShellStyle::isDark(), ShellStyle::background()));
    window->setAutoFillBackground(true);
}

void PanelRegistry::installPanelThemeObserver()
{
    if (m_observerInstalled)
        return;
    // Set before observing and never cleared here, so later panels do not add further observers to
    // this registry.
    m_observerInstalled = true;
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        restylePanels();
    });
}

void PanelRegistry::restylePanels()
{
    for (const auto& [key, window] : m_windows)
        applyPanelTheme(window.data());
}

}  // namespace sondrel
