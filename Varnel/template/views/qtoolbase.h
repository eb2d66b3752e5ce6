#pragma once
// The editing tools of the region views. A tool serves one view at a time:
// attached, it is the event filter of the view's viewport and follows the
// view's scroll bars and zoom; the view's own mouse handling then does not
// run. Each view holds its tools by value and switches them with its element
// type.
//
// QToolBase        binds a tool to a view; lets every event through.
// QFramingTool     what the box tools share: a rubber band that frames a new
//                  rectangle (selectCompleted, viewport coordinates,
//                  normalised), a current element with a move-and-resize
//                  frame (QAdjustor) on it, and the hand-over of a finished
//                  frame drag to the view.
// QKuangXuanTool3  the box tool of the absent-mark/locating-mark and the
//                  subject-label views: a click on the current element's
//                  delete tag removes it.
// QKuangXuanTool   the box tool of the exam-number view, with the element's
//                  painted action buttons ("编辑", "保存", "删除",
//                  "切换类型", "设置格式").
//
// GUI thread only.
#include "qadjustor.h"

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRubberBand>

class RegionView;

class QToolBase : public QObject {
    Q_OBJECT
public:
    explicit QToolBase(QObject* parent = nullptr);
    ~QToolBase() override;

    // Detaches first, so a tool never serves two views.
    virtual void attach(RegionView* view);
    virtual void detach();
    RegionView* attachedView() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The rectangle of an action button under an element's visual rectangle
    // (viewport pixels), as the view paints it (buttonInRow): `width` wide
    // and 20 high, its left edge `offset` in from the element's right edge,
    // in a row `rowWidth` wide that never begins left of the page.
    QRect buttonRect(const QRect& element, int offset, int width, int rowWidth) const;

public slots:
    virtual void scrollHandler();

protected:
    QPointer<RegionView> view;
    bool filterInstalled = false;
};

class QFramingTool : public QToolBase {
    Q_OBJECT
public:
    explicit QFramingTool(QObject* parent = nullptr);

    // A valid index other than the current one becomes current and gets the
    // frame; an invalid one hides the frame. currentIndexChanged follows
    // each change.
    virtual void setCurrentIndex(const QModelIndex& index);
    QModelIndex currentIndex() const { return current; }
    // Forgets the current element without a signal (it is being deleted).
    void dropCurrentIndex();
    QAdjustor* adjustor() const { return frame; }
    bool isFraming() const { return framing; }

    void detach() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void selectCompleted(QRect* rect);
    void currentIndexChanged(QModelIndex index);

public slots:
    virtual void adjustorAdjustCompletedHandler(QRect rect);
    void scrollHandler() override;

protected:
    // A press on the viewport; true when the event is consumed.
    virtual bool pressed(const QPoint& pos) = 0;
    // Hands the frame's new rectangle (image coordinates) to the view;
    // 1 when the view refused it.
    virtual int storeGeometry(const QModelIndex& index, const QRect& imageRect);
    void startFrame(const QPoint& pos);
    void placeFrame();

    QPoint pressPoint;
    bool framing = false;
    QRect band;
    QPointer<QRubberBand> rubberBand;
    QModelIndex current;
    QPointer<QAdjustor> frame;
};

class QKuangXuanTool3 : public QFramingTool {
    Q_OBJECT
public:
    explicit QKuangXuanTool3(QObject* parent = nullptr);

signals:
    void del(QModelIndex index);

protected:
    bool pressed(const QPoint& pos) override;
};

class QKuangXuanTool : public QFramingTool {
    Q_OBJECT
public:
    explicit QKuangXuanTool(QObject* parent = nullptr);

signals:
    void setEditMode(QModelIndex index);
    void switchType(QModelIndex index);
    void del(QModelIndex index);
    void save(QModelIndex index);
    void setFormat(QModelIndex index);
    // A bubble block's frame was dragged: the new rectangle in image coordinates.
    void move(QModelIndex index, QRect rect);

protected:
    bool pressed(const QPoint& pos) override;
    int storeGeometry(const QModelIndex& index, const QRect& imageRect) override;

private:
    int editModeOf(const QModelIndex& index) const;
    bool isBubbleBlock(const QModelIndex& index) const;
};
