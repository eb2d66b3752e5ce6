#pragma once
// The region view of step 5, "设置题目区域": the teacher frames question
// areas on each sample page (unassigned areas, page column 5), opens one
// ("编辑", "添加题目") to tie it to questions in the step page's property
// panel, and the view saves it as an objective block (column 4), a
// subjective or essay area (14, also split over several boxes and pages as
// a continuous box), a fill-in area (15), or the answer areas (18) and
// choice-mark row (12) of an optional-question group. "清空题目" turns an
// area back into an unassigned one and frees its questions; "删除" removes
// it. Commands: settimuareacommands.cpp and settimuareaoptional.cpp; what
// each does to the template is an edit of areaedits.h or optionaledits.h,
// the slot acts on its result (selection, notice, panel).
//
// Records found by scanning the template are addressed by their object id
// in their own list, never by a hit test, so nested or overlapping areas
// are not mistaken for one another.
#include "areamode.h"
#include "elementedits.h"
#include "qkuangxuantool2.h"
#include "regionview.h"
#include "schemamodel.h"
#include "timuareastephooks.h"

class setTimuAreaView : public RegionView {
    Q_OBJECT
public:
    explicit setTimuAreaView(QWidget* parent = nullptr);
    ~setTimuAreaView() override;

    QFramingTool* boxTool() override { return &kuangXuanTool; }
    QKuangXuanTool2* kuangXuan() { return &kuangXuanTool; }
    void setStepPage(TimuAreaStepHooks* hooks) { page = hooks; }

    // Set while a property panel of the step page is open: the box tool keeps
    // its current element.
    bool editLock = false;
    // False: the next frame becomes the choice-mark row of an optional group.
    bool choiceFramingIdle = true;
    bool deleteChoiceMarksFlag = false;
    bool createChoiceMarksFlag = false;

    int updateElementGeometry(const QModelIndex& index, const QRect& imageRect) override;

    QPoint viewportToImage(const QPoint& p) const { return mapToImage(p); }
    QRect viewportRectToImage(const QRect& r) const { return mapToImage(r); }
    QPoint imageToViewport(const QPoint& p) const;
    // The index of the record with that object id in the list of `column`,
    // on whatever page it lies; invalid when there is none.
    QModelIndex indexOfId(int nID, int column) const;
    // The RectType and edit mode of an element's record (-1 for none).
    int rectTypeOf(const QModelIndex& index) const;

signals:
    void createXanzuoTiantuOver(QModelIndex& index, int width, int height);
    void delXuanzuoTiantu();

public slots:
    void createObj(QRect* rect) override;
    void selectIndexChangedHandler(QModelIndex index) override;
    void changeToEditMode(QModelIndex index);
    void del(QModelIndex index) override;
    void save(QModelIndex index);
    void addTimu(QModelIndex index);
    void saveAddtimu(MatrixInfo& mi);
    void cancelSetTimuArea();
    void clear(QModelIndex index);
    void originalImg_2();
    void changeQmodeIndexMode(QModelIndex* index, Mode mode);
    void delXuanzuotiTudianInde(QModelIndex row);
    void saveXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi);
    void updateXuanzuoti(QModelIndex area, QModelIndex row, MatrixInfo mi);
    void delQmodeIndex(QModelIndex row);
    void resetEditMode(QModelIndex row);
    void saveKeguanti(MatrixInfo& mi);
    void modifyKeguanti(int flag, int a, int b, int w, int h, QStringList numbers);
    void modifyXuanzuotiTudian(int w, int h, QModelIndex row);
    void resetXuanzuoTudian(QModelIndex row, SCHEMA_MATRIX_XUANZUOTI saved);
    void sendDelSignal(bool on);
    void createTudianFlag(bool on);
    // The question count of the optional group open in the panel; a new
    // choice-mark row takes its bubble columns from it until it is saved.
    void setGroupQuestionCount(int count) { groupQuestionCount = count; }

protected:
    QVector<int> hitColumns() const override;
    QVector<int> overlapColumns() const override;
    void paintPage(QPainter& painter, const SCHEMA_PAGE& page) override;
    bool turnsPage() const override { return false; }

private:
    template <class T>
    T* recordAt(const QModelIndex& index) const
    {
        return schema ? edits::recordAt<T>(*schema, index) : nullptr;
    }
    void closePanel();
    void openPanel();
    int groupQuestionCount = 0;

    QKuangXuanTool2 kuangXuanTool;
    TimuAreaStepHooks* page = nullptr;
};
