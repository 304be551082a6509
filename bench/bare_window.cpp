// The yardstick for the program's start-up: a bare Qt Widgets window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(260, 320);
    window.show();
    return QApplication::exec();
}
