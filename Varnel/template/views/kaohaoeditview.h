#pragma once
// The region view of the wizard step "设置考区号" (the exam number). The
// teacher frames the exam-number block on a page; the type chooser makes it
// a handwritten bubble block (考号填涂区域, page column 9) or a bar-code
// area (条形码/二维码, column 13). Under each element the view paints a
// title tab and its buttons: "编辑" in mode 0; "切换类型", "删除", "保存"
// and, for a bubble block, "设置格式" in mode 1 (being edited); nothing in
// mode 2 (format dialog open). The box tool QKuangXuanTool turns clicks on
// those buttons into the slots below (block editing: kaohaoediting.cpp,
// its rules the edits of kaohaoedits.h).
//
// Views and tools hold indexes of the model's rows; every removal goes
// through the model so that they hear of it.
#include "editresult.h"
#include "kaohaostephooks.h"
#include "qtoolbase.h"
#include "regionview.h"

class kaoHaoEditView : public RegionView {
    Q_OBJECT
public:
    explicit kaoHaoEditView(QWidget* parent = nullptr);
    ~kaoHaoEditView() override;

    QFramingTool* boxTool() override { return &kuangXuanTool; }
    QKuangXuanTool* kuangXuan() { return &kuangXuanTool; }
    void setStepPage(KaohaoStepHooks* page) { stepPage = page; }

    int updateElementGeometry(const QModelIndex& index, const QRect& imageRect) override;

    // What the type chooser fills for handwritten bubbles: for a new frame 9
    // columns of (width - 80)/9 by 10 rows of (height - 90)/10 (direction 1),
    // for an existing element 10 columns of (width - 90)/10 by 9 rows of
    // (height - 80)/9 (direction 0), gaps 10. False, with m unchanged, when
    // the frame is too small to hold a bubble of at least one pixel.
    static bool layoutHandwritten(MatrixInfo& m, bool newElement);

public slots:
    void createObj(QRect* rect) override;
    void deletePage();
    void selectIndexChangedHandler(QModelIndex index) override;
    void selectKaohaoType(int type, MatrixInfo& matrix);
    void changeToEditMode(QModelIndex index);
    void switchIndexType(QModelIndex index);
    void changeKaohaoType(int type, MatrixInfo& matrix, QModelIndex index);
    void del(QModelIndex index) override;
    void save(QModelIndex index);
    void setFormat(QModelIndex index);
    void cancelSetFormat();
    void setFormatOk(int arrangement, int digits, int bubbleWidth, int bubbleHeight);
    void modifyKaohao(int arrangement, int digits, int bubbleWidth, int bubbleHeight);
    void originalImg_2();
    void moveIndex(QModelIndex index, QRect rect);

protected:
    QVector<int> hitColumns() const override;
    QVector<int> overlapColumns() const override;
    void paintPage(QPainter& painter, const SCHEMA_PAGE& page) override;
    bool turnsPage() const override { return false; }
    void logLoad(const char* line, const QString& value) override;

private:
    // Shows the edit's notice, if it has one.
    void tell(const EditResult& result);
    void leaveFormatMode();

    QKuangXuanTool kuangXuanTool;
    KaohaoStepHooks* stepPage = nullptr;
};
