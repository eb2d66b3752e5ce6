/*
 * Decides what a press in the question-area view means. The current area's edit mode is consulted
 * first: it may swallow the press, turn it into a command signal or start a frame at once.
 * Otherwise the area under the mouse becomes current, and where that does not settle the press a
 * new frame begins. The view supplies the modes, the lock and the flag that stops framing, so
 * without a suitable view presses pass through.
 */
#include "qkuangxuantool2.h"

#include "schemamodel.h"
#include "settimuareaview.h"
#include "timuareapainters.h"

QKuangXuanTool2::QKuangXuanTool2(QObject* parent) : QFramingTool(parent) {}

setTimuAreaView* QKuangXuanTool2::areaView() const
{
    return qobject_cast<setTimuAreaView*>(attachedView());
}

void QKuangXuanTool2::attach(RegionView* target)
{
    QFramingTool::attach(target);
}

void QKuangXuanTool2::setCurrentIndex(const QModelIndex& index)
{
    // The lock holds back deselection as well as a change of area; dropCurrentIndex does not go
    // through here and still works.
    setTimuAreaView* v = areaView();
    if (v && v->editLock)
        return;
    QFramingTool::setCurrentIndex(index);
}

int QKuangXuanTool2::modeOf(const QModelIndex& index) const
{
    setTimuAreaView* v = areaView();
    return v && v->schemaModel() ? v->schemaModel()->getAreaEditMode(index) : 0;
}

bool QKuangXuanTool2::pressed(const QPoint& pos)
{
    setTimuAreaView* v = areaView();
    if (!v)
        return false;
    pressPoint = pos;
    if (current.isValid()) {
        const int mode = modeOf(current);
        const QRect r = v->visualRect(current);
        if (mode == ModePanel)
            return true;
        if (mode == ModeShown && buttonRect(r, 50, 50, 50).contains(pos)) {
            emit setEditMode(current);
            return true;
        }
        if (mode == ModeEdited) {
            // Hit testing uses the same button list and row width as the painting, so a button
            // that is not painted cannot answer.
            const QVector<ActionButton> painted =
                actionButtons(painterOfColumn(current.parent().column()), mode, v->rectTypeOf(current));
            // This order, not the painted one, decides which command wins should two rectangles
            // overlap.
            for (AreaCommand command :
                 {AreaCommand::AddQuestions, AreaCommand::Delete, AreaCommand::Save, AreaCommand::Clear}) {
                for (const ActionButton& b : painted) {
                    if (b.command != command || !buttonRect(r, b.offset, b.width, rowWidth(painted)).contains(pos))
                        continue;
                    // A copy, because dropCurrentIndex clears current before del is emitted; the
                    // tool then holds no index of the row while it is being removed.
                    const QModelIndex target = current;
                    switch (command) {
                    case AreaCommand::AddQuestions:
                        emit addTimu(target);
                        break;
                    case AreaCommand::Save:
                        emit save(target);
                        break;
                    case AreaCommand::Clear:
                        emit clear(target);
                        break;
                    default:
                        dropCurrentIndex();
                        emit del(target);
                        break;
                    }
                    return true;
                }
            }
        }
        if (mode == ModeFraming) {
            startFrame(pos);
            return true;
        }
        if (mode == ModePicking) {
            const QModelIndex hit = v->indexAt(pos);
            if (hit.isValid()) {
                // A press on an area that is not in picking mode goes on to the view, with the
                // current area kept.
                if (modeOf(hit) != ModePicking)
                    return false;
                setCurrentIndex(hit);
                return true;
            }
        }
    }
    // A miss leaves the current area as it is; only a hit replaces it. A hit in framing mode does
    // not end here, so a frame can start inside that area.
    const QModelIndex hit = v->indexAt(pos);
    if (hit.isValid()) {
        setCurrentIndex(hit);
        if (modeOf(hit) != ModeFraming) {
            framing = false;
            return true;
        }
    }
    if (v->createChoiceMarksFlag)
        return true;
    startFrame(pos);
    return true;
}
