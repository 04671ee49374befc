// The least a Qt widget program can spend on the main window's animation
// timer: one 80 x 7 px widget repainted every 20 ms, nothing else. Its CPU
// share is the floor under the main window's own figure.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Blinker : public QWidget
{
public:
    using QWidget::QWidget;
    int frame = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), frame % 2 ? Qt::green : Qt::gray);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 598);
    Blinker line(&window);
    line.setGeometry(135, 190, 80, 7);
    window.show();

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++line.frame;
        line.update();
        timer.start(20);
    });
    timer.start(20);
    return app.exec();
}
