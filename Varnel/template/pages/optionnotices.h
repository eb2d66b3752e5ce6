#pragma once
// The small hint windows that show a sample layout while the pointer rests
// on a layout choice: horizontal and vertical objective blocks, merged and
// separate filling of an optional group. Each is a fixed form on a
// speech-bubble picture. A panel makes one on the first hover of its button,
// as a frameless tool-tip window it owns, so it goes with the panel.
#include <QPointer>
#include <QWidget>

class QEvent;

namespace Ui {
class hengXiangNotice;
class zongXiangNotice;
class xuanzuoNotice1;
class xuanzuoNotice2;
}  // namespace Ui

class hengXiangNotice : public QWidget {
    Q_OBJECT
public:
    explicit hengXiangNotice(QWidget* parent = nullptr);
    ~hengXiangNotice() override;

private:
    Ui::hengXiangNotice* ui;
};

class zongXiangNotice : public QWidget {
    Q_OBJECT
public:
    explicit zongXiangNotice(QWidget* parent = nullptr);
    ~zongXiangNotice() override;

private:
    Ui::zongXiangNotice* ui;
};

class xuanzuoNotice1 : public QWidget {
    Q_OBJECT
public:
    explicit xuanzuoNotice1(QWidget* parent = nullptr);
    ~xuanzuoNotice1() override;

private:
    Ui::xuanzuoNotice1* ui;
};

class xuanzuoNotice2 : public QWidget {
    Q_OBJECT
public:
    explicit xuanzuoNotice2(QWidget* parent = nullptr);
    ~xuanzuoNotice2() override;

private:
    Ui::xuanzuoNotice2* ui;
};

// A panel's hover over a layout button: on enter the hint (made by `make`
// on first use and kept in `notice`) shows with its top-left corner at the
// pointer, `shiftLeft` pixels to the left; on leave it hides. The event is
// never consumed.
template <class Notice>
void followHover(QPointer<Notice>& notice, QWidget* panel, QEvent* event, int shiftLeft);

// Registers the hint pictures; safe to call more than once.
void initPagesResources();

// ---- implementation of the template ----

#include <QCursor>
#include <QEnterEvent>

template <class Notice>
void followHover(QPointer<Notice>& notice, QWidget* panel, QEvent* event, int shiftLeft)
{
    if (event->type() == QEvent::Enter) {
        if (!notice)
            notice = new Notice(panel);
        const auto* enter = dynamic_cast<QEnterEvent*>(event);
        const QPoint at = enter ? enter->globalPos() : QCursor::pos();
        notice->show();
        notice->move(at.x() - shiftLeft, at.y());
    } else if (event->type() == QEvent::Leave && notice) {
        notice->hide();
    }
}
