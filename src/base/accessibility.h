#pragma once

// What assistive technologies (a screen reader through AT-SPI) hear of the
// windows' controls. A control that shows a value needs a name of its own:
// without one a reader says only "edit", or repeats the title of the frame
// the control sits in for each control of the frame.

#include <QAccessible>
#include <QString>

class QLabel;
class QWidget;

namespace Accessibility {

// A caption as it is read out: without its mnemonic marker, its lines
// joined by a space, without the colon that ends a label.
QString captionAsRead(const QString &caption);

// The label names the field: the field's name is the label's caption as
// read, and the label becomes the field's buddy, so that AT-SPI also gives
// the field as labelled by it.
void nameAfterLabel(QWidget *field, QLabel *label);

// Names every field of the window after its label by the windows' naming
// rule: a field "<role>Text" or "<role>Edit" is labelled by the label
// "<role>Label" beside it, the one value control of a titled frame is
// named by the frame's title, a table by the heading of its last column. A
// field with a name set otherwise keeps it.
void nameFieldsAfterLabels(QWidget *window);

// What a widget that draws itself shows (a chart), for assistive
// technologies; its name is its accessible name.
void setRole(QWidget *widget, QAccessible::Role role);

// The interfaces behind setRole and behind named combo boxes (Qt on Unix
// reads a combo box's current text as its name, so that "℃" would name
// both unit lists); installed once, by the first window.
void installInterfaces();

} // namespace Accessibility
