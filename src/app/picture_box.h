#pragma once

#include <QPixmap>
#include <QWidget>

// A picture control of the main window's white panel. The flow lines change
// their picture fifty times a second, so this stays as light as a widget can
// be: a picture already shown is not set again, and the picture is drawn
// once onto the panel's white, so that a repaint copies it without
// repainting anything beneath.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);
    // The picture as it was given (before being put on white).
    QPixmap pixmap() const { return m_given; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPixmap m_given;
    QPixmap m_shown;
};
