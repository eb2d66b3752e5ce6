#pragma once
// The region view of the wizard step that places the absent mark (缺考标记)
// and the locating marks of each template page: locating points (type 1,
// solid blobs found in the frame), cross marks (2), locating areas (3),
// sensitive areas (4) and the absent mark (7, one per page). Its step page
// calls setCurType from its tool buttons. A click on an element picks it
// for moving and resizing (locating areas take the new geometry); a click
// on the grey tag under the picked element deletes it.
#include "qtoolbase.h"
#include "regionview.h"

class SetQuekaoView : public RegionView {
    Q_OBJECT
public:
    explicit SetQuekaoView(QWidget* parent = nullptr);
    ~SetQuekaoView() override;

    QFramingTool* boxTool() override { return &kuangXuanTool; }
    QKuangXuanTool3* kuangXuan() { return &kuangXuanTool; }

signals:
    void createXanzuoTiantuOver(QModelIndex& index, int a, int b);
    void delXuanzuoTiantu();

public slots:
    void createObj(QRect* rect) override;

protected:
    QVector<int> hitColumns() const override;
    QVector<int> overlapColumns() const override;
    void paintPage(QPainter& painter, const SCHEMA_PAGE& page) override;
    // Type 1 (a locating point here, a subject point in the subject-label
    // view): the overlap check before any search. False when refused.
    virtual bool pointFrameFree(const QRect& viewportRect);
    // Adds the solid blobs found in r to the page list of type 1; says so
    // when r holds none.
    virtual void addFilledPoints(const QRect& r);
    // A drag over the page before a type is chosen frames nothing: the
    // teacher is told to choose one first.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QKuangXuanTool3 kuangXuanTool;

private:
    QPoint pressedAt{-1, -1};
};
