/*
 * Keeps only the controls of the current tab visible under a sheet. It applies this once when
 * binding and again at each tab change, and each control's ":Prompt" label follows its control.
 */
#include "sales/tab_pages.h"

#include "framework/window/window_manager.h"

#include <QTabBar>

namespace corvell {

void bindTabPages(WindowManager& window, const QString& sheet, QList<QStringList> pages)
{
    // With no tab bar of that name, nothing is connected and nothing is hidden.
    auto* tabs = window.control<QTabBar>(sheet);
    if (!tabs)
        return;
    // pages is captured by value so the lambda outlives this call. A listed name with no matching
    // widget is passed over.
    auto show = [&window, pages](int current) {
        for (int i = 0; i < pages.size(); ++i)
            for (const QString& name : pages[i])
                for (const QString& n : {name, name + QStringLiteral(":Prompt")})
                    // Controls the window makes itself are found among its children.
                    if (QWidget* w = window.control(n) ? window.control(n) : window.findChild<QWidget*>(n))
                        w->setVisible(i == current);
    };
    show(tabs->currentIndex());
    QObject::connect(tabs, &QTabBar::currentChanged, &window, show);
}

}  // namespace corvell
