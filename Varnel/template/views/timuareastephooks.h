#pragma once
// What the question-area view asks of the step page that hosts it: its
// property panel, page list, question picker and the panels' state. The
// page sets itself on the view (setTimuAreaView::setStepPage); without a
// page the view changes the model only.
#include "schemarecords.h"

#include <QModelIndex>
#include <QStringList>

class TimuAreaStepHooks {
public:
    virtual ~TimuAreaStepHooks() = default;
    // Both values non-zero: show; otherwise hide.
    virtual void showPropertyPanel(int a, int b) = 0;
    virtual void showPageList(int minimum, int maximum) = 0;
    virtual void selectTihao(const QStringList& questionNos) = 0;
    virtual void initXuanzuotiProperty(const QModelIndex& row) = 0;
    virtual void setXuanzuotiRect(const QModelIndex& answerArea) = 0;
    virtual void setXuanzuotiMatrix(const SCHEMA_MATRIX_XUANZUOTI& row) = 0;
    virtual void setKeguantiInfo(int optionWidth, int optionHeight, int directionFlag, const QStringList& nos) = 0;
    virtual void clearKeguantiInfo() = 0;
    virtual void setEditedIndex(const QModelIndex& index) = 0;
    virtual bool isKeguantiModify() = 0;
    virtual QStringList getKeguantiTihaoList() = 0;
    // A red notice in the save bar (a save the view could not carry out).
    virtual void showSaveNotice(const QString& text) = 0;
};
