// Corvell's entry point. Until the frame exists it shows a window that says so.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvell"));
    QLabel label(QStringLiteral("Corvell  4.02\n\nThe main window is not built yet."));
    label.setAlignment(Qt::AlignCenter);
    label.setWindowTitle(QStringLiteral("Corvell  4.02"));
    label.resize(480, 240);
    label.show();
    return app.exec();
}
