#pragma once
// The optional-question panel of the question-area step: sets up the row of
// choice marks with which a student marks which questions of an optional
// group were answered. Merged filling ("合并填涂"): one row of n marks for
// the whole group; separate filling ("分离填涂"): a mark per question. The
// teacher frames the row inside the group's answer area and sets the size
// of one mark; the panel drives the view through signals and the save bar
// reads it when the row is saved or cancelled.
//
// GUI thread only.
#include "optionnotices.h"
#include "settimuareaview.h"
#include "xuanzuotipanelstate.h"

#include <QWidget>

namespace Ui {
class xuanZuoTiProperty;
}

class xuanZuoTiProperty : public QWidget, public XuanzuotiPanelState {
    Q_OBJECT
public:
    explicit xuanZuoTiProperty(QWidget* parent = nullptr);
    ~xuanZuoTiProperty() override;

    // `area` is the page's edited-area index, read through the pointer at
    // each use. fillMode -1: no row yet, both modes free.
    void setXuanzuotiInfo(QModelIndex* area, int fillMode, int questionCount, int required);
    void setEditIndex(QModelIndex row) { tudianIndex = row; }
    void setModify(bool on) { modify = on; }
    void setRect(QModelIndex) {}
    void setXuanzuotiMatrix(SCHEMA_MATRIX_XUANZUOTI record);
    int getXuanzuoCount() const { return questionCount; }
    int requiredCount() const { return required; }
    QString framingText() const;

    int getFillMode() const override;
    int getQuestionCount() const override { return questionCount; }
    int getBoxWidth() const override;
    int getBoxHeight() const override;
    QModelIndex getAreaIndex() const override;
    QModelIndex getTudianIndex() const override { return tudianIndex; }
    bool isModify() const override { return modify; }
    void clearModify() override { modify = false; }
    void resetFraming() override;
    void restoreTudian() override;
    void clearIndexes() override;

    xuanzuoNotice1* mergedNotice() const { return notice1; }
    xuanzuoNotice2* separateNotice() const { return notice2; }

signals:
    void changeIndexMode(QModelIndex* index, Mode mode);
    void updateXuanzuotiBtn(int enable);
    void delQmodeIndex(QModelIndex row);
    void resetEditMode(QModelIndex row);
    void hideNotice();
    void modifyXuanzuotiTudian(int width, int height, QModelIndex row);
    void resetXuanzuoTudian(QModelIndex row, SCHEMA_MATRIX_XUANZUOTI record);
    void sendDelSignal(bool on);
    void createTudianFlag(bool on);

public slots:
    void changeEditMode();
    void createTiantuOver(QModelIndex& row, int width, int height);
    void updateTihaoEnable();
    void delXuanzuoTiantu();
    void valueChangedHandler();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::xuanZuoTiProperty* ui;
    QModelIndex* areaRef = nullptr;
    QModelIndex tudianIndex;
    bool modify = false;
    int questionCount = 0;
    int required = 0;
    SCHEMA_MATRIX_XUANZUOTI kept;
    QPointer<xuanzuoNotice1> notice1;
    QPointer<xuanzuoNotice2> notice2;
};
