#pragma once
// The small hint windows that show a sample layout while the pointer rests
// on a layout choice: horizontal and vertical objective blocks, merged and
// separate filling of an optional group. Each is a fixed form on a
// speech-bubble picture, a hint window (hoverhint.h) of the panel that
// shows it.
#include "hoverhint.h"

#include <QWidget>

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

// Registers the hint pictures; safe to call more than once.
void initPagesResources();
