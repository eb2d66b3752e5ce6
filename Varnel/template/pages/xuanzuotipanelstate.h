#pragma once
// What the save bar reads from and asks of the optional-question panel: its
// fill mode, counts and box size, the answer area and choice-mark row being
// edited, and the steps that end its editing.
#include <QModelIndex>

class XuanzuotiPanelState {
public:
    virtual ~XuanzuotiPanelState() = default;
    // 0 merged filling, 1 separate filling.
    virtual int getFillMode() const = 0;
    virtual int getQuestionCount() const = 0;
    virtual int getBoxWidth() const = 0;
    virtual int getBoxHeight() const = 0;
    virtual QModelIndex getAreaIndex() const = 0;
    virtual QModelIndex getTudianIndex() const = 0;
    // An existing optional question is being edited.
    virtual bool isModify() const = 0;
    virtual void clearModify() = 0;
    virtual void resetFraming() = 0;
    // Sends the kept record of the edited choice-mark row back to the view.
    virtual void restoreTudian() = 0;
    // Forgets the answer area and the choice-mark row.
    virtual void clearIndexes() = 0;
};
