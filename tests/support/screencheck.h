// The check behind every screenshot of a form: what a teacher would see
// wrong in the picture. A form fails when
//  - its picture is blank (one colour, or next to nothing else),
//  - a picture it names is not painted (a label's pixmap that did not load,
//    a style's url(...) that names no loadable image, a plain button with
//    neither text nor picture),
//  - a visible label's or button's text does not fit its widget (a line
//    wider than the widget, or wrapped lines taller than it).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace screencheck {

// One line per fault of the widget as painted in the picture, each naming
// the widget at fault; empty when there is none.
QStringList faults(const QWidget& form, const QImage& picture);

// Grabs the form, writes the picture to path and checks it. Prints the
// faults (or the failed write), naming the picture, to stderr and returns
// whether all is well.
bool save(QWidget& form, const QString& path);

// The same for a picture the caller composed from the form (over a
// backdrop, with its dialog drawn over it).
bool save(const QWidget& form, const QImage& picture, const QString& path);

}  // namespace screencheck
