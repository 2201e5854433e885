#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// Entry point. The shell (settings, single instance, features, tabs) builds
// on the UI kit's runner; until those pieces exist the program opens the
// plain application window so that the build always starts something real.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra Edit"));
    QApplication::setOrganizationName(QStringLiteral("veltrasorbec"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Veltra Edit"));
    window.setMinimumSize(1000, 650);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Veltra Edit"), &window);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(28);
    label->setFont(font);
    layout->addWidget(label);
    window.show();
    return app.exec();
}
