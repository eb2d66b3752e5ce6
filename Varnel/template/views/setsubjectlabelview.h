#pragma once
// The region view of the subject-label step: the teacher frames solid
// printed marks that identify the subject of a scanned sheet; every blob
// that meets the frame becomes a subject point of the page. It shows the
// page's subject points and absent mark, and hits only those two lists.
// "恢复" (originalImg_2) removes all subject points of the current page.
#include "setquekaoview.h"

class SetSubjectLabelView : public SetQuekaoView {
    Q_OBJECT
public:
    explicit SetSubjectLabelView(QWidget* parent = nullptr);

public slots:
    void originalImg_2();

protected:
    QVector<int> hitColumns() const override;
    bool isRemovableColumn(int column) const override;
    void paintPage(QPainter& painter, const SCHEMA_PAGE& page) override;
    bool pointFrameFree(const QRect& viewportRect) override;
    void addFilledPoints(const QRect& r) override;
};
