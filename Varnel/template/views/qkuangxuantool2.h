#pragma once
// The box tool of the question-area view. Besides framing and picking it
// turns clicks on the buttons painted under its current area into the
// view's commands ("编辑", "保存", "删除", "添加题目"/"修改", "清空题目").
// Only the buttons the view paints for the area's list, edit mode and
// RectType answer. While a property panel is open (the view's editLock) the
// current area stays; an area open in the panel (mode 3) swallows presses.
#include "qtoolbase.h"

class setTimuAreaView;

class QKuangXuanTool2 : public QFramingTool {
    Q_OBJECT
public:
    explicit QKuangXuanTool2(QObject* parent = nullptr);

    void attach(RegionView* view) override;
    void setCurrentIndex(const QModelIndex& index) override;

signals:
    void setEditMode(QModelIndex index);
    void addTimu(QModelIndex index);
    void del(QModelIndex index);
    void save(QModelIndex index);
    void setFormat(QModelIndex index);  // declared for the page; never sent
    void clear(QModelIndex index);

protected:
    bool pressed(const QPoint& pos) override;

private:
    setTimuAreaView* areaView() const;
    int modeOf(const QModelIndex& index) const;
};
