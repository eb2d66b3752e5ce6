#pragma once
// Stand-ins for the step pages of steps 4 and 6 (subject labels, other
// settings) until their own library lands: each shows
// the working copies of the sample pages in a list beside a view of the
// selected page, and offers the calls the template window makes on the step
// pages and their region views. They frame nothing; the template's regions
// come from the model itself meanwhile.
//
// GUI thread only.
#include "schemarecords.h"

#include <QAbstractItemView>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class SchemaModel;

// The region view of a stand-in page: shows page `selectPage` of its image
// list, remembers the tool type it was given.
class StepRegionView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit StepRegionView(QWidget* parent = nullptr);

    void setImgList(const QStringList& paths) { images = paths; }
    int curType() const { return type; }
    int curPage() const { return page; }
    int selectCount() const { return selects; }

    QRect visualRect(const QModelIndex&) const override { return QRect(); }
    void scrollTo(const QModelIndex&, ScrollHint = EnsureVisible) override {}
    QModelIndex indexAt(const QPoint&) const override { return QModelIndex(); }

public slots:
    void selectPage(int n);
    void setCurType(int t) { type = t; }
    // Forgets the shown page (the pages' resetView).
    void clearSelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return QModelIndex(); }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return QRegion(); }

private:
    QStringList images;
    int type = 0;
    int page = -1;
    int selects = 0;
};

class StepStandInPage : public QWidget {
    Q_OBJECT
public:
    StepStandInPage(const QString& title, QWidget* parent);

    StepRegionView* getView() const { return view; }
    void setImgList(const QStringList& paths);
    QStringList imgList() const { return images; }
    // Refills the page list from the image paths.
    void initPageList();
    // Clears the view's page.
    void resetView();
    // n >= 0 drops path n and list item n.
    void delPage(int n);
    int resetCount() const { return resets; }
    QListWidget* pageList() const { return list; }

private:
    StepRegionView* view;
    QListWidget* list;
    QStringList images;
    int resets = 0;
};

class SetSubjectLablePage : public StepStandInPage {
    Q_OBJECT
public:
    explicit SetSubjectLablePage(QWidget* parent = nullptr);
};

class SetQuekaoPage : public StepStandInPage {
    Q_OBJECT
public:
    explicit SetQuekaoPage(QWidget* parent = nullptr);
    // Hides the tool for sensitive areas.
    void hideMinganquBtn();
    QPushButton* minganquButton() const { return minganqu; }

private:
    QPushButton* minganqu;
};
