#pragma once
// The save bar under the question-area property panel: a usage hint, "保存"
// and "取消", and a red notice line for the save checks. "保存" checks the
// questions chosen in the picker and sends the area's record, built from the
// picker and the type panel in use, to the view; "取消" undoes what the open
// panel changed on the view and closes the edit.
//
// GUI thread only.
#include "matrixinfo.h"

#include <QModelIndex>
#include <QWidget>

class PropertySelectDatihao;
class propertyKeguantiContent;
class XuanzuotiPanelState;

namespace Ui {
class propertyBottom;
}

class propertyBottom : public QWidget {
    Q_OBJECT
public:
    explicit propertyBottom(QWidget* parent = nullptr);
    ~propertyBottom() override;

    void setPropertyWidgets(propertyKeguantiContent* keguanti, PropertySelectDatihao* datihao,
                            XuanzuotiPanelState* xuanzuoti);
    QString noticeText() const;
    bool isNoticeShown() const;

signals:
    void saveAddTimu(MatrixInfo& mi);
    void cancelSetTimuArea();
    void delXuanzuotiTudianIndex(QModelIndex row);
    void saveXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi);
    void updateXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi);
    void saveKeguanti(MatrixInfo& mi);

public slots:
    void save();
    void cancel();
    void hideNotice();
    // A red notice (the save checks, or a save the view refused).
    void showNotice(const QString& text);

private:
    Ui::propertyBottom* ui;
    propertyKeguantiContent* keguanti = nullptr;
    PropertySelectDatihao* datihao = nullptr;
    XuanzuotiPanelState* xuanzuoti = nullptr;
};
