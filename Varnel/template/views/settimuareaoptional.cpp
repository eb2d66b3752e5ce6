// The commands the optional-question and objective-question panels send
// while an area is open: the choice-mark row of an optional group, saving
// and rewriting the group, and the live settings of an objective block.
#include "optionaledits.h"
#include "settimuareaview.h"

void setTimuAreaView::changeQmodeIndexMode(QModelIndex* index, Mode mode)
{
    if (!index || !schema)
        return;
    edits::switchPanelMode(*schema, *index, mode);
    editLock = false;
    kuangXuanTool.setCurrentIndex(*index);
    if (mode == ModeFraming)
        choiceFramingIdle = false;
    requestLayout(false, false);
    editLock = true;
}

void setTimuAreaView::resetEditMode(QModelIndex row)
{
    choiceFramingIdle = true;
    if (row.isValid() && schema)
        edits::releaseChoiceRow(*schema, row);
}

// The row's bubble columns come from its own question count, or, for a row
// framed for a group not saved yet, from the panel's; no count, no change.
void setTimuAreaView::modifyXuanzuotiTudian(int w, int h, QModelIndex row)
{
    if (schema && !edits::resizeChoiceRow(*schema, row, w, h, groupQuestionCount).refused())
        requestLayout(false, false);
}

void setTimuAreaView::resetXuanzuoTudian(QModelIndex row, SCHEMA_MATRIX_XUANZUOTI saved)
{
    if (row.isValid())
        modifyXuanzuotiTudian(int(saved.optionWidth), int(saved.optionHeight), row);
    requestLayout(false, false);
}

void setTimuAreaView::delQmodeIndex(QModelIndex row)
{
    if (schema)
        edits::removeElement(*schema, row);
    requestLayout(false, false);
}

void setTimuAreaView::sendDelSignal(bool on)
{
    deleteChoiceMarksFlag = on;
}

void setTimuAreaView::createTudianFlag(bool on)
{
    createChoiceMarksFlag = on;
}

void setTimuAreaView::delXuanzuotiTudianInde(QModelIndex row)
{
    const bool wasCurrent = row.isValid() && row == kuangXuanTool.currentIndex();
    if (schema)
        edits::removeElement(*schema, row);
    if (wasCurrent)
        kuangXuanTool.setCurrentIndex(QModelIndex());
    requestLayout(false, false);
}

void setTimuAreaView::saveXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi)
{
    editLock = false;
    if (!schema)
        return;
    const EditResult saved = edits::saveOptionalGroup(*schema, pageRow, area, row, mi);
    if (saved.selects)
        kuangXuanTool.setCurrentIndex(saved.select);
    if (!saved.notice.isEmpty() && page)
        page->showSaveNotice(saved.notice);
    if (!saved.refused())
        closePanel();
    requestLayout(false, false);
}

void setTimuAreaView::updateXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi)
{
    editLock = false;
    if (schema) {
        const EditResult updated = edits::updateOptionalGroup(*schema, area, row, mi);
        if (updated.selects)
            kuangXuanTool.setCurrentIndex(updated.select);
    }
    closePanel();
    requestLayout(false, false);
}

void setTimuAreaView::modifyKeguanti(int flag, int a, int b, int w, int h, QStringList numbers)
{
    if (schema &&
        !edits::modifyObjectiveBlock(*schema, kuangXuanTool.currentIndex(), flag, a, b, w, h, numbers).refused())
        requestLayout(false, false);
}

void setTimuAreaView::saveKeguanti(MatrixInfo& mi)
{
    if (schema)
        edits::saveObjectiveBlock(*schema, kuangXuanTool.currentIndex(), mi);
    closePanel();
    requestLayout(true, false);
}
