// The yardstick of the start-up benchmark: the least a Qt Widgets program
// does to show one window.
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(400, 300);
    window.show();
    return app.exec();
}
