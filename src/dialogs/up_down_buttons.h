#pragma once

#include <QWidget>

class QToolButton;

// A pair of arrow buttons that step a value shown elsewhere. Like the
// classic up-down control with its default reversed range, the up arrow
// reports a position change of -1 and the down arrow +1.
class UpDownButtons : public QWidget
{
    Q_OBJECT
public:
    explicit UpDownButtons(QWidget *parent = nullptr);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void positionChanging(int change);

private:
    QToolButton *m_up;
    QToolButton *m_down;
};
