#pragma once
// The objective-question block panel of the question-area step: shows how
// many questions and options the chosen questions have, and lets the teacher
// choose the arrangement (vertical: a question per column; horizontal: a
// question per row) and the bubble size, within what the framed area allows.
// Every change goes to the view at once through modifyKeguanti. An existing
// block keeps the settings it was opened with, for the save bar's cancel.
//
// Directions here: 0 vertical, 1 horizontal (the template records use the
// opposite code; the save bar and the view convert).
//
// GUI thread only.
#include "optionnotices.h"

#include <QStringList>
#include <QWidget>

class PropertySelectDatihao;

namespace Ui {
class propertyKeguantiContent;
}

class propertyKeguantiContent : public QWidget {
    Q_OBJECT
public:
    explicit propertyKeguantiContent(QWidget* parent = nullptr);
    ~propertyKeguantiContent() override;

    void setSelectDatihao(PropertySelectDatihao* picker) { datihao = picker; }
    void setBlockShape(int areaWidth, int areaHeight, int questionCount, int optionCount);
    void setKeguantiInfo(int boxWidth, int boxHeight, int direction, const QStringList& questionNos);
    void clearTihaoList() { tihaoList.clear(); }
    void sendModifyKeguanti();

    int getDirection() const;
    int getQuestionCount() const { return questionCount; }
    int getOptionCount() const { return optionCount; }
    int getBoxWidth() const;
    int getBoxHeight() const;
    int getSavedWidth() const { return savedWidth; }
    int getSavedHeight() const { return savedHeight; }
    int getSavedDirection() const { return savedDirection; }
    QStringList getTihaoList() const { return tihaoList; }
    bool isModify() const { return modify; }
    void clearModify() { modify = false; }

    // New blocks get the default bubble size until the first objective
    // block is saved; the save bar reports that save here.
    static bool isDefaultBoxSizePending() { return defaultBoxSizePending; }
    static void objectiveBlockSaved() { defaultBoxSizePending = false; }

    hengXiangNotice* horizontalNotice() const { return hengNotice; }
    zongXiangNotice* verticalNotice() const { return zongNotice; }

signals:
    void modifyKeguanti(int direction, int optionCount, int questionCount, int boxWidth, int boxHeight,
                        QStringList questionNos);

public slots:
    void updateMaxNum();
    void valueChangedHandler();
    void radioBtnSlot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The spin boxes' maxima for the stored area and counts; with `defaults`
    // a new block also takes the default size.
    void applyMaxima(bool defaults);
    void connectSpinBoxes(bool on);

    Ui::propertyKeguantiContent* ui;
    PropertySelectDatihao* datihao = nullptr;
    int questionCount = 0;
    int optionCount = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    int savedWidth = 0;
    int savedHeight = 0;
    int savedDirection = 0;
    QStringList tihaoList;
    QPointer<hengXiangNotice> hengNotice;
    QPointer<zongXiangNotice> zongNotice;
    bool modify = false;
    static bool defaultBoxSizePending;
};
