// The reference for start-up: the least a Qt Widgets program does to show a main window of the same
// size as the program's.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare Qt window");
    window.resize(355, 400);
    window.show();
    return QApplication::exec();
}
