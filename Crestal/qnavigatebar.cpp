/*
 * Turns a location into buttons by comparing its levels with those on show, so that only the part
 * that differs is rebuilt. Clicks and outside calls both end in NavigateTo, but a click first asks
 * the receivers of requestViewTo. buttons_ and levels_ run in parallel, and a button's index is
 * the index of its level.
 */
#include "qnavigatebar.h"

#include "qnavigatebutton.h"

#include <QStyle>

namespace {
const QChar kSeparator('\\');
}

QNavigateBar::QNavigateBar(QWidget* parent) : QWidget(parent) {}

void QNavigateBar::NavigateTo(const QString& uri)
{
    if (uri.isEmpty())
        return;
    // Empty parts are kept so that joining the levels again gives back the same text.
    const QStringList levels = uri.split(kSeparator, Qt::KeepEmptyParts);
    int kept = 0;
    while (kept < levels.size() && kept < levels_.size() && levels.at(kept) == levels_.at(kept))
        ++kept;

    while (buttons_.size() > kept) {
        QNavigateButton* b = buttons_.takeLast();
        disconnect(b, nullptr, this, nullptr);
        delete b;
    }
    levels_ = levels;
    // The last kept button becomes the current level; it is checked again below if another level
    // follows. Going from A\B\C to A\B keeps two buttons, deletes C and unchecks B.
    if (!buttons_.isEmpty())
        buttons_.last()->setChecked(false);

    for (int n = kept; n < levels.size(); ++n) {
        auto* b = new QNavigateButton(this);
        connect(b, &QNavigateButton::clicked, this, &QNavigateBar::navigateButtonClicked);
        b->setText(levels.at(n));
        b->setToolTip(QString::fromUtf8("跳转到%1").arg(levels.at(n)));
        if (n == 0) {
            b->setObjectName("firstNavigateButton");
            b->style()->unpolish(b);  // the new name selects its own padding
            b->style()->polish(b);
        } else {
            // The earlier button must lie on top, because its right end covers the start of this
            // one.
            b->stackUnder(buttons_.last());
            buttons_.last()->setChecked(true);
        }
        b->setChecked(false);
        b->show();
        buttons_.append(b);
    }

    for (int i = 0; i < buttons_.size(); ++i)
        buttons_.at(i)->setEnabled(i + 1 < buttons_.size());

    // Three buttons of 100 pixels give 100 + 65 + 65 = 230, which is where updateGeometrys ends
    // the last one.
    int width = 0;
    for (int i = 0; i < buttons_.size(); ++i)
        width += buttons_.at(i)->sizeHint().width() - (i > 0 ? hh : 0);
    resize(width, buttons_.isEmpty() ? height() : buttons_.first()->height());
    updateGeometrys();
    emit viewChanged(uri);
}

void QNavigateBar::updateGeometrys()
{
    int x = 0;
    for (QNavigateButton* b : buttons_) {
        b->setGeometry(x, 0, b->sizeHint().width(), b->height());
        x += b->width() - hh;
    }
}

void QNavigateBar::navigateButtonClicked()
{
    const int index = buttons_.indexOf(qobject_cast<QNavigateButton*>(sender()));
    if (index < 0)
        return;
    // Clicking index 1 of A\B\C asks for A\B. The clicked button is among the kept ones, so
    // NavigateTo does not delete the sender.
    requested_ = levels_.mid(0, index + 1).join(kSeparator);
    bool cancel = false;
    emit requestViewTo(requested_, cancel);
    if (cancel)
        return;
    const QString location = requested_;
    NavigateTo(location);
    emit viewChanged(location);
}
