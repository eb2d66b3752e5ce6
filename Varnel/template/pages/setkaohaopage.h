#pragma once
// Step 3 of the template wizard, "设置考区号": the exam-number view with its
// zoom and restore buttons, at the right either the page thumbnails or, while
// a handwritten block is in format mode, its format panel. The page opens the
// type chooser for the view and ties the panel to the view.
//
// GUI thread only.
#include "kaohaostephooks.h"

#include <QStringList>
#include <QWidget>

class kaoHaoEditView;
class KaoHaoPropertyDlg;
class QListWidget;

namespace Ui {
class SetKaohaoPage;
}

class SetKaohaoPage : public QWidget, public KaohaoStepHooks {
    Q_OBJECT
public:
    explicit SetKaohaoPage(QWidget* parent = nullptr);
    ~SetKaohaoPage() override;

    // What the template window calls.
    kaoHaoEditView* getView() const;
    void setImgList(const QStringList& paths) { images = paths; }
    QStringList imgList() const { return images; }
    // Rebuilds the thumbnails from the image list and shows the first page.
    void initPageList();
    // n >= 0 drops path n and thumbnail n.
    void delPage(int n);
    // Clears the page picture; a block left in format mode goes through the
    // panel's "取消", so that what the panel changed live is undone.
    void resetView();

    // What the view asks of the step.
    void showPropertyDlg(bool show, bool fill, int direction, int digitCount, int boxWidth, int boxHeight) override;
    void setListWidth(int minimum, int maximum) override;
    void setPropertySize(const QModelIndex& index, const SCHEMA_MATRIX& block) override;
    void openTypeChooser(const MatrixInfo& block, int preselected, const QModelIndex& element) override;

    KaoHaoPropertyDlg* propertyDlg() const;
    QListWidget* pageList() const;

private:
    Ui::SetKaohaoPage* ui;
    QStringList images;
};
